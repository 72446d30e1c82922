"""qdtp: the QDTP gateway, HTTP POST requests to /cgi-bin/QD_API_QDTP.

A request is a request line in the origin form (/cgi-bin/QD_API_QDTP) or the
absolute form (http://HOST[:PORT]/cgi-bin/QD_API_QDTP), version HTTP/1.0 or
HTTP/1.1, header fields (Host is optional), then exactly Content-length body
bytes.  A request with a Basic credential that is not in the --user table is
answered 401; a request without one is served.  Any other path is answered
404, any other method 405, a POST without Content-length 411.

An empty body (an identification) is answered 200 with an empty body.
Otherwise the body is a QDTP message: a header block ("Version=", "Action=",
"ContentLength=" lines and an empty line, lines ending in LF or CRLF), then
ContentLength bytes of wire objects, then any document bytes.  The answer's
body is a header block (Version: the request's, or for a version negotiation
the lower of the request's and --server-version; Action; ContentLength;
ReasonCount when there are reasons), then with --reason an Error object and
one Reason object (module 10002) per code, then the request's wire objects
echoed unchanged.

Keep-alive: an HTTP/1.0 request with "Connection: Keep-Alive" (any letter
case), or an HTTP/1.1 request without "Connection: close", is answered with
Content-length and "Connection:" --keep-alive-token, and the connection
stays open; otherwise the answer says "Connection: close" and the server
closes after it.

Besides the generic faults, this protocol has:

  status=N            answer with HTTP status N (a short text body)
  body=TEXT           answer with TEXT as the body instead of the QDTP reply
  no-length           answer without Content-length and close after the body
  close-mid-head      send half of the answer's head, then close
  close-mid-body      send the head and half of the body, then close
  bad-status-line     answer with a malformed status line
  no-keep-alive       never keep a connection open
  drop-after-answer   answer (keep-alive included) and close the connection
  extra-byte=MS       MS milliseconds after the answer, send one byte more than
                      its Content-length (logged as event "extra-byte")
  wrong-version=N     answer with Version=N
  wrong-type          (--store) the first result object has another wire type
  reason-count=N      (--store) announce N reasons in ReasonCount, whatever follows
  cut-body=K:N        the K-th reply counted over the whole server (from 1): send
                      its head and N bytes of its body, then close
  reset-body=K:N      the same, then reset the connection (a close with linger 0)
  stall-body=K:N      the same, then send nothing more and keep the connection
                      open until the client closes it (or the idle time-out);
                      event "stalled" gives the seconds it was kept
  stall-head=K:N      the K-th reply: N bytes of its head, then silence as for
                      stall-body
  trickle-head=K:MS   the K-th reply: its head a byte every MS milliseconds,
                      then the rest of the answer at once
  cut-head=K:N        the K-th reply: N bytes of its head, then close
  reset-head=K:N      the K-th reply: N bytes of its head, then reset
  phrase=HEX          the status line's reason phrase is these bytes (in hex, so
                      that control bytes and bytes over 0x7f can be sent)

With --store the messages are answered by the object store of qdtpstore.py
(the operations of version 3; see there) instead of the echo; --error-results
makes it send empty results of the right types after a server error.
"""

import base64
import socket
import struct
import threading
import time

import qdtpstore
import sharedstore

FAULTS = {
    "status": "=N: answer with HTTP status N",
    "body": "=TEXT: answer with TEXT as the body",
    "no-length": "answer without Content-length and close after the body",
    "close-mid-head": "send half of the answer's head, then close",
    "close-mid-body": "send the head and half of the body, then close",
    "bad-status-line": "answer with a malformed status line",
    "no-keep-alive": "never keep a connection open",
    "drop-after-answer": "answer (keep-alive included), then close the connection",
    "extra-byte": "=MS: MS milliseconds after the answer, send one byte past its length",
    "wrong-version": "=N: answer with Version=N",
    "wrong-type": "(--store) the first result object has another wire type",
    "reason-count": "=N: (--store) announce N reasons in ReasonCount",
    "cut-body": "=K:N: the K-th reply over the whole server: its head, N body bytes, a close",
    "reset-body": "=K:N: the K-th reply over the whole server: its head, N body bytes, a reset",
    "stall-body": "=K:N: the K-th reply over the whole server: its head, N body bytes, silence",
    "stall-head": "=K:N: the K-th reply over the whole server: N bytes of its head, silence",
    "trickle-head": "=K:MS: the K-th reply over the whole server: its head a byte every MS ms",
    "cut-head": "=K:N: the K-th reply over the whole server: N bytes of its head, a close",
    "reset-head": "=K:N: the K-th reply over the whole server: N bytes of its head, a reset",
    "phrase": "=HEX: the reason phrase of the status line is these bytes",
}
# The faults that break one reply in its body. The reply is counted over the
# whole server, since a client may open a connection a request.
BODY_FAULTS = ("cut-body", "reset-body", "stall-body")
# The same for the reply's head.
HEAD_FAULTS = ("stall-head", "trickle-head", "cut-head", "reset-head")

