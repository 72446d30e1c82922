"""The native module's document transfers and the document cache beside it.

With --dcache the native server also listens (127.0.0.1, a port of its own
that the dcstat command reports as PassivePort/PassiveAddr) for
document-cache connections.  Each one is negotiated as the dcache module
does (the client's header, 24 bytes or a lone NUL, then this side's header
naming the client's endpoint as "yourtcp" and its own as "mytcp") and then
kept, keyed by the client's address and port, with everything the client
sends after its header buffered.  The server never connects outward: a
transfer request names the endpoint of a connection that is already there.

  12 GETTEXT       the document's text in the reply (with its header from 720)
  36 PIPEDOCUMENT  sends a header (sz, ref from "Refno=0x...") and the range
                   [begin, end) of the text (end -1: to the end) to the
                   endpoint's connection from a thread of its own, so that the
                   reply never waits for the reader; then half-closes it
  38 PUTDOCUMENT   takes the document from the endpoint's connection: a
                   header, then "sz" bytes or, without "sz", everything up to
                   the client's end of output; stores it as the object's text,
                   then replies
  73 PUTVERSION    (answered by nativeobjects.py) takes an upload as
                   PUTDOCUMENT does when a connection is at the endpoint
  39 GETREMOTE, 45 GETCGI   a data reply: "REMOTE " or "CGI " + request + "\\n"
                   + the data
  40 GETREMOTEOBJECTS       an objects reply: the request text and the data
  41 PUTREMOTE, 46 PUTCGI   sends the data as a document (ref = the number)
                   to the endpoint's connection, as PIPEDOCUMENT does

An endpoint without a connection is answered with the document-cache error
value 0x402 (class 4, "no connection"); an upload that ends before its size
with 0x417 ("too few data"); an upload that stays silent for the idle
time-out with 0x41d ("timed out").  Faults (each may be limited to request K
of the native connection with @K):

  dc-stall          match the endpoint, reply, but send nothing to it
  dc-truncate=N     send the header and N bytes of the document, then close
  dc-close-upload=N close the endpoint's connection once N document bytes of
                    an upload have arrived; with it, no cache connection
                    reads more than about N document bytes before a
                    request takes it, so the close drops unread bytes
  dc-stall-body=N   send the header and N bytes of the document, then keep
                    the connection open and silent
  dc-pace=MS        send the header, then the document in pieces of 1000
                    bytes, MS ms apart

--upload-capture DIR writes the document bytes of every upload to a file
as they arrive instead of holding them (so a transfer of any size keeps the
server's memory flat); PUTDOCUMENT then moves the file to DIR/<id as %08x>
and logs `bytes` and `crc32` as usual, while the object gets no text.

--document ID:SIZE (repeatable) adds a document whose text is SIZE bytes of
the pattern byte i = (i * 31 + 7) mod 256.  Log events: `dcache_accepted`
(`peer`), `dcache_negotiated` (`peer`, `fields`), `dcache_closed` (the
server's socket is closed: its reading has ended and no document is being
sent any more), `pipe` (`id`, `host`,
`port`, `bytes`, `refno`), `upload` (`id`, `bytes`, `crc32`, `refno`,
`size`, `header`: the header's bytes up to and with its NUL, in hex),
`remote` (`type`, `host`, `port`, `bytes`).
"""

import os
import socket
import tempfile
import threading
import time
import zlib

import dcacheserver
from rpcstream import Decoder, ProtocolError
from servercore import ACTIVITY, Connection, Faults, peer_gone, send_all

FAULTS = {
    "dc-stall": "match the endpoint and reply, but send nothing to it",
    "dc-truncate": "=N: send the header and N document bytes, then close",
    "dc-close-upload": "=N: close the endpoint's connection after N uploaded bytes",
    "dc-no-header": "send a piped document without its header",
    "dc-split-header": "=MS: send a piped document's header in two writes, MS ms apart",
    "dc-long-header": "=N: pad a piped document's header with field lines to N bytes",
    "dc-stall-body": "=N: send the header and N document bytes, then stay silent",
    "dc-pace": "=MS: send the document in pieces of 1000 bytes, MS ms apart",
}

PACE_PIECE = 1000

