"""native: the document server's native protocol over the RPC stream.

After the RPC negotiation the client sends READY with its version word in
the request-number field (bits 0-13 the version, bit 30 compression, bit 31
distributed); the answer carries this server's word (--version, and bit 30
with --compress) and, from version 713 on, an error code and an optional
message.  Then IDENTIFY (24), COMMAND (26) and the navigation requests are
answered from a small in-memory store (nativestore.py):

  2 DOCBYANCHOR  3 CHILDLIST3 (documents)  4 PARENTS  5 CHILDLIST5
  (collections)  6 OBJIDS6  8 ANCHORS  18 IDPAIR  19 SRCSOFDST  44 CHILDREN

and the object, query, write, lock, version, configuration, progress and
service requests (nativeobjects.py); with --compress their counted and
entries blocks are sent compressed (compress -b 12).

Requests of any other type get an error-code reply (code 37).  Besides the
generic faults, this protocol has (each may be limited to request K with @K):

  error=CODE      answer with this error code (where the reply has one)
  no-reply        read the request but send nothing for it
  stray           first send a reply of the same type numbered n+1000
  duplicate       send the reply twice
  unknown-type    first send a message of type 13, which has no reply family
  silent-negotiation  send no letter of the stream's negotiation: stay silent
                  until the client closes

The directory request (92) is answered by the QDDAP engine (qddapengine.py),
one directory per connection; its faults qddap-status=N, qddap-no-version,
qddap-count=N, qddap-truncate=N, qddap-wrong-type=K,
qddap-reason=TYPE:CODE[:QUOTE] and qddap-fail=ACTION:SOURCE:CODE bend its
answers.  --command-reply TEXT=REPLY sets the answer of any command (such
as "odstat" or "who l"), --identity NAME=TEXT the identification reply of a
user.
"""



import argparse

import nativefind
import nativefixture
import nativeobjects
import nativepages
import nativepool
import nativestore
import nativetransfer
import qddapengine
import sharedstore
from rpcserver import NEGOTIATION_FAULTS, serve_requests
from rpcstream import Decoder, Encoder, frame

FAULTS = {
    **nativetransfer.FAULTS,
    **NEGOTIATION_FAULTS,
    "error": "=CODE: answer with this error code (where the reply has one)",
    "no-reply": "read the request but send nothing for it",
    "stray": "first send a reply of the same type numbered n+1000",
    "duplicate": "send the reply twice",
    "unknown-type": "first send a message of type 13, which has no reply family",
    "qddap-status": "=N: directory answers carry status N (default 301) and nothing else",
    "qddap-no-version": "directory answers leave out QDDAP-Version",
    "qddap-count": "=N: the error block's Count= is N (default: the reason count + 1)",
    "qddap-truncate": "=N: directory answers are cut after N bytes",
    "qddap-wrong-type": "=K: the K-th result object (default 1) of a directory answer has a "
    "wrong type",
    "qddap-reason": "=TYPE:CODE[:QUOTE]: a server reason put before a directory answer's own",
    "qddap-fail": "=ACTION:SOURCE:CODE: the directory action (e.g. QD_DAP_GETUSER) fails with "
    "this one error reason and sends no results",
}

READY = 25
IDENTIFY = 24
COMMAND = 26
COMPRESS_BIT = 1 << 30
VERSION_MASK = 0x3FFF
NOT_IMPLEMENTED = 37
OBJECT_NOT_FOUND = 8