# The one object store of --store, shared by every connection.
STORE = None
STORE_LOCK = threading.Lock()

PATH = "/cgi-bin/QD_API_QDTP"
NEGOTIATION = "QD_API_QDTP_VERSIONNEGOTIATION"
REASONS = {200: "OK", 302: "Found", 401: "Unauthorized", 404: "Not Found",
           405: "Method Not Allowed", 407: "Proxy Authentication Required",
           411: "Length Required", 500: "Internal Server Error", 502: "Bad Gateway",
           503: "Service Unavailable", 504: "Gateway Timeout"}
# A head longer than this, or a body longer than MAX_BODY, is refused.
MAX_HEAD = 65536
MAX_BODY = 64 * 1024 * 1024


class BadRequest(Exception):
    pass


class ReplyCount:
    """The replies of every connection together, numbered from 1."""

    def __init__(self):
        self.lock = threading.Lock()
        self.count = 0

    def next(self):
        with self.lock:
            self.count += 1
            return self.count


REPLIES = ReplyCount()


def body_fault(faults, reply, names=BODY_FAULTS):
    """(name, N) of the body fault (or of names) that breaks this reply, or None."""
    for name in names:
        value = faults.get(name)
        if value is None:
            continue
        which, colon, count = value.partition(":")
        if not colon:
            raise ValueError("%s needs K:N, not %r" % (name, value))
        if int(which, 0) == reply:
            return name, int(count, 0)
    return None


def break_body(connection, name, data, log):
    """Sends data (the head and the first body bytes) and breaks the reply
    as the fault says; the connection ends after it. A stall is logged with
    the seconds the client kept the silent connection (event "stalled")."""
    connection.send(data)
    if name in ("reset-body", "reset-head"):
        connection.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    elif name in ("stall-body", "stall-head"):
        began = time.monotonic()
        connection.linger()
        log.write(event="stalled", seconds=round(time.monotonic() - began, 3))


def add_arguments(parser):
    parser.add_argument("--user", action="append", default=[], metavar="NAME:PASSWORD",
                        help="a user whose Basic credential is accepted (repeatable)")
    parser.add_argument("--server-version", type=int, default=8,
                        help="the version this side names in a negotiation (default 8)")
    parser.add_argument("--http-version", choices=["1.0", "1.1"], default="1.0",
                        help="the version of the status line (default 1.0)")
    parser.add_argument("--keep-alive-token", default="Keep-Alive",
                        help="the Connection value of a kept-alive answer")
    parser.add_argument("--crlf", action="store_true",
                        help="end the lines of the QDTP reply body in CRLF")
    parser.add_argument("--reason", type=int, action="append", default=[], metavar="CODE",
                        help="add a server reason (module 10002) with this code (repeatable)")
    parser.add_argument("--shared-store", action="store_true",
                        help="like --store, starting with only the root collection (also "
                        "named \"/\"), objects found by Name and GOid (sharedstore.py)")
    parser.add_argument("--store", action="store_true",
                        help="answer from the in-memory object store (version 3 operations)")
    parser.add_argument("--error-results", action="store_true",
                        help="(--store) send empty results of the right types after an error")


ARRIVED_BODY_BYTES = 4096


def serve(connection, arguments, log):
    users = set(arguments.user)
    while True:
        request = read_request(connection)
        if request is None:
            return
        index = connection.next_request()
        try:
            parsed = parse_head(request["head"])
        except BadRequest as error:
            log.write(event="error", text=str(error))
            connection.send(http_answer(arguments, 400, {}, b"bad request\n", False))
            return
        body = read_body(connection, parsed["fields"])
        if body is None and "content-length" in parsed["fields"]:
            log.write(event="error", text="body ended early")
            return
        # Logged before the request is carried out, so that a test can hold
        # it there and, having lost the server ("lose"), have it dropped
        # unserved with its connection. The body's start (its QDTP header
        # and first objects, where the names are) is enough to pick the
        # request by; "request" logs it whole.
        log.write(event="arrived", index=index, body=(body or b"")[:ARRIVED_BODY_BYTES].hex())
        if connection.lost_at(index):
            return
        user = check_user(parsed["fields"], users)
        keep = wants_keep_alive(parsed) and arguments.faults.get("no-keep-alive", index) is None
        entry = dict(index=index, method=parsed["method"], uri=parsed["uri"],
                     http_version=parsed["version"], host=parsed["fields"].get("host"),
                     connection=parsed["fields"].get("connection"),
                     content_length=parsed["fields"].get("content-length"),
                     user=user, head=request["head"].hex(), body=(body or b"").hex())
        status, payload = answer_for(parsed, body, user, arguments, index, entry)
        log.write(event="request", **entry)
        if not send_answer(connection, arguments, index, status, payload, keep, log):
            return
        if not keep:
            # The close ends the answer; wait for the peer to finish reading.
            try:
                connection.sock.shutdown(socket.SHUT_WR)
            except OSError:
                pass
            connection.linger()
            return