GETTEXT = 12
PIPEDOCUMENT = 36
PUTDOCUMENT = 38
GETREMOTE = 39
GETREMOTEOBJECTS = 40
PUTREMOTE = 41
GETCGI = 45
PUTCGI = 46

DC_CLASS = 4 << 8
DC_NO_CONNECTION = DC_CLASS | 2
DC_TOO_FEW_DATA = DC_CLASS | 23
DC_JOB_TIMED_OUT = DC_CLASS | 29
OBJECT_NOT_FOUND = 8


def add_arguments(parser):
    parser.add_argument("--dcache", action="store_true",
                        help="listen for document-cache connections beside the native server "
                        "(dcstat reports their port)")
    parser.add_argument("--document", action="append", default=[], metavar="ID:SIZE",
                        help="a document of SIZE pattern bytes (repeatable)")
    parser.add_argument("--upload-capture", metavar="DIR",
                        help="write uploaded documents to DIR/<id> as they arrive")


class UploadCapture:
    """--upload-capture: the document bytes after an upload's header go to a
    file as they arrive; only the header stays in the connection's buffer."""

    def __init__(self, directory, number):
        handle, self.path = tempfile.mkstemp(dir=directory, prefix="upload-%d-" % number)
        self.file = os.fdopen(handle, "wb")
        self.header_end = None  # offset of the header's NUL
        self.count = 0
        self.crc = 0

    def drain(self, received):
        if self.header_end is None:
            end = received.find(b"\0")
            if end < 0:
                return
            self.header_end = end
        body = received[self.header_end + 1:]
        if body:
            self.file.write(body)
            self.crc = zlib.crc32(body, self.crc)
            self.count += len(body)
            del received[self.header_end + 1:]

    def finish(self, object_id):
        """Closes the file and gives it the object's name."""
        self.file.close()
        os.replace(self.path, os.path.join(os.path.dirname(self.path), "%08x" % object_id))


# The cache side ------------------------------------------------------------


