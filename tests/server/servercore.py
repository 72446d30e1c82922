"""What every protocol module of the loopback test server shares: the event
log, a connection with a receive buffer and an idle time-out, the server's
activity that its limits ask, and the faults a test asks for on the command
line.

A fault is written NAME, NAME=VALUE, NAME@K or NAME=VALUE@K.  Without @K it
applies to every request of every connection; with @K only to the K-th
request (counted from 1) of each connection.
"""

import errno
import json
import socket
import threading
import time

# Faults every request/answer protocol gets from Connection.answer().
GENERIC_FAULTS = {
    "close-on-accept": "close every connection right after accepting it",
    "close-after": "=N: answer N requests, then close when the next one arrives",
    "stall": "read requests but never answer (until the idle time-out)",
    "delay": "=MS: wait MS milliseconds before answering",
    "split": "=MS: send each answer in two halves MS milliseconds apart",
    "truncate": "=N: send only the first N bytes of the answer, then close",
    "gone-after": "=N: answer N requests over the whole server, then close every connection "
                  "at its next request and every later one at accept",
    "silent-after": "=N: answer N requests over the whole server, then answer none",
}


class ServerRequests:
    """The requests of every connection together, for the faults that count
    over the whole server (a client that makes a connection a request is
    lost at one point of its run all the same)."""

    def __init__(self):
        self.lock = threading.Lock()
        self.count = 0
        self.gone = False
        # Set by the test ("heal" on standard input): the faults are over.
        self.healed = False
        # Set by the test ("lose" on standard input): a request read from
        # now on is neither carried out nor answered.
        self.lost = False

    def next(self):
        with self.lock:
            self.count += 1
            return self.count


SERVER_REQUESTS = ServerRequests()


class Hold:
    """--hold EVENT:N[:TEXT]: the thread that logs the N-th entry of EVENT
    (counted over the whole server; with TEXT only entries whose log line
    holds it) stops there, before it goes on with that request, until the
    test writes a line "go" to the server's standard input.  A `held` entry
    (`of`, `count`) follows the entry, so the test knows where the server
    stands.  While it is held the thread gives up the locks it holds of
    `shared_locks` (the shared store's), as a real server serves its other
    clients while one request waits: a second client can still connect,
    identify and look objects up."""

    # Locks a held thread lets go of until it goes on (sharedstore adds its
    # own).
    shared_locks = []

    def __init__(self, text):
        parts = text.split(":", 2)
        if len(parts) < 2 or not parts[0]:
            raise ValueError("--hold wants EVENT:N[:TEXT], not %r" % text)
        self.event = parts[0]
        self.count = _positive_int(parts[1], "--hold count")
        self.text = parts[2] if len(parts) == 3 else ""
        self.seen = 0
        self.released = threading.Event()

    def reached(self, entry, line):
        """Counts the entry (the caller holds the log's lock); True for the
        one to stop at."""
        if entry.get("event") != self.event or self.text not in line:
            return False
        self.seen += 1
        return self.seen == self.count

    def wait(self):
        # As threading.Condition waits: the lock given up however often the
        # thread took it, and taken back as it was.
        given_up = [(lock, lock._release_save()) for lock in Hold.shared_locks
                    if lock._is_owned()]
        try:
            self.released.wait()
        finally:
            for lock, state in reversed(given_up):
                lock._acquire_restore(state)

    def release(self):
        self.released.set()


class Log:
    """JSON lines, one per event, flushed at once so tests can read them."""

    def __init__(self, path, hold=None):
        self.lock = threading.Lock()
        self.file = open(path, "a", encoding="utf-8") if path else None
        self.hold = hold

    def write(self, **entry):
        line = json.dumps(entry, sort_keys=True)
        with self.lock:
            held = self.hold is not None and self.hold.reached(entry, line)
            if self.file is not None:
                self.file.write(line + "\n")
                if held:
                    self.file.write(json.dumps({"event": "held", "of": self.hold.event,
                                                "count": self.hold.count}, sort_keys=True) + "\n")
                self.file.flush()
        # Outside the lock: every other connection goes on logging.
        if held:
            self.hold.wait()


class ConnectionLog:
    """The log as one connection sees it: every entry carries its number."""

    def __init__(self, log, number):
        self.log = log
        self.number = number

    def write(self, **entry):
        self.log.write(conn=self.number, **entry)


class Fault:
    def __init__(self, name, value=None, request=None):
        self.name = name
        self.value = value
        self.request = request

    def applies_to(self, request):
        return self.request is None or self.request == request


def parse_fault(text, known):
    """One --fault value; raises ValueError with a readable reason."""
    request = None
    if "@" in text:
        text, _, at = text.partition("@")
        request = _positive_int(at, "request number after @")
    name, has_value, value = text.partition("=")
    if name not in known:
        raise ValueError("unknown fault %r (known: %s)" % (name, ", ".join(sorted(known))))
    return Fault(name, value if has_value else None, request)


def _positive_int(text, what):
    try:
        value = int(text, 0)
    except ValueError:
        raise ValueError("%s is not a number: %r" % (what, text))
    if value < 1:
        raise ValueError("%s must be 1 or more" % what)
    return value


class Faults:
    """The faults of one server run, asked per request."""

    def __init__(self, faults=()):
        self.faults = list(faults)

    def get(self, name, request=None):
        """The fault's value ("" when it has none) for this request, or None."""
        for fault in self.faults:
            if fault.name == name and (request is None or fault.applies_to(request)):
                return fault.value if fault.value is not None else ""
        return None

    def number(self, name, request=None, default=0):
        value = self.get(name, request)
        if value is None:
            return None
        return int(value, 0) if value else default