def read_request(connection):
    """The head of the next request (up to its empty line), or None at the end."""
    head = bytearray()
    while True:
        line = connection.read_line()
        if line is None:
            return None
        head += line
        if len(head) > MAX_HEAD:
            raise OSError("request head too long")
        if line in (b"\r\n", b"\n"):
            if len(head) == len(line):  # blank lines between requests
                head = bytearray()
                continue
            return {"head": bytes(head)}


def parse_head(head):
    lines = head.decode("latin-1").replace("\r\n", "\n").split("\n")
    words = lines[0].split(" ")
    if len(words) != 3 or not words[2].startswith("HTTP/"):
        raise BadRequest("bad request line %r" % lines[0])
    fields = {}
    for line in lines[1:]:
        if not line:
            continue
        name, colon, value = line.partition(":")
        if not colon:
            raise BadRequest("bad header line %r" % line)
        fields.setdefault(name.strip().lower(), value.strip())
    return {"method": words[0], "uri": words[1], "version": words[2][5:], "fields": fields}


def read_body(connection, fields):
    """Exactly Content-length bytes; None without the field or when the peer closed early."""
    if "content-length" not in fields:
        return None
    try:
        length = int(fields["content-length"])
    except ValueError:
        return None
    if length < 0 or length > MAX_BODY:
        return None
    while len(connection.buffer) < length:
        if not connection.fill():
            return None
    body = bytes(connection.buffer[:length])
    del connection.buffer[:length]
    return body


def path_of(uri):
    """The path of an origin-form or absolute-form URI."""
    if uri.lower().startswith("http://"):
        rest = uri[len("http://"):]
        slash = rest.find("/")
        return rest[slash:] if slash >= 0 else "/"
    return uri


def check_user(fields, users):
    """The user of a valid credential, "" without one, None for a refused one."""
    value = fields.get("authorization")
    if value is None:
        return ""
    scheme, _, encoded = value.partition(" ")
    if scheme.lower() != "basic":
        return None
    try:
        credential = base64.b64decode(encoded.strip(), validate=True).decode("latin-1")
    except ValueError:
        return None
    return credential.partition(":")[0] if credential in users else None


def wants_keep_alive(parsed):
    token = parsed["fields"].get("connection", "").lower()
    if parsed["version"] == "1.1":
        return token != "close"
    return token == "keep-alive"


def answer_for(parsed, body, user, arguments, index, entry):
    """The status and body of the answer to one request."""
    faults = arguments.faults
    if parsed["method"] != "POST":
        return 405, b"method not allowed\n"
    if path_of(parsed["uri"]) != PATH:
        return 404, b"not found\n"
    if body is None:
        return 411, b"length required\n"
    if user is None:
        return 401, b"unauthorized\n"
    status = faults.number("status", index)
    if status is not None:
        return status, b"status on request\n"
    text = faults.get("body", index)
    if text is not None:
        return 200, text.encode("latin-1")
    if not body:
        return 200, b""
    return 200, qdtp_reply(body, arguments, index, entry)


def qdtp_reply(body, arguments, index, entry):
    header, objects, extra = split_message(body)
    entry.update(qdtp_version=header.get("Version"), action=header.get("Action"),
                 objects=objects.hex(), extra=len(extra))
    if (arguments.store or arguments.shared_store) and \
            header.get("Action", "").upper() != NEGOTIATION:
        global STORE
        with STORE_LOCK:
            if STORE is None:
                STORE = (sharedstore.qdtp_store(arguments.user) if arguments.shared_store
                         else qdtpstore.Store(arguments.user))
            reply, fields = qdtpstore.answer(STORE, header, objects, extra, entry.get("user"),
                                             arguments, index)
        entry.update(fields)
        return reply
    version = to_int(header.get("Version", ""))
    if header.get("Action", "").upper() == NEGOTIATION:
        version = min(version, arguments.server_version)
    wrong = arguments.faults.number("wrong-version", index)
    if wrong is not None:
        version = wrong
    end = "\r\n" if arguments.crlf else "\n"
    payload = ""
    if arguments.reason:
        payload += wire_object("Error", ["Count=%d" % len(arguments.reason)], end)
        for code in arguments.reason:
            payload += wire_object("Reason", reason_lines(code), end)
    payload = payload.encode("latin-1") + objects
    lines = ["Version=%d" % version, "Action=%s" % header.get("Action", ""),
             "ContentLength=%d" % len(payload)]
    if arguments.reason:
        lines.append("ReasonCount=%d" % len(arguments.reason))
    return "".join(line + end for line in lines).encode("latin-1") + end.encode() + payload