class CacheConnection:
    """One accepted document-cache connection and what its client sent."""

    def __init__(self, sock, log, idle_timeout, hold_after=None, capture=None):
        self.sock = sock
        self.capture = capture  # --upload-capture
        self.log = log
        self.idle_timeout = idle_timeout
        # dc-close-upload: document bytes read before a request takes this
        # connection, so that a cut-short upload was never wholly received.
        self.hold_after = hold_after
        self.claimed = False  # a request takes the upload
        self.peer = sock.getpeername()
        self.changed = threading.Condition()
        self.received = bytearray()
        self.ended = False
        self.close_after = None  # dc-close-upload: bytes still to accept
        self.header = b""  # an upload's header bytes, NUL included
        # The reading loop holds the socket, and so does a thread sending a
        # document; the last to let go closes it, so that nobody writes to
        # a closed (or already reused) descriptor.
        self.holders = 1

    def serve(self, hub):
        connection = Connection(self.sock, Faults(), self.log, self.idle_timeout)
        try:
            fields = dcacheserver.read_header(connection)
            if fields is None:
                self.log.write(event="error", text="closed before its header")
                return
            self.log.write(event="dcache_negotiated", peer="%s,%d" % self.peer, fields=fields)
            hub.register(self)
            own = self.sock.getsockname()
            connection.send(dcacheserver.header(self.peer, own))
            self.take(bytes(connection.buffer))
            connection.buffer.clear()
            while True:
                want = self.room_before_claim()
                if want == 0:
                    self.wait_for_claim()
                    if self.ended:
                        break
                    want = 65536
                try:
                    data = self.sock.recv(want)
                except socket.timeout:
                    # Silence is the transfer's business: it has its own bound.
                    continue
                ACTIVITY.touch()
                if not data:
                    break
                if not self.take(data):
                    break
        except OSError as error:
            if not peer_gone(error):
                self.log.write(event="error", text=str(error))
        finally:
            with self.changed:
                self.ended = True
                self.changed.notify_all()
            self.release()

    def hold(self):
        """One more user of the socket (a thread sending to it)."""
        with self.changed:
            self.holders += 1

    def release(self):
        """Lets go of the socket; the last user closes it. Bytes still unread
        make the close a reset, which a writing client notices."""
        with self.changed:
            self.holders -= 1
            last = self.holders == 0
        if last:
            self.sock.close()
            ACTIVITY.closed()
            self.log.write(event="dcache_closed")

    def room_before_claim(self):
        """Bytes to read next: 65536, or less while held for a claim."""
        with self.changed:
            if self.hold_after is None or self.claimed or self.ended:
                return 65536
            end = self.received.find(b"\0")
            if end < 0:
                return 65536
            return max(0, min(65536, self.hold_after - (len(self.received) - end - 1)))

    def wait_for_claim(self):
        """Reads nothing until a request takes this upload."""
        with self.changed:
            self.changed.wait_for(lambda: self.claimed or self.ended, self.idle_timeout)
            # Unclaimed within the idle time-out: read on as without the fault.
            self.hold_after = None

    def take(self, data):
        """Buffers bytes of the client; False once dc-close-upload closed it."""
        with self.changed:
            self.received += data
            if self.capture is not None:
                self.capture.drain(self.received)
            self.changed.notify_all()
            return not self.cut_short()

    def limit_upload(self, count):
        """dc-close-upload: keep `count` document bytes, then close."""
        with self.changed:
            self.close_after = count
            self.claimed = True
            self.cut_short()
            self.changed.notify_all()

    def cut_short(self):
        if self.close_after is None:
            return False
        end = self.received.find(b"\0")
        if end < 0 or len(self.received) - end - 1 < self.close_after:
            return False
        del self.received[end + 1 + self.close_after:]
        self.close_after = None
        self.ended = True
        self.close()
        return True

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def send_document(self, payload, refno, truncate=None, shape=None, stall=None, pace=None):
        """The header and the document, then the end of output; the caller
        has held the socket for this. shape (the dc-no-header,
        dc-split-header and dc-long-header faults) is (name, value); stall
        (dc-stall-body) the bytes sent before going silent with the
        connection open; pace (dc-pace) the pause in ms before each piece of
        the document. A client that closes before it has read everything
        (a script that ends, say) is no error."""
        try:
            self.send_pieces(payload, refno, truncate, shape, stall, pace)
        except OSError as error:
            if not peer_gone(error):
                self.log.write(event="error", text=str(error))
        finally:
            self.release()

    def send_pieces(self, payload, refno, truncate, shape, stall, pace):
        head = dcacheserver.header(None, None, len(payload), refno)
        name, value = shape or (None, None)
        if name == "dc-no-header":
            head = b""
        elif name == "dc-long-header":
            # Short field lines, so that only the total length is long.
            pad = b""
            while len(head) + len(pad) + 8 <= value:
                pad += b"x=ppppp\n"
            pad += b"y=" + b"p" * max(0, value - len(head) - len(pad) - 3) + b"\n"
            head = head[:-1] + pad + b"\0"
        if name == "dc-split-header":
            send_all(self.sock, head[:10])
            time.sleep(value / 1000.0)
            send_all(self.sock, head[10:])
        else:
            send_all(self.sock, head)
        if truncate is not None:
            send_all(self.sock, payload[:truncate])
            self.close()
            return
        if stall is not None:
            send_all(self.sock, payload[:stall])
            return
        if pace is not None:
            for at in range(0, len(payload), PACE_PIECE):
                time.sleep(pace / 1000.0)
                send_all(self.sock, payload[at:at + PACE_PIECE])
        else:
            send_all(self.sock, payload)
        self.sock.shutdown(socket.SHUT_WR)

    def upload(self):
        """(code, header fields, document bytes): waits for the whole document;
        silence for the idle time-out gives up."""
        with self.changed:
            self.claimed = True
            self.changed.notify_all()
            # A wake-up without new bytes (the empty rest of the negotiation
            # is taken after the connection is registered) is no silence.
            deadline = time.monotonic() + self.idle_timeout
            while True:
                result = self.complete_upload()
                if result is not None:
                    return result
                before = len(self.received)
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return DC_JOB_TIMED_OUT, {}, b""
                self.changed.wait(remaining)
                if len(self.received) != before:
                    deadline = time.monotonic() + self.idle_timeout

    def complete_upload(self):
        """(code, fields, document) once the upload is complete or cut short,
        else None.  With --upload-capture the document is None (it is in the
        capture's file).  The body is copied only once it is complete, so a
        large upload costs linear time."""
        end = self.received.find(b"\0")
        if end < 0:
            return (DC_TOO_FEW_DATA, {}, b"") if self.ended else None
        self.header = bytes(self.received[:end + 1])
        fields = parse_fields(bytes(self.received[:end]))
        captured = self.capture is not None
        have = self.capture.count if captured else len(self.received) - end - 1
        size = int(fields["sz"]) if "sz" in fields else None
        if size is not None and have >= size:
            return 0, fields, None if captured else bytes(self.received[end + 1:end + 1 + size])
        if not self.ended:
            return None
        body = None if captured else bytes(self.received[end + 1:])
        return (0 if size is None else DC_TOO_FEW_DATA), fields, body