def add_arguments(parser):
    parser.add_argument("--shared-store", action="store_true",
                        help="one store for the server's lifetime, shared by every connection, "
                        "holding only the root collection \"/\" at first (sharedstore.py)")
    parser.add_argument("--mode", choices=["T", "F"], default="T",
                        help="the mode letter this side sends: T binary wanted, F text")
    parser.add_argument("--order", choices=["l", "B"], default="l",
                        help="the byte order this side claims and reads integers in")
    parser.add_argument("--version", type=version_list, default=[752],
                        help="the protocol version of the READY answer (default 752); a "
                        "comma-separated list gives the K-th connection the K-th version, "
                        "round and round")
    parser.add_argument("--compress", action="store_true",
                        help="set the compression bit in the READY answer")
    parser.add_argument("--ready-error", type=int, default=0,
                        help="error code of the READY answer (versions 713 and up)")
    parser.add_argument("--ready-message", default="",
                        help="message text of the READY answer")
    parser.add_argument("--user", action="append", default=[], metavar="NAME:PASSWORD",
                        help="a user that plain identification accepts (repeatable)")
    parser.add_argument("--system-user", action="append", default=[], metavar="NAME:PASSWORD",
                        help="a user with system rights: plain identification accepts it and "
                        "answers the user text NAME(system) (repeatable)")
    parser.add_argument("--setuid-text", choices=["qualified", "plain", "system"],
                        default="qualified",
                        help="the user text of an accepted setuid identification: NAME(setuid) "
                        "(default), NAME, or NAME(system)")
    parser.add_argument("--dcstat", default="PassivePort=4712\nPassiveAddr=127.0.0.1\n",
                        help="the answer text of the dcstat command ('\\n' for line ends)")
    parser.add_argument("--fixture", metavar="FILE",
                        help="a JSON file of objects to add to the store (nativefixture.py)")
    parser.add_argument("--version-codes", action="store_true",
                        help="a missing committed version answers 44, a missing working copy 46 "
                        "(else 8)")
    parser.add_argument("--stamp-time", metavar="TEXT",
                        help="the TimeModified value that inserted objects get (replacing the "
                        "one sent)")
    parser.add_argument("--unversioned-others", action="store_true",
                        help="objects that are no documents answer the version queries with "
                        "44 (not version controlled)")
    parser.add_argument("--trusted-secret",
                        help="the credential value that trusted and setuid identification accept")
    nativetransfer.add_arguments(parser)
    parser.add_argument("--stat-extra", default="",
                        help="lines appended to the stat command's answer ('\\n' for line ends)")
    parser.add_argument("--ftstat", default="FTEngine=loopback\\n",
                        help="the answer text of the ftstat command ('\\n' for line ends)")
    parser.add_argument("--command-reply", action="append", default=[], metavar="TEXT=REPLY",
                        help="answer the command TEXT with REPLY (\\n for a line break; "
                        "may be empty); repeatable, wins over the built-in answers")
    parser.add_argument("--identity", action="append", default=[], metavar="NAME=TEXT",
                        help="an accepted identification of NAME gets the reply TEXT "
                        "(the user id, a blank and the user text); repeatable")
    parser.add_argument("--type-error", action="append", default=[], type=type_error,
                        metavar="TYPE=CODE",
                        help="answer every request of this message type with this error code "
                        "(where the reply has one; repeatable)")
    nativepages.add_arguments(parser)
    parser.add_argument("--pool", action="store_true",
                        help="add the server-pool fixture of nativepool.py to the store")
    parser.add_argument("--find", action="store_true",
                        help="add the find fixture of nativefind.py to the store")
    parser.add_argument("--find-hits", type=int, default=0, metavar="N",
                        help="with --find: N more objects with Keyword=bulk")


def type_error(text):
    kind, equals, code = text.partition("=")
    try:
        return int(kind, 0), int(code, 0)
    except ValueError:
        raise argparse.ArgumentTypeError("not TYPE=CODE: %r" % text)