def send_all(sock, data, piece=1 << 20):
    """sendall() in pieces, each counted as activity, so that a long
    download keeps the server's other connections of its client open."""
    view = memoryview(data)
    for at in range(0, len(view), piece):
        sock.sendall(view[at:at + piece])
        ACTIVITY.touch()


def peer_gone(error):
    """Whether a socket error only says that the client has gone away
    (closed, or reset with bytes unread): a client may end at any time, even
    while an answer is on its way, and that is no error of the server's."""
    return (isinstance(error, (BrokenPipeError, ConnectionResetError))
            or error.errno == errno.ENOTCONN)


class Activity:
    """When this server last took a connection or moved a byte on any of
    them, and how many are open. The limits ask it before they end
    anything: a client that is still at work (on another connection of the
    server, say, its document going through the cache while its native
    connection waits) is never cut off."""

    def __init__(self):
        self.lock = threading.Lock()
        self.last = time.monotonic()
        self.open = 0

    def touch(self):
        self.last = time.monotonic()

    def opened(self):
        with self.lock:
            self.open += 1
            self.touch()

    def closed(self):
        with self.lock:
            self.open -= 1
            self.touch()

    def quiet_for(self):
        """Seconds since anything moved."""
        return time.monotonic() - self.last

    def unused_for(self):
        """Seconds since anything moved with no connection open (0 while
        one is)."""
        with self.lock:
            return 0.0 if self.open else self.quiet_for()


ACTIVITY = Activity()


class IdleTimeout(Exception):
    """The peer, and every other peer of the server, sent nothing for the
    idle time-out."""


class Connection:
    """A served socket with a receive buffer.

    A receive gives up once the whole server has been silent for the idle
    time-out, so a test that wedges fails within a minute instead of
    waiting for its own time limit, while a client busy on another
    connection of the server is left alone. answer() sends one answer and
    applies the generic faults.
    """

    def __init__(self, sock, faults, log, idle_timeout):
        self.sock = sock
        self.faults = faults
        self.log = log
        self.idle_timeout = idle_timeout
        self.buffer = bytearray()
        self.requests = 0
        # A request went unanswered by silent-after: the connection is
        # held open until the client closes it.
        self.silenced = False
        sock.settimeout(idle_timeout)

    def fill(self):
        """Reads more into the buffer; False when the peer closed."""
        while True:
            try:
                data = self.sock.recv(65536)
                break
            except socket.timeout:
                quiet = ACTIVITY.quiet_for()
                if quiet >= self.idle_timeout:
                    raise IdleTimeout()
                self.sock.settimeout(self.idle_timeout - quiet)
        self.sock.settimeout(self.idle_timeout)
        ACTIVITY.touch()
        if not data:
            return False
        self.buffer += data
        return True

    def read_byte(self):
        while not self.buffer:
            if not self.fill():
                return None
        value = bytes(self.buffer[:1])
        del self.buffer[:1]
        return value

    def read_line(self, end=b"\n"):
        """One line with its end, or None when the peer closed first."""
        while True:
            at = self.buffer.find(end)
            if at >= 0:
                line = bytes(self.buffer[:at + len(end)])
                del self.buffer[:at + len(end)]
                return line
            if not self.fill():
                return None

    def send(self, data):
        send_all(self.sock, data)

    def next_request(self):
        """Counts a request; its number (from 1) is what faults are asked with."""
        self.requests += 1
        return self.requests

    def answer(self, data, request=None):
        """Sends the answer to a request with the generic faults applied.

        False means the connection must end now.
        """
        if request is None:
            request = self.requests
        limit = self.faults.number("close-after")
        if limit is not None and request > limit:
            self.fault("close-after", request)
            return False
        gone = self.faults.number("gone-after")
        silent = self.faults.number("silent-after")
        if (gone is not None or silent is not None) and not SERVER_REQUESTS.healed:
            overall = SERVER_REQUESTS.next()
            if gone is not None and overall > gone:
                SERVER_REQUESTS.gone = True
                self.fault("gone-after", request)
                return False
            if silent is not None and overall > silent:
                # Never answered: the connection stays open, silent, until
                # the client gives up (or the idle time-out); later requests
                # on it are read and logged.
                self.fault("silent-after", request)
                self.silenced = True
                return True
        if self.faults.get("stall", request) is not None:
            self.fault("stall", request)
            return True
        delay = self.faults.number("delay", request)
        if delay:
            self.fault("delay", request)
            time.sleep(delay / 1000.0)
        truncate = self.faults.number("truncate", request)
        if truncate is not None:
            self.fault("truncate", request)
            self.send(data[:truncate])
            return False
        split = self.faults.number("split", request)
        if split is not None:
            self.fault("split", request)
            half = len(data) // 2
            self.send(data[:half])
            time.sleep(split / 1000.0)
            self.send(data[half:])
            return True
        self.send(data)
        return True

    def lost_at(self, request):
        """True, with the fault logged, when the test has lost the server
        ("lose"): the request just read is dropped with the connection."""
        if not SERVER_REQUESTS.lost or SERVER_REQUESTS.healed:
            return False
        self.fault("lost", request)
        return True

    def fault(self, name, request):
        self.log.write(event="fault", name=name, request=request)

    def linger(self):
        """Waits (up to the idle time-out) for the peer to give up, so that it
        sees our bytes before the close and cannot pass a test by waiting."""
        try:
            while self.sock.recv(65536):
                pass
        except OSError:
            pass