def parse_fields(raw):
    lines = raw.decode("latin-1").split("\n")
    fields = {}
    for line in lines[1:] if lines and lines[0].strip() == "ODHDR" else []:
        name, _, value = line.strip().partition("=")
        if name:
            fields[name.lower()] = value.strip()
    return fields


class Hub:
    """The cache listener of one server process and its connections."""

    def __init__(self, log, idle_timeout, hold_after=None, capture_dir=None):
        self.log = log
        self.idle_timeout = idle_timeout
        self.hold_after = hold_after
        self.capture_dir = capture_dir
        self.lock = threading.Condition()
        self.connections = {}
        self.number = 0
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept_loop, daemon=True).start()

    def accept_loop(self):
        while True:
            sock, peer = self.listener.accept()
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            sock.settimeout(self.idle_timeout)
            with self.lock:
                self.number += 1
                number = self.number
            log = DcacheLog(self.log, number)
            ACTIVITY.opened()
            log.write(event="dcache_accepted", peer="%s,%d" % peer)
            capture = UploadCapture(self.capture_dir, number) if self.capture_dir else None
            connection = CacheConnection(sock, log, self.idle_timeout, self.hold_after, capture)
            threading.Thread(target=connection.serve, args=(self,), daemon=True).start()

    def register(self, connection):
        with self.lock:
            self.connections[connection.peer] = connection
            self.lock.notify_all()

    def take(self, host, port):
        """The connection of that endpoint, removed from the hub, or None."""
        try:
            address = socket.gethostbyname(host)
        except OSError:
            return None
        with self.lock:
            return self.connections.pop((address, port), None)


class DcacheLog:
    """Log lines of a cache connection carry `dconn` instead of `conn`."""

    def __init__(self, log, number):
        self.log = log
        self.number = number

    def write(self, **entry):
        self.log.write(dconn=self.number, **entry)


_hub = None
_hub_lock = threading.Lock()


def hub_for(arguments, log):
    global _hub
    with _hub_lock:
        if _hub is None:
            root = getattr(log, "log", log)
            _hub = Hub(root, arguments.idle_timeout,
                       arguments.faults.number("dc-close-upload"), arguments.upload_capture)
        return _hub


def install_documents(store, arguments):
    """--document ID:SIZE: documents of pattern bytes."""
    for entry in arguments.document:
        object_id, _, size = entry.partition(":")
        object_id = int(object_id, 0)
        if object_id not in store.records:
            store.records[object_id] = ["Type=Document", "DocumentType=text",
                                        "Name=doc%x" % object_id]
        store.documents.add(object_id)
        store.texts[object_id] = pattern_text(int(size, 0))


def pattern_text(size):
    return dcacheserver.pattern(0, size).decode("latin-1")


# The native side -----------------------------------------------------------