def version_list(text):
    try:
        versions = [int(part, 0) for part in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError("not a list of versions: %r" % text)
    if not versions or any(v < 0 or v > VERSION_MASK for v in versions):
        raise argparse.ArgumentTypeError("versions are 0 to %d" % VERSION_MASK)
    return versions


def shared_or_own_store(arguments):
    """With --shared-store every connection works on the one store of the
    server's lifetime (sharedstore.py); otherwise each has its own.  The
    shared store answers version questions as a real server does for objects
    outside version control (--version-codes, --unversioned-others)."""
    if arguments.shared_store:
        arguments.version_codes = arguments.unversioned_others = True
        return sharedstore.native_store(lambda store: stage_fixtures(store, arguments))
    store = nativestore.Store()
    stage_fixtures(store, arguments)
    return store


def stage_fixtures(store, arguments):
    """Adds the objects the options ask for (--fixture, --pool, the page
    fixtures, --find, --document) to a new store.  The shared store is
    staged once, when it is made, so what a client stores over the staged
    objects stays for the next one."""
    if arguments.fixture:
        nativefixture.load(store, arguments.fixture)
    if arguments.pool:
        nativepool.install(store)
    nativepages.install(store, arguments)
    if arguments.find:
        nativefind.install(store, arguments.find_hits)
    nativetransfer.install_documents(store, arguments)


class NativeSession:
    """One connection's state: the negotiated mode and the server's version."""

    def __init__(self, connection, mode, arguments, log):
        self.connection = connection
        self.mode = mode
        self.arguments = arguments
        self.log = log
        number = getattr(log, "number", 1)
        self.version = arguments.version[(number - 1) % len(arguments.version)]
        self.store = shared_or_own_store(arguments)
        self.store.stamp_time = arguments.stamp_time
        self.type_errors = dict(arguments.type_error)
        self.current_type = None
        self.users = dict(entry.partition(":")[::2] for entry in arguments.user)
        self.system_users = dict(entry.partition(":")[::2] for entry in arguments.system_user)
        self.objects = nativeobjects.ObjectHandlers(self)
        self.transfers = nativetransfer.TransferHandlers(self)
        self.qddap = qddapengine.Engine()
        # The user text of the accepted identification ("" before one).
        self.user = ""

    def encoder(self):
        return Encoder(self.mode)

    def reply(self, number, msg_type, body):
        return frame(self.mode, number, msg_type, body)

    # READY ---------------------------------------------------------------

    def ready(self, request):
        word = self.version | (COMPRESS_BIT if self.arguments.compress else 0)
        self.log.write(event="ready", client_word=request.number,
                       client_version=request.number & VERSION_MASK,
                       compress=bool(request.number & COMPRESS_BIT),
                       distributed=bool(request.number & (1 << 31)))
        body = self.encoder()
        message = self.arguments.ready_message
        if self.version >= 713:
            body.int32(self.arguments.ready_error)
            if message:
                body.string(message)
        elif message:
            body.string(message)
        return self.reply(word, READY, body.bytes())

    # IDENTIFY ------------------------------------------------------------

    def identify(self, request):
        decoder = Decoder(self.mode, request.arguments)
        flag = decoder.uint32()
        user = decoder.string().decode("latin-1")
        password = decoder.string().decode("latin-1")
        client = decoder.string().decode("latin-1") if decoder.remaining() else None
        text, how = self.check_identity(user, password)
        self.log.write(event="identify", flag=flag, user=user, how=how,
                       client=client, accepted=text is not None)
        if text is None:
            text = "0x00000000 anonymous"
        else:
            self.user = text.partition(" ")[2]
        return self.reply(request.number, IDENTIFY, self.encoder().string(text).bytes())

    def check_identity(self, user, password):
        """The reply text (user id, a blank, the user text) or None."""
        if not user and password.startswith("AuthType="):
            fields = {}
            for line in password.split("\n"):
                key, _, value = line.partition("=")
                if key == "Group":
                    fields.setdefault("Group", []).append(value)
                elif key:
                    fields[key] = value
            kind = fields.get("AuthType")
            secret = self.arguments.trusted_secret
            if kind not in ("trusted", "setuid") or secret is None:
                return None, kind
            if fields.get("Value") != secret:
                return None, kind
            name = fields.get("UName", "")
            groups = ",".join(fields.get("Group", []))
            suffix = "(%s%s)" % (kind, ":" + groups if groups else "")
            if kind == "setuid" and self.arguments.setuid_text != "qualified":
                suffix = "(system)" if self.arguments.setuid_text == "system" else ""
            return "0x%08x %s%s" % (self.store.user_id(name), name, suffix), kind
        name = user.partition("@")[0]
        if name in self.users and self.users[name] == password:
            identities = dict(entry.partition("=")[::2] for entry in self.arguments.identity)
            if name in identities:
                return identities[name], "plain"
            return "0x%08x %s" % (self.store.user_id(name), name), "plain"
        if name in self.system_users and self.system_users[name] == password:
            return "0x%08x %s(system)" % (self.store.user_id(name), name), "plain"
        return None, "plain"

    # COMMAND -------------------------------------------------------------

    def command(self, request, index):
        decoder = Decoder(self.mode, request.arguments)
        wants_reply = decoder.uint32()
        text = decoder.string().decode("latin-1")
        self.log.write(event="command", text=text, reply=bool(wants_reply))
        if not wants_reply:
            return None
        replies = dict(entry.partition("=")[::2] for entry in self.arguments.command_reply)
        if text in replies:
            answer = replies[text].replace("\\n", "\n")
        elif text == "stat":
            answer = "Server statistics\nVersion=%d\nRequests=%d\n" % (
                self.version, self.connection.requests)
            answer += self.arguments.stat_extra.replace("\\n", "\n")
        elif text == "ftstat":
            answer = self.arguments.ftstat.replace("\\n", "\n")
        elif text == "dcstat":
            answer = self.transfers.dcstat() or self.arguments.dcstat.replace("\\n", "\n")
        else:
            answer = "ERROR:unknown command"
        return self.reply(request.number, COMMAND, self.encoder().string(answer).bytes())

    # Navigation ----------------------------------------------------------

    def code_word(self, body, code):
        """The leading error code, which servers up to 704 do not send."""
        if self.version > 704:
            body.int32(code)

    def id_list(self, request, lookup, index, coded=True):
        decoder = Decoder(self.mode, request.arguments)
        object_id = decoder.uint32()
        if request.type == nativestore.SRCSOFDST and self.version >= 752:
            self.log.write(event="flags", value=decoder.uint32())
        ids = lookup(object_id)
        code = self.forced_error(index)
        if code is None:
            code = 0 if ids is not None else OBJECT_NOT_FOUND
        body = self.encoder()
        if coded:
            self.code_word(body, code)
        ids = ids if (ids is not None and code == 0) else []
        body.int32(len(ids))
        for value in ids:
            body.uint32(value)
        return self.reply(request.number, request.type, body.bytes())

    def doc_by_anchor(self, request, index):
        object_id = Decoder(self.mode, request.arguments).uint32()
        document = self.store.document_of_anchor(object_id)
        code = self.forced_error(index)
        if code is None:
            code = 0 if document is not None else OBJECT_NOT_FOUND
        body = self.encoder()
        self.code_word(body, code)
        body.int32(document or 0)
        return self.reply(request.number, request.type, body.bytes())

    def id_pair(self, request, index):
        object_id = Decoder(self.mode, request.arguments).uint32()
        pair = self.store.link_ends(object_id)
        code = self.forced_error(index)
        if code is None:
            code = 0 if pair is not None else OBJECT_NOT_FOUND
        body = self.encoder().int32(code)
        if code == 0:
            body.int32(pair[0]).int32(pair[1])
        return self.reply(request.number, request.type, body.bytes())

    def forced_error(self, index):
        if self.current_type in self.type_errors:
            self.connection.fault("type-error", index)
            return self.type_errors[self.current_type]
        value = self.arguments.faults.get("error", index)
        if value is None:
            return None
        self.connection.fault("error", index)
        return int(value, 0) if value else 511

    def answer_for(self, request, index):
        """The reply frame for a request, or None when none is due."""
        store = self.store
        self.current_type = request.type
        if request.type == READY:
            return self.ready(request)
        if request.type == IDENTIFY:
            return self.identify(request)
        if request.type == COMMAND:
            return self.command(request, index)
        lists = {
            nativestore.CHILDLIST3: (store.documents_in, True),
            nativestore.PARENTS: (store.parents_of, True),
            nativestore.CHILDLIST5: (store.collections_in, True),
            nativestore.OBJIDS6: (store.children_of, False),
            nativestore.ANCHORS: (store.anchors_of, True),
            nativestore.SRCSOFDST: (store.sources_of, True),
            nativestore.CHILDREN: (store.children_of, True),
        }
        if request.type in lists:
            lookup, coded = lists[request.type]
            return self.id_list(request, lookup, index, coded)
        if request.type == nativestore.DOCBYANCHOR:
            return self.doc_by_anchor(request, index)
        if request.type == nativestore.IDPAIR:
            return self.id_pair(request, index)
        body = self.objects.answer(request, index)
        if body is NotImplemented:
            body = self.transfers.answer(request, index)
        if body is None:
            return None
        if body is not NotImplemented:
            return self.reply(request.number, request.type, body)
        code = self.forced_error(index)
        body = self.encoder().int32(NOT_IMPLEMENTED if code is None else code)
        return self.reply(request.number, request.type, body.bytes())


def serve(connection, arguments, log):
    def start(mode):
        session = NativeSession(connection, mode, arguments, log)

        def handle(request, index):
            if arguments.shared_store:
                with sharedstore.LOCK:
                    data = session.answer_for(request, index)
            else:
                data = session.answer_for(request, index)
            if data is None:
                return True
            return send_with_faults(connection, session, request, index, data)

        return handle

    serve_requests(connection, arguments, log, start)


def send_with_faults(connection, session, request, index, data):
    faults = session.arguments.faults
    if faults.get("no-reply", index) is not None:
        connection.fault("no-reply", index)
        return True
    before = b""
    if faults.get("unknown-type", index) is not None:
        connection.fault("unknown-type", index)
        before += session.reply(request.number, 13, session.encoder().int32(0).bytes())
    if faults.get("stray", index) is not None:
        connection.fault("stray", index)
        stray_number = (request.number + 1000) & 0xFFFFFFFF
        before += frame(session.mode, stray_number, request.type, data_body(session, data))
    if faults.get("duplicate", index) is not None:
        connection.fault("duplicate", index)
        data += data
    return connection.answer(before + data, index)


def data_body(session, data):
    """The body of a reply frame made by frame(): what follows its header."""
    decoder = Decoder(session.mode, data[session.mode.length_width:])
    decoder.uint32()
    decoder.int32()
    return decoder.rest()