def split_message(body):
    """The header fields, the wire-object bytes and the bytes after them."""
    header = {}
    position = 0
    while True:
        end = body.find(b"\n", position)
        if end < 0:
            return header, b"", body[position:]
        line = body[position:end].rstrip(b"\r").decode("latin-1")
        position = end + 1
        if not line:
            break
        name, _, value = line.partition("=")
        header.setdefault(name, value)
    length = max(0, to_int(header.get("ContentLength", "0")))
    return header, body[position:position + length], body[position + length:]


def to_int(text):
    try:
        return int(text.strip())
    except ValueError:
        return 0


def wire_object(type_name, lines, end):
    return "QD_API_QDTP_TYPE=" + type_name + end + "".join(line + end for line in lines) + end


def reason_lines(code):
    return ["QD_Reason_source=10002", "QD_Reason_sourcename=", "QD_Reason_code=%d" % code,
            "QD_Reason_xpos=0", "QD_Reason_ypos=0", "QD_Reason_zpos=0", "QD_Reason_line=0",
            "QD_Reason_quote=", "QD_Reason_file=", "QD_Reason_isunrolled=0",
            "QD_Reason_type=0"]


def http_answer(arguments, status, extra_fields, body, keep, length=True, phrase=None):
    if phrase is None:
        phrase = REASONS.get(status, "Status")
    head = "HTTP/%s %d %s\r\n" % (arguments.http_version, status, phrase)
    fields = [("Server", "qdtp-testserver"), ("Content-Type", "application/octet-stream")]
    fields += list(extra_fields.items())
    if length:
        fields.append(("Content-Length", str(len(body))))
    fields.append(("Connection", arguments.keep_alive_token if keep else "close"))
    head += "".join("%s: %s\r\n" % field for field in fields) + "\r\n"
    return head.encode("latin-1") + body


def trickle(connection, head, seconds):
    """Sends head a byte every `seconds`; False when the client went away."""
    try:
        for i in range(len(head)):
            if i:
                time.sleep(seconds)
            connection.send(head[i:i + 1])
    except OSError:
        return False
    return True


def send_answer(connection, arguments, index, status, payload, keep, log):
    """Sends the answer with the faults applied; False when the connection must end."""
    faults = arguments.faults
    extra = {"WWW-Authenticate": 'Basic realm="QDTP"'} if status == 401 else {}
    if status == 407:
        extra = {"Proxy-Authenticate": 'Basic realm="proxy"'}
    if faults.get("no-length", index) is not None:
        connection.fault("no-length", index)
        keep = False
    length = faults.get("no-length", index) is None
    phrase = faults.get("phrase", index)
    if phrase is not None:
        connection.fault("phrase", index)
        phrase = bytes.fromhex(phrase).decode("latin-1")
    data = http_answer(arguments, status, extra, payload, keep, length, phrase)
    head_length = len(data) - len(payload)
    log.write(event="answer", index=index, status=status, keep_alive=keep, length=len(payload))
    if faults.get("bad-status-line", index) is not None:
        connection.fault("bad-status-line", index)
        data = b"HTTP/1.0 2x0 OK\r\n" + data[data.index(b"\r\n") + 2:]
    if faults.get("close-mid-head", index) is not None:
        connection.fault("close-mid-head", index)
        connection.send(data[:head_length // 2])
        return False
    if faults.get("close-mid-body", index) is not None:
        connection.fault("close-mid-body", index)
        connection.send(data[:head_length + len(payload) // 2])
        return False
    reply = REPLIES.next()
    head_broken = body_fault(faults, reply, HEAD_FAULTS)
    if head_broken is not None:
        name, value = head_broken
        connection.fault(name, index)
        if name != "trickle-head":
            break_body(connection, name, data[:min(value, head_length)], log)
            return False
        if not trickle(connection, data[:head_length], value / 1000.0):
            return False
        data = data[head_length:]
        head_length = 0
    broken = body_fault(faults, reply)
    if broken is not None:
        name, count = broken
        connection.fault(name, index)
        break_body(connection, name, data[:head_length + min(count, len(payload))], log)
        return False
    if not connection.answer(data, index):
        return False
    delay = faults.number("extra-byte", index)
    if delay is not None:
        connection.fault("extra-byte", index)
        time.sleep(delay / 1000.0)
        connection.send(b"!")
        log.write(event="extra-byte", index=index)
    if faults.get("drop-after-answer", index) is not None:
        connection.fault("drop-after-answer", index)
        return False
    return keep