class TransferHandlers:
    """Reply bodies of the transfer requests of one native session."""

    def __init__(self, session):
        self.session = session
        self.store = session.store
        self.hub = hub_for(session.arguments, session.log) if session.arguments.dcache else None

    def dcstat(self):
        """The dcstat answer when this server has its own cache listener."""
        if self.hub is None:
            return None
        return "PassivePort=%d\nPassiveAddr=127.0.0.1\n" % self.hub.port

    def enc(self):
        return self.session.encoder()

    def code(self, index, default):
        forced = self.session.forced_error(index)
        return default if forced is None else forced

    def fault(self, name, index):
        value = self.session.arguments.faults.get(name, index)
        if value is not None:
            self.session.connection.fault(name, index)
        return value

    def answer(self, request, index):
        handlers = {GETTEXT: self.get_text, PIPEDOCUMENT: self.pipe_document,
                    PUTDOCUMENT: self.put_document, GETREMOTE: self.get_data,
                    GETCGI: self.get_data, GETREMOTEOBJECTS: self.get_remote_objects,
                    PUTREMOTE: self.put_data, PUTCGI: self.put_data}
        handler = handlers.get(request.type)
        if handler is None:
            return NotImplemented
        return handler(request.type, index, Decoder(self.session.mode, request.arguments))

    # Helpers -------------------------------------------------------------

    def counted(self, d, signed=False):
        length = d.int32() if signed else d.uint32()
        data = bytes(d.data[d.pos:d.pos + length])
        if length < 0 or len(data) != length:
            raise ProtocolError("counted block of %d bytes past the request's end" % length)
        d.pos += length
        return data

    def text_of(self, object_id):
        text = self.store.texts.get(object_id)
        return None if text is None else text.encode("latin-1")

    def send_to(self, host, port, payload, refno, index):
        """0 once the document is on its way, or the error value."""
        connection = self.hub.take(host, port) if self.hub else None
        if connection is None:
            return DC_NO_CONNECTION
        if self.fault("dc-stall", index) is not None:
            self.stalled = connection  # kept open, never written to
            return 0
        truncate = self.session.arguments.faults.number("dc-truncate", index)
        if truncate is not None:
            self.session.connection.fault("dc-truncate", index)
        shape = None
        for name in ("dc-no-header", "dc-split-header", "dc-long-header"):
            value = self.session.arguments.faults.get(name, index)
            if value is not None:
                self.session.connection.fault(name, index)
                shape = (name, int(value) if str(value).isdigit() else 0)
        stall = self.session.arguments.faults.number("dc-stall-body", index)
        if stall is not None:
            self.session.connection.fault("dc-stall-body", index)
            self.stalled = connection  # kept open after the bytes it gets
        pace = self.session.arguments.faults.number("dc-pace", index)
        if pace is not None:
            self.session.connection.fault("dc-pace", index)
        connection.hold()
        threading.Thread(target=connection.send_document,
                         args=(payload, refno, truncate, shape, stall, pace), daemon=True).start()
        return 0

    # Requests ------------------------------------------------------------

    def get_text(self, kind, index, d):
        version = self.session.version
        if version >= 720:
            record = self.counted(d).decode("latin-1")
            d.uint32(), d.int32(), d.int32()
        else:
            record = d.string().decode("latin-1")
        object_id = None
        for line in record.split("\n"):
            if line.startswith("ObjectID="):
                object_id = int(line.partition("=")[2].split()[0], 16)
        text = self.text_of(object_id) if object_id is not None else None
        code = self.code(index, 0 if text is not None else OBJECT_NOT_FOUND)
        body = self.enc()
        if version <= 702:
            body.int32(1 if code == 0 else 0)
        else:
            body.int32(code)
        if code != 0:
            return body.bytes()
        if version < 720:
            return body.raw(self.session.objects.block(text.decode("latin-1"))).bytes()
        head = dcacheserver.header(None, None, len(text))
        body.uint32(len(head)).raw(head)
        return body.uint32(len(text)).raw(text).bytes()

    def pipe_document(self, kind, index, d):
        version = self.session.version
        object_id = d.uint32()
        port = d.int32()
        begin, end = 0, -1
        if version >= 720:
            host = self.counted(d).decode("latin-1")
            d.uint32()
            begin, end = d.int32(), d.int32()
            reference = self.counted(d).decode("latin-1")
        else:
            host = d.string().decode("latin-1")
            reference = d.string().decode("latin-1") if d.remaining() else ""
        refno = None
        if reference.startswith("Refno="):
            refno = int(reference[len("Refno="):], 16)
        text = self.text_of(object_id)
        if text is None:
            return self.enc().int32(self.code(index, OBJECT_NOT_FOUND)).bytes()
        payload = text[begin:] if end < 0 else text[begin:end]
        code = self.code(index, self.send_to(host, port, payload, refno, index))
        self.session.log.write(event="pipe", id=object_id, host=host, port=port,
                               bytes=len(payload), refno=refno, code=code)
        return self.enc().int32(code).bytes()

    def put_document(self, kind, index, d):
        object_id = d.uint32()
        port = d.int32()
        host = d.string().decode("latin-1")
        d.string()
        connection = self.hub.take(host, port) if self.hub else None
        if connection is None:
            return self.enc().int32(self.code(index, DC_NO_CONNECTION)).bytes()
        limit = self.session.arguments.faults.number("dc-close-upload", index)
        if limit is not None:
            self.session.connection.fault("dc-close-upload", index)
            connection.limit_upload(limit)
        code, fields, document = connection.upload()
        connection.close()
        if code == 0 and object_id not in self.store.records:
            code = OBJECT_NOT_FOUND
        if document is None:
            count, crc = connection.capture.count, connection.capture.crc
            connection.capture.finish(object_id)
            document = b""
        else:
            count, crc = len(document), zlib.crc32(document)
        if code == 0:
            self.store.documents.add(object_id)
            self.store.texts[object_id] = document.decode("latin-1")
        self.session.log.write(event="upload", id=object_id, bytes=count,
                               crc32=crc, refno=int(fields.get("ref", -1)),
                               size=int(fields.get("sz", -1)), header=connection.header.hex(),
                               code=code)
        return self.enc().int32(self.code(index, code)).bytes()

    def upload_version(self, object_id, host, port, index):
        """PUTVERSION with a document-cache connection at the endpoint: takes
        the upload as put_document does and stores it as the version's text.
        None when there is no such connection (the request then only
        checks that the version exists)."""
        connection = self.hub.take(host, port) if self.hub else None
        if connection is None:
            return None
        code, fields, document = connection.upload()
        if document is None:
            connection.capture.finish(object_id)
            document = b""
        connection.close()
        if code == 0:
            self.store.records.setdefault(object_id, ["Type=Document", "DocumentType=text"])
            self.store.documents.add(object_id)
            self.store.texts[object_id] = document.decode("latin-1")
        self.session.log.write(event="upload", id=object_id, bytes=len(document),
                               crc32=zlib.crc32(document), refno=int(fields.get("ref", -1)),
                               size=int(fields.get("sz", -1)), code=code)
        return self.code(index, code)

    def remote_data(self, kind, d):
        """The data of a remote or script request, as the version sends it:
        counted from 717 (unsigned for GETCGI), a string before that, and
        for GETREMOTE and PUTREMOTE nothing before 716."""
        version = self.session.version
        if version >= 717:
            return self.counted(d, signed=kind != GETCGI)
        if kind in (GETREMOTE, PUTREMOTE) and version < 716:
            return b""
        return d.string()

    def get_data(self, kind, index, d):
        request = d.string()
        data = self.remote_data(kind, d)
        text = (b"CGI " if kind == GETCGI else b"REMOTE ") + request + b"\n" + data
        if self.session.arguments.compress:
            text = self.session.objects.block(text.decode("latin-1"))
        return self.enc().int32(self.code(index, 0)).int32(len(text)).raw(text).bytes()

    def get_remote_objects(self, kind, index, d):
        request = d.string()
        data = self.remote_data(kind, d)
        texts = [request, data]
        body = self.enc().int32(self.code(index, 0)).int32(len(texts))
        for text in texts:
            body.int32(len(text))
        block = b"".join(texts)
        if self.session.arguments.compress:
            block = self.session.objects.block(block.decode("latin-1"))
        return body.raw(block).bytes()

    def put_data(self, kind, index, d):
        host = d.string().decode("latin-1")
        port = d.int32()
        d.string()
        data = self.remote_data(kind, d)
        number = d.int32()
        code = self.code(index, self.send_to(host, port, data, number, index))
        self.session.log.write(event="remote", type=kind, host=host, port=port,
                               bytes=len(data), number=number, code=code)
        return self.enc().int32(code).bytes()
