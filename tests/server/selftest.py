#!/usr/bin/env python3
"""Self-test of the loopback test server: a plain Python client drives it
through the negotiation, the framing and every misbehaviour.

usage: selftest.py [--part K/N]
"""

import base64
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# How long a wait for the server (a log entry, an answer, its end) may last
# before the server is called wedged: only a hang comes near it, so it has
# room for a machine many times slower than a quiet one.
WAIT = 60
sys.path.insert(0, HERE)

import nativefixture  # noqa: E402
import qddapengine  # noqa: E402
import sharedstore  # noqa: E402
from rpcstream import Decoder, Encoder, Mode, ProtocolError, frame, split_request  # noqa: E402


class Server:
    """The server run as the C++ tests run it: a protocol and its options."""

    def __init__(self, *options, protocol="rpc"):
        fd, self.log_path = tempfile.mkstemp(prefix="qdserver-", suffix=".log")
        os.close(fd)
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "testserver.py"), "--lifetime", "30",
             "--log", self.log_path, protocol] + list(options),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.port = int(self.process.stdout.readline())
        self.sockets = []

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=WAIT)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sockets.append(sock)
        return sock

    def log(self, event=None, count=1):
        """The entries of this event, waiting up to WAIT seconds for count of them."""
        deadline = time.time() + WAIT
        while True:
            with open(self.log_path) as f:
                entries = [json.loads(line) for line in f if line.strip()]
            wanted = [e for e in entries if event is None or e["event"] == event]
            if len(wanted) >= count or time.time() > deadline:
                return wanted
            time.sleep(0.02)

    def stop(self):
        for sock in self.sockets:
            sock.close()
        self.process.stdin.close()
        self.process.wait(timeout=WAIT)
        self.process.stdout.close()
        os.unlink(self.log_path)


def recv_exactly(sock, count):
    data = b""
    while len(data) < count:
        piece = sock.recv(count - len(data))
        if not piece:
            break
        data += piece
    return data


def recv_until_close(sock):
    data = b""
    while True:
        piece = sock.recv(65536)
        if not piece:
            return data
        data += piece


def read_reply(sock, mode):
    buffer = b""
    while True:
        request, rest = split_request(mode, buffer)
        if request is not None:
            return request, rest
        piece = sock.recv(65536)
        if not piece:
            raise EOFError("closed with %d bytes pending" % len(buffer))
        buffer += piece


class ServerCase(unittest.TestCase):
    options = ()

    def setUp(self):
        self.server = Server(*self.options)

    def tearDown(self):
        self.server.stop()


class NegotiationTest(unittest.TestCase):
    CASES = [
        # server options, client mode letter, client order letter, expected mode text
        ((), b"T", b"l", "binary-l"),
        ((), b"F", None, "text"),
        (("--mode", "F"), b"T", None, "text"),
        (("--mode", "F"), b"F", None, "text"),
        (("--order", "B"), b"T", b"l", "binary-B-swapped"),
        (("--order", "B"), b"T", b"B", "binary-B"),
        ((), b"T", b"B", "binary-l-swapped"),
    ]

    def test_combinations(self):
        for options, mode, order, expected in self.CASES:
            with self.subTest(options=options, mode=mode, order=order):
                server = Server(*options)
                try:
                    sock = server.connect()
                    sock.sendall(mode)
                    server_mode = recv_exactly(sock, 1)
                    self.assertEqual(server_mode, (dict(zip(options[::2], options[1::2]))
                                                   .get("--mode", "T")).encode())
                    if order is not None:
                        sock.sendall(order)
                        server_order = recv_exactly(sock, 1)
                        self.assertIn(server_order, (b"l", b"B"))
                    sock.close()
                    self.assertEqual(server.log("negotiated")[0]["mode"], expected)
                finally:
                    server.stop()

    def test_bad_letters_are_refused(self):
        for mode, order in ((b"x", None), (b"T", b"?")):
            with self.subTest(mode=mode, order=order):
                server = Server()
                try:
                    sock = server.connect()
                    sock.sendall(mode)
                    recv_exactly(sock, 1)
                    if order is not None:
                        sock.sendall(order)
                        recv_exactly(sock, 1)
                    self.assertIn("bad", server.log("error")[0]["text"])
                    sock.close()
                    # The close is the barrier: nothing is negotiated before it.
                    self.assertEqual(len(server.log("closed")), 1)
                    self.assertEqual(server.log("negotiated", count=0), [])
                finally:
                    server.stop()

    def test_server_can_send_a_bad_letter(self):
        server = Server("--fault", "mode-letter=x")
        try:
            sock = server.connect()
            sock.sendall(b"T")
            self.assertEqual(recv_exactly(sock, 1), b"x")
        finally:
            server.stop()

    def test_a_silent_negotiation_sends_no_letter_until_the_close(self):
        for protocol in ("rpc", "native"):
            with self.subTest(protocol=protocol):
                server = Server("--fault", "silent-negotiation", protocol=protocol)
                try:
                    sock = server.connect()
                    sock.sendall(b"T")
                    # Silence can only be seen as a wait that ends without a byte.
                    sock.settimeout(0.5)
                    with self.assertRaises(socket.timeout):
                        sock.recv(1)
                    self.assertEqual(server.log("fault")[0]["name"], "silent-negotiation")
                    sock.close()
                    self.assertEqual(len(server.log("closed")), 1)
                    self.assertEqual(server.log("negotiated", count=0), [])
                finally:
                    server.stop()


def negotiate(sock, mode, order=b"l"):
    sock.sendall(mode)
    peer = recv_exactly(sock, 1)
    if mode == b"T" and peer == b"T":
        sock.sendall(order)
        peer_order = recv_exactly(sock, 1)
        own = "<" if order == b"l" else ">"
        return Mode(True, own, "<" if peer_order == b"l" else ">")
    return Mode(False)


SUM = 100


class TextFramingTest(ServerCase):
    options = ("--mode", "F", "--sum-type", str(SUM))

    def test_text_frame_is_byte_exact_and_echoed(self):
        sock = self.server.connect()
        mode = negotiate(sock, b"F")
        request = frame(mode, 7, 3)
        self.assertEqual(request, b"        15 7 3 ")
        sock.sendall(request)
        reply, rest = read_reply(sock, mode)
        self.assertEqual((reply.number, reply.type, reply.raw, rest), (7, 3, request, b""))
        logged = self.server.log("request")[0]
        self.assertEqual((logged["raw"], logged["index"]), (request.hex(), 1))

    def test_sum_and_long_strings(self):
        sock = self.server.connect()
        mode = negotiate(sock, b"F")
        sock.sendall(frame(mode, 1, SUM, Encoder(mode).int32(40).int32(2).bytes()))
        reply, _ = read_reply(sock, mode)
        self.assertEqual(Decoder(mode, reply.arguments).int32(), 42)
        sock.sendall(frame(mode, 2, 5, Encoder(mode).string(b"x" * 5000).bytes()))
        reply, _ = read_reply(sock, mode)
        self.assertEqual(Decoder(mode, reply.arguments).string(), b"x" * 5000)


class BinaryFramingTest(unittest.TestCase):
    def test_both_byte_orders_both_ways(self):
        for server_order in ("l", "B"):
            for client_order in (b"l", b"B"):
                with self.subTest(server=server_order, client=client_order):
                    server = Server("--order", server_order, "--sum-type", str(SUM))
                    try:
                        sock = server.connect()
                        mode = negotiate(sock, b"T", client_order)
                        request = frame(mode, 7, SUM,
                                        Encoder(mode).int32(-5).int32(70000).bytes())
                        sock.sendall(request)
                        reply, _ = read_reply(sock, mode)
                        self.assertEqual(reply.number, 7)
                        self.assertEqual(Decoder(mode, reply.arguments).int32(), 69995)
                        logged = server.log("request")[0]
                        self.assertEqual((logged["number"], logged["type"]), (7, SUM))
                    finally:
                        server.stop()

    def test_binary_frame_bytes(self):
        mode = Mode(True, "<", "<")
        self.assertEqual(frame(mode, 7, 3), bytes.fromhex("0c000000" "07000000" "03000000"))


class FaultTest(unittest.TestCase):
    """Every fault, in text mode, on a request of type 3 numbered 9."""

    def exchange(self, *faults, arguments=b""):
        options = ["--mode", "F"]
        for fault in faults:
            options += ["--fault", fault]
        self.server = Server(*options)
        self.addCleanup(self.server.stop)
        sock = self.server.connect()
        mode = negotiate(sock, b"F")
        sock.sendall(frame(mode, 9, 3, arguments))
        return sock, mode

    def test_truncate_sends_that_many_bytes_then_closes(self):
        for count in (0, 1, 14):
            with self.subTest(count=count):
                sock, mode = self.exchange("truncate=%d" % count, arguments=b"abcdef\0")
                self.assertEqual(recv_until_close(sock),
                                 frame(mode, 9, 3, b"abcdef\0")[:count])

    def test_length_fields_out_of_range(self):
        for value in (0x7FFFFFF0, 0, 3):
            with self.subTest(value=value):
                sock, mode = self.exchange("length=%d" % value)
                head = recv_exactly(sock, 11)
                self.assertEqual(int(head), value)
                with self.assertRaises(ProtocolError):
                    split_request(mode, head + b"garbage")
                # The server waits for the peer to close first.
                self.assertEqual(recv_exactly(sock, 7), b"garbage")
                sock.close()
                self.assertEqual(self.server.log("fault")[0]["name"], "length")

    def test_two_replies_arrive_in_one_send(self):
        sock, mode = self.exchange("two-replies")
        data = b""
        while True:
            first, rest = split_request(mode, data)
            second, rest = split_request(mode, rest) if first else (None, rest)
            if second:
                break
            data += sock.recv(65536)
        self.assertEqual((first.number, second.number, rest), (9, 10, b""))

    def test_delay_and_split(self):
        started = time.time()
        sock, mode = self.exchange("delay=300", "split=200@2")
        reply, _ = read_reply(sock, mode)
        self.assertGreaterEqual(time.time() - started, 0.29)
        self.assertEqual(reply.number, 9)
        sock.sendall(frame(mode, 11, 4, b"xyz\0"))
        reply, _ = read_reply(sock, mode)
        self.assertEqual((reply.number, reply.arguments), (11, b"xyz\0"))
        names = [(e["name"], e["request"]) for e in self.server.log("fault", 3)]
        self.assertEqual(names, [("delay", 1), ("delay", 2), ("split", 2)])

    def test_no_nul(self):
        sock, mode = self.exchange("no-nul")
        reply, _ = read_reply(sock, mode)
        self.assertEqual(reply.arguments, b"abc")
        with self.assertRaises(ProtocolError):
            Decoder(mode, reply.arguments).string()

    def test_close_after_answers_that_many(self):
        sock, mode = self.exchange("close-after=2")
        for number in (9, 10):
            reply, _ = read_reply(sock, mode)
            self.assertEqual(reply.number, number)
            sock.sendall(frame(mode, number + 1, 3))
        self.assertEqual(recv_until_close(sock), b"")
        self.assertEqual(self.server.log("fault")[0]["request"], 3)

    def connected(self):
        sock = self.server.connect()
        return sock, negotiate(sock, b"F")

    def test_gone_after_counts_over_the_whole_server_until_healed(self):
        first, mode = self.exchange("gone-after=2")
        self.assertEqual(read_reply(first, mode)[0].number, 9)
        second, _ = self.connected()
        second.sendall(frame(mode, 9, 3))
        self.assertEqual(read_reply(second, mode)[0].number, 9)
        second.sendall(frame(mode, 10, 3))
        self.assertEqual(recv_until_close(second), b"")
        # Gone: the first connection's next request and a new connection
        # are closed too.
        first.sendall(frame(mode, 10, 3))
        self.assertEqual(recv_until_close(first), b"")
        later = self.server.connect()
        self.assertEqual(recv_until_close(later), b"")
        faults = [(e["name"], e["request"]) for e in self.server.log("fault", 3)]
        self.assertEqual(faults, [("gone-after", 2), ("gone-after", 2), ("gone-after", 0)])
        self.server.process.stdin.write(b"heal\n")
        self.server.process.stdin.flush()
        self.assertEqual(len(self.server.log("healed")), 1)
        healed, _ = self.connected()
        healed.sendall(frame(mode, 9, 3))
        self.assertEqual(read_reply(healed, mode)[0].number, 9)

    def test_lose_on_standard_input_loses_the_server_until_healed(self):
        first, mode = self.exchange()
        self.assertEqual(read_reply(first, mode)[0].number, 9)
        for line, event in ((b"lose\n", "lost"), (b"heal\n", "healed"), (b"lose\n", "lost")):
            self.server.process.stdin.write(line)
            self.server.process.stdin.flush()
            self.server.log(event)
        count = len(self.server.log("lost", 2))
        self.assertEqual(count, 2)
        first.sendall(frame(mode, 10, 3))
        self.assertEqual(recv_until_close(first), b"")
        self.assertEqual(recv_until_close(self.server.connect()), b"")
        faults = [(e["name"], e["request"]) for e in self.server.log("fault", 2)]
        self.assertEqual(faults, [("lost", 2), ("gone-after", 0)])
        self.server.process.stdin.write(b"heal\n")
        self.server.process.stdin.flush()
        self.assertEqual(len(self.server.log("healed", 2)), 2)
        healed, _ = self.connected()
        healed.sendall(frame(mode, 9, 3))
        self.assertEqual(read_reply(healed, mode)[0].number, 9)

    def test_silent_after_answers_nothing_more_and_keeps_the_connection(self):
        first, mode = self.exchange("silent-after=1")
        self.assertEqual(read_reply(first, mode)[0].number, 9)
        second, _ = self.connected()
        second.sendall(frame(mode, 9, 3))
        self.assertEqual(self.server.log("fault")[0]["name"], "silent-after")
        # The server holds the connection open until the client gives up.
        self.assertEqual([e["conn"] for e in self.server.log("closed", 0)], [])
        second.close()
        self.assertEqual([e["conn"] for e in self.server.log("closed")], [2])

    def test_fault_on_one_request_only(self):
        sock, mode = self.exchange("truncate=5@2")
        reply, _ = read_reply(sock, mode)
        self.assertEqual(reply.number, 9)
        sock.sendall(frame(mode, 10, 3))
        self.assertEqual(recv_until_close(sock), frame(mode, 10, 3)[:5])

    def test_hold_stops_at_the_counted_entry_until_told(self):
        self.server = Server("--mode", "F", "--hold", 'request:2:"type": 4')
        self.addCleanup(self.server.stop)
        sock = self.server.connect()
        mode = negotiate(sock, b"F")
        # Entries without the text are not counted; the first one with it
        # goes by.
        for number, msg_type in ((9, 3), (10, 4), (11, 3)):
            sock.sendall(frame(mode, number, msg_type))
            reply, _ = read_reply(sock, mode)
            self.assertEqual(reply.number, number)
        sock.sendall(frame(mode, 12, 4))
        held = self.server.log("held")
        self.assertEqual(held, [{"event": "held", "of": "request", "count": 2}])
        # The entry that reached the count comes just before the hold's own.
        entries = self.server.log()
        self.assertEqual(entries[entries.index(held[0]) - 1]["number"], 12)
        # Another connection is answered meanwhile, and by then the held
        # request still has no answer.
        other = self.server.connect()
        other_mode = negotiate(other, b"F")
        other.sendall(frame(other_mode, 13, 3))
        self.assertEqual(read_reply(other, other_mode)[0].number, 13)
        sock.setblocking(False)
        with self.assertRaises(BlockingIOError):
            sock.recv(1)
        sock.setblocking(True)
        self.server.process.stdin.write(b"go\n")
        self.server.process.stdin.flush()
        reply, _ = read_reply(sock, mode)
        self.assertEqual(reply.number, 12)
        self.assertEqual(len(self.server.log("held")), 1)

    def test_stall_answers_nothing_until_the_peer_closes(self):
        sock, mode = self.exchange("stall")
        sock.sendall(frame(mode, 10, 3))
        # Both were read and stalled; once this side stops sending, the
        # server closes, and everything it sent is nothing.
        self.assertEqual(len(self.server.log("fault", 2)), 2)
        sock.shutdown(socket.SHUT_WR)
        self.assertEqual(recv_until_close(sock), b"")

    def test_close_on_accept(self):
        self.server = Server("--fault", "close-on-accept")
        self.addCleanup(self.server.stop)
        self.assertEqual(recv_until_close(self.server.connect()), b"")

    def test_bad_frame_from_client_ends_connection(self):
        self.server = Server("--mode", "F")
        self.addCleanup(self.server.stop)
        sock = self.server.connect()
        negotiate(sock, b"F")
        sock.sendall(b"         0 ")
        self.assertEqual(recv_until_close(sock), b"")
        self.assertIn("bad request length", self.server.log("error")[0]["text"])


def qdtp_body(objects=b"QD_API_QDTP_TYPE=String\nabc\n\n", action="QD_API_QDTP_OBJECT",
              version=8):
    return (b"Version=%d\nAction=%s\nContentLength=%d\n\n" % (version, action.encode(),
                                                              len(objects))) + objects


def post(body, uri="/cgi-bin/QD_API_QDTP", version="1.0", fields=()):
    head = "POST %s HTTP/%s\r\n" % (uri, version)
    head += "".join("%s: %s\r\n" % field for field in fields)
    head += "Content-length: %d\r\n\r\n" % len(body)
    return head.encode("latin-1") + body


class AnswerReader:
    """Answers from one socket; bytes past an answer stay for the next read."""

    def __init__(self, sock):
        self.sock = sock
        self.data = b""

    def more(self):
        piece = self.sock.recv(65536)
        self.data += piece
        return bool(piece)

    def answer(self):
        """Status line, fields (lower-case names) and body of one answer: the
        body is Content-Length bytes, or everything up to the close without one."""
        while b"\r\n\r\n" not in self.data:
            if not self.more():
                raise EOFError("closed in the head: %r" % self.data)
        head, _, self.data = self.data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        fields = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            fields[name.strip().lower()] = value.strip()
        if "content-length" not in fields:
            return lines[0], fields, self.rest()
        length = int(fields["content-length"])
        while len(self.data) < length:
            if not self.more():
                raise EOFError("closed in the body")
        body, self.data = self.data[:length], self.data[length:]
        return lines[0], fields, body

    def rest(self):
        """Everything up to the close."""
        while self.more():
            pass
        rest, self.data = self.data, b""
        return rest


class QdtpTest(unittest.TestCase):
    def server(self, *options):
        server = Server(*options, protocol="qdtp")
        self.addCleanup(server.stop)
        return server

    def ask(self, server, request, reader=None):
        reader = reader or AnswerReader(server.connect())
        reader.sock.sendall(request)
        return reader.answer()

    def test_request_forms_are_echoed(self):
        server = self.server()
        body = qdtp_body()
        forms = [
            ("/cgi-bin/QD_API_QDTP", "1.0", ()),
            ("http://qd.example/cgi-bin/QD_API_QDTP", "1.0", ()),
            ("http://qd.example:8080/cgi-bin/QD_API_QDTP", "1.1",
             (("Host", "qd.example:8080"), ("Connection", "close"))),
        ]
        for uri, version, fields in forms:
            with self.subTest(uri=uri):
                status, headers, answer = self.ask(server, post(body, uri, version, fields))
                self.assertEqual(status, "HTTP/1.0 200 OK")
                self.assertEqual(headers["connection"], "close")
                self.assertEqual(answer, b"Version=8\nAction=QD_API_QDTP_OBJECT\n"
                                         b"ContentLength=29\n\nQD_API_QDTP_TYPE=String\nabc\n\n")
        logged = server.log("request", 3)
        self.assertEqual([e["uri"] for e in logged], [f[0] for f in forms])
        self.assertEqual([e["host"] for e in logged], [None, None, "qd.example:8080"])
        self.assertEqual(logged[0]["body"], body.hex())
        self.assertEqual(logged[0]["action"], "QD_API_QDTP_OBJECT")

    def test_a_request_held_as_it_arrived_is_dropped_unserved_once_lost(self):
        server = self.server("--hold", "arrived:2")
        reader = AnswerReader(server.connect())
        request = post(qdtp_body(), fields=(("Connection", "keep-alive"),))
        self.assertEqual(self.ask(server, request, reader)[0], "HTTP/1.0 200 OK")
        reader.sock.sendall(request)
        self.assertEqual(server.log("held"), [{"event": "held", "of": "arrived", "count": 2}])
        self.assertEqual(len(server.log("request")), 1)
        server.process.stdin.write(b"lose\ngo\n")
        server.process.stdin.flush()
        self.assertEqual(recv_until_close(reader.sock), b"")
        self.assertEqual([(e["name"], e["request"]) for e in server.log("fault")], [("lost", 2)])
        self.assertEqual(len(server.log("request")), 1)
        self.assertEqual([e["index"] for e in server.log("arrived", 2)], [1, 2])

    def test_keep_alive_when_asked(self):
        server = self.server("--keep-alive-token", "kEeP-aLiVe")
        reader = AnswerReader(server.connect())
        request = post(qdtp_body(), fields=(("Connection", "keep-alive"),))
        # Two requests in one send: each body is exactly its Content-length.
        reader.sock.sendall(request + request)
        for _ in range(2):
            status, headers, body = reader.answer()
            self.assertEqual(headers["connection"], "kEeP-aLiVe")
            self.assertTrue(body.endswith(b"abc\n\n"))
        http11 = post(qdtp_body(), version="1.1")
        self.assertEqual(self.ask(server, http11, reader)[1]["connection"], "kEeP-aLiVe")
        self.assertEqual(len(server.log("answer", 3)), 3)
        self.assertEqual(len(server.log("accepted")), 1)

    def test_credentials_paths_methods_and_lengths(self):
        server = self.server("--user", "alice:secret")
        good = base64.b64encode(b"alice:secret").decode()
        bad = base64.b64encode(b"alice:guess").decode()
        cases = [
            (post(b"", fields=(("Authorization", "Basic " + good),)), 200, b""),
            (post(b"", fields=(("Authorization", "Basic " + bad),)), 401, b"unauthorized\n"),
            (post(b"", fields=(("Authorization", "Digest x"),)), 401, b"unauthorized\n"),
            (post(b""), 200, b""),
            (post(b"", uri="/cgi-bin/other"), 404, b"not found\n"),
            (b"GET /cgi-bin/QD_API_QDTP HTTP/1.0\r\n\r\n", 405, b"method not allowed\n"),
            (b"POST /cgi-bin/QD_API_QDTP HTTP/1.0\r\n\r\n", 411, b"length required\n"),
        ]
        for request, status, body in cases:
            with self.subTest(request=request[:40], status=status):
                line, headers, answer = self.ask(server, request)
                self.assertEqual(int(line.split(" ")[1]), status)
                self.assertEqual(answer, body)
                if status == 401:
                    self.assertEqual(headers["www-authenticate"], 'Basic realm="QDTP"')
        users = [e["user"] for e in server.log("request", len(cases))]
        self.assertEqual(users[:4], ["alice", None, None, ""])

    def test_reasons_versions_and_line_ends(self):
        server = self.server("--reason", "5", "--server-version", "5", "--crlf")
        _, _, answer = self.ask(server, post(qdtp_body(b"", "QD_API_QDTP_VERSIONNEGOTIATION")))
        self.assertTrue(answer.startswith(b"Version=5\r\nAction=QD_API_QDTP_VERSIONNEGOTIATION\r\n"))
        self.assertIn(b"ReasonCount=1\r\n\r\nQD_API_QDTP_TYPE=Error\r\nCount=1\r\n\r\n"
                      b"QD_API_QDTP_TYPE=Reason\r\nQD_Reason_source=10002\r\n", answer)
        self.assertIn(b"QD_Reason_code=5\r\n", answer)
        _, _, answer = self.ask(server, post(qdtp_body(version=3)))
        self.assertTrue(answer.startswith(b"Version=3\r\n"))

    def test_faults(self):
        request = post(qdtp_body())
        cases = [
            ("status=404", lambda s, h, b: (s, b) == ("HTTP/1.0 404 Not Found",
                                                      b"status on request\n")),
            ("body=hello", lambda s, h, b: b == b"hello"),
            ("no-length", lambda s, h, b: "content-length" not in h and b.endswith(b"abc\n\n")),
            ("wrong-version=3", lambda s, h, b: b.startswith(b"Version=3\n")),
        ]
        for fault, check in cases:
            with self.subTest(fault=fault):
                server = self.server("--fault", fault)
                self.assertTrue(check(*self.ask(server, request)))
        for fault, expected in (("close-mid-head", b"HTTP/1.0 200 OK\r\nServer: q"),
                                ("bad-status-line", b"HTTP/1.0 2x0 OK\r\n")):
            with self.subTest(fault=fault):
                sock = self.server("--fault", fault).connect()
                sock.sendall(request)
                self.assertTrue(recv_until_close(sock).startswith(expected))

    def test_close_mid_body_and_keep_alive_faults(self):
        server = self.server("--fault", "close-mid-body")
        sock = server.connect()
        sock.sendall(post(qdtp_body()))
        data = recv_until_close(sock)
        head, _, body = data.partition(b"\r\n\r\n")
        self.assertIn(b"Content-Length: 83", head)
        self.assertEqual(len(body), 41)

        keep = post(qdtp_body(), fields=(("Connection", "Keep-Alive"),))
        server = self.server("--fault", "no-keep-alive")
        self.assertEqual(self.ask(server, keep)[1]["connection"], "close")

        server = self.server("--fault", "drop-after-answer", "--fault", "extra-byte=0@1")
        reader = AnswerReader(server.connect())
        status, headers, body = self.ask(server, keep, reader)
        self.assertEqual(headers["connection"], "Keep-Alive")
        self.assertEqual(reader.rest(), b"!")
        self.assertEqual(len(server.log("extra-byte")), 1)

    def test_body_faults_break_the_kth_reply_over_the_whole_server(self):
        # Each request on a connection of its own: the third reply is the
        # broken one, after 10 of its 83 body bytes.
        request = post(qdtp_body())
        for fault in ("cut-body", "reset-body", "stall-body"):
            with self.subTest(fault=fault):
                server = self.server("--fault", fault + "=3:10")
                for _ in range(2):
                    self.assertTrue(self.ask(server, request)[2].endswith(b"abc\n\n"))
                sock = server.connect()
                sock.sendall(request)
                # Silence can only be seen as a wait that ends without a byte.
                sock.settimeout(0.5)
                data = b""
                try:
                    while len(data) < 200:
                        piece = sock.recv(65536)
                        if not piece:
                            break
                        data += piece
                    ended = "closed"
                except ConnectionResetError:
                    ended = "reset"
                except socket.timeout:
                    ended = "silent"
                head, _, body = data.partition(b"\r\n\r\n")
                self.assertIn(b"Content-Length: 83", head)
                self.assertEqual(body, b"Version=8\n")
                self.assertEqual(ended, {"cut-body": "closed", "reset-body": "reset",
                                         "stall-body": "silent"}[fault])
                sock.close()
                self.assertEqual(server.log("fault")[0]["name"], fault)
                self.assertEqual(len(server.log("closed", 3)), 3)
                if fault == "stall-body":
                    # The client gave up after its half second of silence.
                    self.assertGreaterEqual(server.log("stalled")[0]["seconds"], 0.45)

    def test_head_faults_stall_or_trickle_the_kth_reply(self):
        request = post(qdtp_body())
        server = self.server("--fault", "stall-head=2:1")
        self.assertTrue(self.ask(server, request)[2].endswith(b"abc\n\n"))
        sock = server.connect()
        sock.sendall(request)
        sock.settimeout(0.5)
        self.assertEqual(sock.recv(65536), b"H")
        with self.assertRaises(socket.timeout):
            sock.recv(65536)
        sock.close()
        self.assertEqual(server.log("fault")[0]["name"], "stall-head")

        # A byte every 10 ms: the head comes in many pieces, the answer whole.
        server = self.server("--fault", "trickle-head=1:10")
        sock = server.connect()
        sock.sendall(request)
        pieces = []
        while True:
            piece = sock.recv(65536)
            if not piece:
                break
            pieces.append(piece)
        data = b"".join(pieces)
        head, _, body = data.partition(b"\r\n\r\n")
        self.assertTrue(data.startswith(b"HTTP/1.0 200 OK\r\n"))
        self.assertTrue(body.endswith(b"abc\n\n"))
        self.assertGreater(len(pieces), len(head) // 2)
        sock.close()

    def test_head_faults_cut_or_reset_the_kth_reply(self):
        request = post(qdtp_body())
        for fault in ("cut-head", "reset-head"):
            server = self.server("--fault", fault + "=2:5")
            self.assertTrue(self.ask(server, request)[2].endswith(b"abc\n\n"))
            sock = server.connect()
            sock.sendall(request)
            sock.settimeout(WAIT)
            got = b""
            try:
                while True:
                    piece = sock.recv(65536)
                    if not piece:
                        break
                    got += piece
                ended = "close"
            except ConnectionResetError:
                ended = "reset"
            sock.close()
            self.assertEqual(got, b"HTTP/")
            self.assertEqual(ended, fault.split("-")[0].replace("cut", "close"))
            self.assertEqual(server.log("fault")[0]["name"], fault)

    def test_phrase_sets_the_status_lines_reason_phrase(self):
        server = self.server("--fault", "status=502", "--fault", "phrase=01 1b5b33316d ff")
        sock = server.connect()
        sock.sendall(post(qdtp_body()))
        line = recv_until_close(sock).split(b"\r\n")[0]
        self.assertEqual(line, b"HTTP/1.0 502 \x01\x1b[31m\xff")


class QdtpStoreTest(unittest.TestCase):
    """The object store of --store, driven with plain version-3 messages."""

    def send(self, server, action, objects, extra=b""):
        reader = AnswerReader(server.connect())
        body = qdtp_body(objects, "QD_API_QDTP_" + action, 3)
        reader.sock.sendall(post(body + extra))
        return reader.answer()[2].decode("latin-1")

    def test_insert_list_read_and_errors(self):
        server = Server("--store", protocol="qdtp")
        self.addCleanup(server.stop)
        obj = lambda lines: ("QD_API_QDTP_TYPE=Object\n%s\n" % lines).encode()
        text = lambda value: ("QD_API_QDTP_TYPE=String\n%s\n\n" % value).encode()
        none = b"QD_API_QDTP_TYPE=StringArray\n\n"
        answer = self.send(server, "INSERT", obj("Name=doc\n") + obj("Parent=0x00000001\n") +
                           none, b"bytes")
        self.assertTrue(answer.startswith("Version=3\nAction=QD_API_QDTP_INSERT\n"))
        self.assertIn("ObjectID=0x00000002\n", answer)
        answer = self.send(server, "CHILDREN", text("0x00000001") + none + text("") + obj(""))
        self.assertIn("QD_API_QDTP_TYPE=ObjectArray\nCount=1\nSortOrder=Name\n\n", answer)
        self.assertTrue(self.send(server, "CONTENT", text("0x00000002") + obj("")).endswith(
            "\n\nbytes"))
        answer = self.send(server, "OBJECT", text("0x00000099") + text("") + none)
        self.assertIn("ReasonCount=1\n", answer)
        self.assertIn("QD_Reason_code=2\n", answer)
        self.assertNotIn("QD_API_QDTP_TYPE=Object\n", answer)

    def test_faults_of_the_store(self):
        for fault, expected in (("wrong-type", "QD_API_QDTP_TYPE=String\nDocumentType=collection"),
                                ("reason-count=3", "ReasonCount=3\n"),
                                ("wrong-version=5", "Version=5\n")):
            server = Server("--store", "--fault", fault, protocol="qdtp")
            self.addCleanup(server.stop)
            none = b"QD_API_QDTP_TYPE=StringArray\n\n"
            answer = self.send(server, "OBJECT", b"QD_API_QDTP_TYPE=String\n0x00000001\n\n" +
                               b"QD_API_QDTP_TYPE=String\n\n" + none)
            self.assertIn(expected, answer, fault)


class QdtpStoreVersionsTest(unittest.TestCase):
    """The store's answers depend on the version a message announces."""

    def send(self, server, version, action, objects, extra=b""):
        reader = AnswerReader(server.connect())
        body = qdtp_body(objects, "QD_API_QDTP_" + action, version)
        reader.sock.sendall(post(body + extra))
        return reader.answer()[2].decode("latin-1")

    def test_fields_and_actions_by_version(self):
        server = Server("--store", "--server-version", "7", protocol="qdtp")
        self.addCleanup(server.stop)
        text = lambda value: ("QD_API_QDTP_TYPE=String\n%s\n" % (value + "\n" if value else "")
                              ).encode()
        number = lambda value: b"QD_API_QDTP_TYPE=Integer\n%d\n\n" % value
        none = b"QD_API_QDTP_TYPE=StringArray\n\n"
        find = none + text("Name=*") + text("") + text("") + none + none
        # Version 3 has no paging; the same objects at version 6 lack it.
        self.assertIn("Count=1\n", self.send(server, 3, "FIND", find))
        self.assertIn("QD_Reason_code=6\n", self.send(server, 6, "FIND", find))
        answer = self.send(server, 6, "FIND", find + number(0) + number(0) + number(0))
        self.assertTrue(answer.endswith("QD_API_QDTP_TYPE=Integer\n1\n\n"
                                        "QD_API_QDTP_TYPE=Integer\n0\n\n"
                                        "QD_API_QDTP_TYPE=Integer\n1\n\n"), answer)
        # An action newer than the message, or than the server, is refused.
        self.assertIn("QD_Reason_code=7\n", self.send(server, 6, "SAVECONFIGURATION", b""))
        self.assertIn("QD_Reason_code=7\n", self.send(server, 8, "SERVER_LIST", none))
        answer = self.send(server, 6, "STARTPROGRESS", b"")
        self.assertTrue(answer.endswith("QD_API_QDTP_TYPE=String\nprogress-1\n\n"), answer)
        # Version 7's progress message travels both ways.
        reason = ("QD_API_QDTP_TYPE=Reason\nQD_Reason_source=1\nQD_Reason_code=2\n"
                  "QD_Reason_quote=half\n\n").encode()
        message = b"QD_API_QDTP_TYPE=Error\nCount=1\n\n" + reason
        empty = b"QD_API_QDTP_TYPE=Error\nCount=0\n\n"
        answer = self.send(server, 7, "SETPROGRESS", text("progress-1") +
                           b"QD_API_QDTP_TYPE=Object\nPercent=9\n\n" + message + empty)
        self.assertNotIn("ReasonCount", answer)
        answer = self.send(server, 7, "GETPROGRESS", text("progress-1"))
        self.assertTrue(answer.endswith("Percent=9\n\n" + message.decode()), answer)
        # A directory-access message goes to the directory engine whole.
        body = "QD_DAP_TYPE=String\nbob\n\nQD_DAP_TYPE=StringArray\n\nQD_DAP_TYPE=Object\n\n"
        request = ("POST QD_DAP_GETUSER HTTP/1.0\r\nContent-length: %d\r\n"
                   "QDDAP-Version: 1\r\n\r\n%s" % (len(body), body)).encode()
        answer = self.send(server, 6, "QDDAP", b"", request)
        self.assertIn("\n\nHTTP/1.0 200 Ok\r\nQDDAP-Version: 1\r\n\r\n", answer)
        self.assertIn("uid=bob\n", answer)


class IdleTimeoutTest(unittest.TestCase):
    def test_silent_connection_is_closed(self):
        server = Server("--idle-timeout", "0.3")
        self.addCleanup(server.stop)
        sock = server.connect()
        started = time.time()
        self.assertEqual(recv_until_close(sock), b"T")
        self.assertGreaterEqual(time.time() - started, 0.25)
        self.assertEqual(server.log("idle")[0]["seconds"], 0.3)


    def test_silent_connection_stays_while_another_one_moves(self):
        # A client's native connection waits while its document goes through
        # another connection: the idle limit counts from the last byte the
        # server moved on any of them.
        server = Server("--idle-timeout", "2")
        self.addCleanup(server.stop)
        waiting = server.connect()
        busy = server.connect()
        request = frame(negotiate(busy, b"T"), 1, 1, bytes(10000))
        started = time.time()
        at = 0
        while time.time() - started < 3:
            busy.sendall(request[at:at + 10])  # one request, a piece at a time
            at += 10
            time.sleep(0.05)
        self.assertEqual(server.log("idle", 0), [])
        busy.close()
        self.assertEqual(recv_until_close(waiting), b"T")
        self.assertEqual([e["conn"] for e in server.log("idle")], [1])


class CommandLineTest(unittest.TestCase):
    def run_server(self, *arguments):
        # The usage texts compared are the untranslated ones.
        return subprocess.run([sys.executable, os.path.join(HERE, "testserver.py")]
                              + list(arguments), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=WAIT,
                              env=dict(os.environ, LC_ALL="C", LANGUAGE=""))

    def test_refused(self):
        cases = [
            ((), "PROTOCOL"),
            (("nosuch",), "invalid choice"),
            (("rpc", "--fault", "explode"), "unknown fault 'explode'"),
            (("rpc", "--fault", "truncate=1@0"), "must be 1 or more"),
            (("rpc", "--fault", "truncate=1@x"), "is not a number"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                result = self.run_server(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")


class NativeProtocolTest(unittest.TestCase):
    """The native module: READY, IDENTIFY, COMMAND, navigation and its faults."""

    def start(self, *options):
        server = Server(*options, protocol="native")
        self.addCleanup(server.stop)
        sock = server.connect()
        mode = negotiate(sock, b"T")
        return server, sock, mode

    def request(self, sock, mode, number, msg_type, body=b""):
        sock.sendall(frame(mode, number, msg_type, body))
        reply, rest = read_reply(sock, mode)
        self.assertEqual(rest, b"")
        return reply

    def ready(self, sock, mode, word=752):
        return self.request(sock, mode, word, 25)

    def test_ready_word_code_and_message(self):
        cases = [
            (("--version", "740", "--compress"), 740 | (1 << 30), b"\0\0\0\0"),
            (("--version", "713", "--ready-message", "ServerString$x"), 713,
             b"\0\0\0\0ServerString$x\0"),
            (("--version", "752", "--ready-error", "40"), 752, b"\x28\0\0\0"),
            (("--version", "704", "--ready-message", "hello"), 704, b"hello\0"),
            (("--version", "704",), 704, b""),
        ]
        for options, word, body in cases:
            with self.subTest(options=options):
                server, sock, mode = self.start(*options)
                reply = self.ready(sock, mode, 752 | (1 << 30))
                self.assertEqual((reply.number, reply.type, reply.arguments), (word, 25, body))
                logged = server.log("ready")[0]
                self.assertEqual((logged["client_version"], logged["compress"]), (752, True))

    def test_version_list_gives_each_connection_the_next(self):
        server, sock, mode = self.start("--version", "704,0x2f0")
        words = [self.ready(sock, mode).number]
        for _ in range(2):
            other = server.connect()
            words.append(self.ready(other, negotiate(other, b"T"), 752).number)
        self.assertEqual(words, [704, 752, 704])

    def test_identify_plain_trusted_and_refused(self):
        server, sock, mode = self.start("--user", "ann:pw", "--trusted-secret", "S")
        self.ready(sock, mode)
        enc = Encoder(mode)
        reply = self.request(sock, mode, 1, 24,
                             enc.uint32(1).string("ann@1.2.3.4").string("pw").string("v").bytes())
        self.assertEqual(Decoder(mode, reply.arguments).string(), b"0x00010001 ann")
        credential = "AuthType=setuid\nUName=bob\nValue=S\n"
        reply = self.request(sock, mode, 2, 24,
                             Encoder(mode).uint32(0).string("").string(credential).bytes())
        self.assertEqual(Decoder(mode, reply.arguments).string(), b"0x00010002 bob(setuid)")
        reply = self.request(sock, mode, 3, 24,
                             Encoder(mode).uint32(1).string("ann").string("no").bytes())
        self.assertEqual(Decoder(mode, reply.arguments).string(), b"0x00000000 anonymous")
        accepted = [e["accepted"] for e in server.log("identify", 3)]
        self.assertEqual(accepted, [True, True, False])

    def test_commands_and_navigation_by_version(self):
        for version, coded in ((752, True), (704, False)):
            with self.subTest(version=version):
                server, sock, mode = self.start("--version", str(version))
                self.ready(sock, mode)
                reply = self.request(sock, mode, 5, 26,
                                     Encoder(mode).uint32(1).string("dcstat").bytes())
                self.assertIn(b"PassivePort=4712", Decoder(mode, reply.arguments).string())
                sock.sendall(frame(mode, 6, 26, Encoder(mode).uint32(0).string("x").bytes()))
                reply = self.request(sock, mode, 7, 44, Encoder(mode).uint32(0x100).bytes())
                self.assertEqual(reply.number, 7)  # nothing came for request 6
                decoder = Decoder(mode, reply.arguments)
                if coded:
                    self.assertEqual(decoder.int32(), 0)
                self.assertEqual([decoder.int32()] + [decoder.uint32() for _ in range(3)],
                                 [3, 0x101, 0x102, 0x103])

    def test_faults(self):
        server, sock, mode = self.start("--fault", "stray@2", "--fault", "duplicate@3",
                                        "--fault", "unknown-type@4", "--fault", "error=19@5",
                                        "--fault", "no-reply@6")
        self.ready(sock, mode)
        body = Encoder(mode).uint32(0x102).bytes()
        sock.sendall(frame(mode, 2, 4, body))
        stray, rest = read_reply(sock, mode)
        self.assertEqual((stray.number, stray.type), (1002, 4))
        sock.sendall(frame(mode, 3, 4, body))
        sock.sendall(frame(mode, 4, 4, body))
        sock.sendall(frame(mode, 5, 4, body))
        sock.sendall(frame(mode, 6, 4, body))
        sock.sendall(frame(mode, 7, 4, body))
        buffer = rest
        replies = []
        while len(replies) < 6:
            request, buffer = split_request(mode, buffer)
            if request is None:
                buffer += sock.recv(65536)
                continue
            replies.append(request)
        self.assertEqual([(r.number, r.type) for r in replies],
                         [(2, 4), (3, 4), (3, 4), (4, 13), (4, 4), (5, 4)])
        self.assertEqual(Decoder(mode, replies[5].arguments).int32(), 19)
        request, buffer = split_request(mode, buffer)
        while request is None:
            buffer += sock.recv(65536)
            request, buffer = split_request(mode, buffer)
        self.assertEqual(request.number, 7)  # 6 got no reply
        self.assertEqual(Decoder(mode, request.arguments).int32(), 0)


class NativeObjectsTest(unittest.TestCase):
    """The native module's object, version and service requests."""

    start = NativeProtocolTest.start
    request = NativeProtocolTest.request
    ready = NativeProtocolTest.ready

    def test_object_record_and_its_error(self):
        server, sock, mode = self.start()
        self.ready(sock, mode)
        reply = self.request(sock, mode, 2, 7, Encoder(mode).uint32(0x101).bytes())
        decoder = Decoder(mode, reply.arguments)
        self.assertEqual(decoder.int32(), 0)
        self.assertEqual(decoder.string(),
                         b"ObjectID=0x00000101\nType=Document\nDocumentType=text\nName=a\n"
                         b"Author=alice\n")
        reply = self.request(sock, mode, 3, 7, Encoder(mode).uint32(0x999).bytes())
        self.assertEqual(reply.arguments, Encoder(mode).int32(8).bytes())

    def test_inserted_anchors_completed_as_the_server_does(self):
        server, sock, mode = self.start("--anchor-records")
        self.ready(sock, mode)

        def insert(number, kind, body):
            decoder = Decoder(mode, self.request(sock, mode, number, kind, body).arguments)
            self.assertEqual(decoder.int32(), 0)
            return decoder.uint32()

        def record(number, object_id):
            reply = self.request(sock, mode, number, 7, Encoder(mode).uint32(object_id).bytes())
            decoder = Decoder(mode, reply.arguments)
            self.assertEqual(decoder.int32(), 0)
            return decoder.string().decode("latin-1")

        link = insert(2, 32, Encoder(mode).string("Type=Anchor\nPosition=0x0 0x1\n\n")
                      .string("Doc=0x00000101\nHint=docs/b.html").bytes())
        self.assertEqual(record(3, link),
                         "ObjectID=0x%08x\nType=Anchor\nPosition=0x0 0x1\nTAnchor=Src\n"
                         "Hint=docs/b.html\nGOid=0x7f000001 0x%08x\n" % (link, link))
        name = insert(4, 15, Encoder(mode).uint32(0x101)
                      .string("Type=Anchor\nKeyword=n\nPosition=0x0 0x1\n\n").bytes())
        self.assertIn("\nTAnchor=Dest\n", record(5, name))
        # A TAnchor of the record's own is kept.
        kept = insert(6, 32, Encoder(mode).string("Type=Anchor\nTAnchor=Dest\n")
                      .string("Doc=0x00000101\n").bytes())
        self.assertEqual(record(7, kept).count("TAnchor="), 1)

    def test_a_lock_is_its_users_and_outlives_its_connection(self):
        server, sock, mode = self.start("--shared-store", "--user", "ann:pw")
        self.ready(sock, mode)
        self.request(sock, mode, 1, 24, Encoder(mode).uint32(1).string("ann").string("pw").bytes())
        # The shared store holds the root collection.
        one = Encoder(mode).uint32(0x100).bytes()

        def code_of(reply):
            return Decoder(mode, reply.arguments).int32()

        self.assertEqual(code_of(self.request(sock, mode, 2, 29, one)), 0)
        sock.close()
        # Another connection, of nobody: the lock stays, and names ann.
        other = server.connect()
        mode = negotiate(other, b"T")
        self.ready(other, mode)
        self.assertEqual(code_of(self.request(other, mode, 3, 29, one)), 19)

        def user_lock(number):
            body = Encoder(mode).uint32(2).uint32(0x100).bytes()
            decoder = Decoder(mode, self.request(other, mode, number, 79, body).arguments)
            self.assertEqual(decoder.int32(), 0)
            lines = decoder.string().decode("latin-1").splitlines()
            return [line for line in lines if line.startswith("QD_UserLock=")]

        self.assertEqual(user_lock(4), ["QD_UserLock=ann"])
        # Any connection gives it back.
        self.request(other, mode, 5, 30, one)
        self.assertEqual(user_lock(6), [])
        self.assertEqual(code_of(self.request(other, mode, 7, 47, one)), 0)
        self.assertEqual(user_lock(8), ["QD_UserLock=anonymous"])

    def counted(self, compress):
        options = ("--compress",) if compress else ()
        server, sock, mode = self.start(*options)
        self.ready(sock, mode)
        body = Encoder(mode).uint32(1).int32(3).uint32(0x101).uint32(0x999).uint32(0x103)
        reply = self.request(sock, mode, 2, 11, body.bytes())
        decoder = Decoder(mode, reply.arguments)
        self.assertEqual(decoder.int32(), 0)
        ids = [decoder.uint32() for _ in range(decoder.int32())]
        lengths = [decoder.int32() for _ in ids]
        return ids, lengths, decoder.rest()

    def test_counted_objects_plain_and_compressed(self):
        ids, lengths, block = self.counted(False)
        self.assertEqual(ids, [0x101, 0x103])
        self.assertEqual(lengths, [len(block) - lengths[1], lengths[1]])
        self.assertTrue(block.startswith(b"ObjectID=0x00000101\n"))
        _, _, packed = self.counted(True)
        # The block is compress -b 12 output without its three-byte header.
        unpacked = subprocess.run(["compress", "-d", "-c"], input=b"\x1f\x9d\x8c" + packed,
                                  stdout=subprocess.PIPE, check=True).stdout
        self.assertEqual(unpacked, block)

    def test_counted_string_must_announce_its_length(self):
        server, sock, mode = self.start()
        self.ready(sock, mode)
        good = Encoder(mode).uint32(6).string("alice").uint32(4).string("web").bytes()
        reply = self.request(sock, mode, 2, 62, good)
        self.assertEqual(reply.arguments, Encoder(mode).int32(0).bytes())
        bad = Encoder(mode).uint32(5).string("alice").uint32(4).string("web").bytes()
        sock.sendall(frame(mode, 3, 62, bad))
        self.assertEqual(recv_until_close(sock), b"")
        self.assertIn("counted string", server.log("error")[0]["text"])

    def test_versions_progress_and_server_list(self):
        server, sock, mode = self.start()
        self.ready(sock, mode)
        reply = self.request(sock, mode, 2, 54, Encoder(mode).uint32(0x101).bytes())
        self.assertEqual(reply.arguments, Encoder(mode).int32(0).int32(0x302).bytes())
        reply = self.request(sock, mode, 3, 86)
        self.assertEqual(reply.arguments, Encoder(mode).int32(0).int32(1).bytes())
        reply = self.request(sock, mode, 4, 88,
                             Encoder(mode).uint32(1).uint32(4).string("50%").bytes())
        self.assertEqual(reply.arguments, Encoder(mode).int32(0).bytes())
        reply = self.request(sock, mode, 5, 89, Encoder(mode).uint32(1).bytes())
        self.assertEqual(reply.arguments, Encoder(mode).int32(0).string("50%").bytes())
        reply = self.request(sock, mode, 6, 99)
        decoder = Decoder(mode, reply.arguments)
        self.assertEqual(decoder.int32(), 0)
        count = decoder.int32()
        self.assertEqual(count, 2)
        [decoder.uint32() for _ in range(count)]
        lengths = [decoder.int32() for _ in range(count)]
        self.assertEqual(len(decoder.rest()), sum(lengths))

    def test_command_replies_identity_texts_and_saved_configurations(self):
        server, sock, mode = self.start("--command-reply", "who l=head\\n\\n1 ann",
                                        "--command-reply", "stat=", "--user", "ann:pw",
                                        "--identity", "ann=0x00000000 ann(system)")
        self.ready(sock, mode)
        for number, text, answer in ((2, "who l", b"head\n\n1 ann"), (3, "stat", b"")):
            reply = self.request(sock, mode, number, 26,
                                 Encoder(mode).uint32(1).string(text).bytes())
            self.assertEqual(Decoder(mode, reply.arguments).string(), answer)
        reply = self.request(sock, mode, 4, 24,
                             Encoder(mode).uint32(1).string("ann").string("pw").bytes())
        self.assertEqual(Decoder(mode, reply.arguments).string(), b"0x00000000 ann(system)")
        # Saved while waiting: an object reached by its id and GOid's low half.
        save = Encoder(mode).uint32(0x101).uint32(1).uint32(2).uint32(0).uint32(1).string("")
        reply = self.request(sock, mode, 5, 76, save.bytes())
        decoder = Decoder(mode, reply.arguments)
        self.assertEqual(decoder.int32(), 0)
        saved = decoder.uint32()
        reply = self.request(sock, mode, 6, 43, Encoder(mode).uint32(saved).uint32(0).bytes())
        self.assertEqual(reply.arguments, Encoder(mode).int32(0).int32(saved).bytes())
        reply = self.request(sock, mode, 7, 7, Encoder(mode).uint32(saved).bytes())
        decoder = Decoder(mode, reply.arguments)
        self.assertEqual(decoder.int32(), 0)
        self.assertIn(b"Version=2.0\n", decoder.string())

    def test_fixture_id_map_records_without_id_and_joined_queries(self):
        fixture = {"documents": ["0x500"],
                   "anchors": {"0x501": ["0x500", None], "0x502": ["0x500", None]},
                   "records": {"0x501": ["Type=Anchor", "TAnchor=Src", "Title=x"],
                               "0x502": ["Type=Anchor", "TAnchor=Dest", "Title=x"],
                               "0x500": ["Type=Document"]},
                   "id-map": {"0x7f000001 0x501": "0x501"},
                   "no-object-id": ["0x500"]}
        handle, path = tempfile.mkstemp(suffix=".json")
        self.addCleanup(os.unlink, path)
        with os.fdopen(handle, "w") as out:
            json.dump(fixture, out)
        server, sock, mode = self.start("--fixture", path)
        self.ready(sock, mode)
        reply = self.request(sock, mode, 2, 43, Encoder(mode).uint32(0x7f000001)
                             .uint32(0x501).bytes())
        self.assertEqual(reply.arguments, Encoder(mode).int32(0).int32(0x501).bytes())
        reply = self.request(sock, mode, 3, 7, Encoder(mode).uint32(0x500).bytes())
        decoder = Decoder(mode, reply.arguments)
        self.assertEqual(decoder.int32(), 0)
        self.assertEqual(decoder.string(), b"Type=Document\n")
        # A query joined by an operator is a key query even without an
        # opening parenthesis.
        for query, expected in (("TAnchor=Src&&(Title=x)", [0x501]),
                                ("TAnchor=Dest&&(Title=y)", []), ("Title=x", [0x501, 0x502])):
            body = Encoder(mode).uint32(0).int32(2).uint32(0x501).uint32(0x502).string(query)
            reply = self.request(sock, mode, 4, 80, body.bytes())
            decoder = Decoder(mode, reply.arguments)
            self.assertEqual(decoder.int32(), 0, query)
            self.assertEqual([decoder.uint32() for _ in range(decoder.int32())], expected, query)

    def test_stamped_inserts_and_unversioned_objects(self):
        server, sock, mode = self.start("--version-codes", "--stamp-time", "2026/01/02 03:04:05",
                                        "--unversioned-others")
        self.ready(sock, mode)

        def record(number, object_id):
            reply = self.request(sock, mode, number, 7, Encoder(mode).uint32(object_id).bytes())
            decoder = Decoder(mode, reply.arguments)
            self.assertEqual(decoder.int32(), 0)
            return decoder.string().decode("latin-1").split("\n")

        # An insert gets the server's time, whatever it sent.
        body = Encoder(mode).string("Type=Document\nTimeModified=1999\nName=n\n")
        reply = self.request(sock, mode, 2, 32, body.string("Parent=0x00000100").bytes())
        decoder = Decoder(mode, reply.arguments)
        self.assertEqual(decoder.int32(), 0)
        lines = record(3, decoder.uint32())
        self.assertIn("TimeModified=2026/01/02 03:04:05", lines)
        self.assertNotIn("TimeModified=1999", lines)
        # A checked-out version copies its document's record.
        reply = self.request(sock, mode, 4, 51, Encoder(mode).uint32(0x101).bytes())
        decoder = Decoder(mode, reply.arguments)
        self.assertEqual(decoder.int32(), 0)
        lines = record(5, decoder.uint32())
        self.assertIn("Name=a", lines)
        self.assertIn("QD_Version=experimental", lines)
        # A collection is not version controlled; an unknown id is not found.
        for number, object_id, code in ((6, 0x100, 44), (7, 0x9999, 8)):
            reply = self.request(sock, mode, number, 54, Encoder(mode).uint32(object_id).bytes())
            self.assertEqual(Decoder(mode, reply.arguments).int32(), code)

    def test_pool_fixture_type_errors_and_info_commands(self):
        server, sock, mode = self.start("--pool", "--type-error", "57=44",
                                        "--stat-extra", "CustomIndex=Price:Integer\\n",
                                        "--ftstat", "FTEngine=x\\n")
        self.ready(sock, mode)

        def command(number, text):
            reply = self.request(sock, mode, number, 26,
                                 Encoder(mode).uint32(1).string(text).bytes())
            return Decoder(mode, reply.arguments).string()

        self.assertTrue(command(2, "stat").endswith(b"CustomIndex=Price:Integer\n"))
        self.assertEqual(command(20, "who l"), b"ERROR:unknown command")
        self.assertEqual(command(3, "ftstat"), b"FTEngine=x\n")
        # Every GETACTUALVERSION gets the forced code, other types do not.
        for number in (4, 5):
            reply = self.request(sock, mode, number, 57, Encoder(mode).uint32(0x101).bytes())
            self.assertEqual(reply.arguments, Encoder(mode).int32(44).bytes())
        reply = self.request(sock, mode, 6, 54, Encoder(mode).uint32(0x101).bytes())
        self.assertEqual(reply.arguments, Encoder(mode).int32(0).int32(0x302).bytes())
        # Server objects by address, the root by "/", a failed mapping.
        reply = self.request(sock, mode, 7, 9, Encoder(mode).string("UServer=10.0.0.5").bytes())
        self.assertEqual(reply.arguments,
                         Encoder(mode).int32(0).int32(2).uint32(0x603).uint32(0x604).bytes())
        reply = self.request(sock, mode, 8, 9, Encoder(mode).string("Name=/").bytes())
        self.assertEqual(reply.arguments, Encoder(mode).int32(0).int32(1).uint32(0x100).bytes())
        reply = self.request(sock, mode, 9, 43, Encoder(mode).uint32(0x0a000001).uint32(9).bytes())
        self.assertEqual(reply.arguments, Encoder(mode).int32(8).bytes())
        # The access flag adds the synthetic access attributes.
        for number, flags, present in ((10, 0, False), (11, 2, True)):
            reply = self.request(sock, mode, number, 79,
                                 Encoder(mode).uint32(flags).uint32(0x101).bytes())
            decoder = Decoder(mode, reply.arguments)
            self.assertEqual(decoder.int32(), 0)
            self.assertEqual(b"QD_EffectiveAccess=rw\n" in decoder.string(), present)


    def test_find_fixture_key_queries_and_full_text(self):
        server, sock, mode = self.start("--find", "--find-hits", "3")
        self.ready(sock, mode)
        number = 1
        cases = [
            ("(Keyword=en:alpha)", [0x2000, 0x2001, 0x2002]),
            ("((Keyword=en:alpha)&&(Size>15<))", [0x2001, 0x2002]),
            ("((Keyword=en:alpha)&!(Size><15))", [0x2001, 0x2002]),
            ("(Author=key0||Author=ft2)", [0x2000, 0x3002]),
            ("(a=1||b=2&&c=3)", []),
            ("(Author~.*[kK][eE][yY]1.*)", [0x2001]),
            ("(Author~.*[fF][tT]4[]].*)", []),
            ("(Author~.*[fF][tT]4\\..*)", []),
            ("(TimeCreated>1999/05/01 00:00:00<1999/12/31 00:00:00)", [0x2001, 0x2002]),
            ("(Keyword=en:bulk)", [0x100000, 0x100001, 0x100002]),
        ]
        for query, expected in cases:
            number += 1
            reply = self.request(sock, mode, number, 9, Encoder(mode).string(query).bytes())
            decoder = Decoder(mode, reply.arguments)
            self.assertEqual(decoder.int32(), 0, query)
            self.assertEqual([decoder.uint32() for _ in range(decoder.int32())], expected, query)
        # A query that does not parse is refused.
        for query in ("(Author=x", "(Author=x))", "(=x)"):
            number += 1
            reply = self.request(sock, mode, number, 9, Encoder(mode).string(query).bytes())
            self.assertEqual(Decoder(mode, reply.arguments).int32(), 23, query)
        # Full text: the language prefix picks the texts; weights 1/(i+1).
        for text, first in (("en:zebra", (0x2001, 0.01)), ("de:zebra", (0x3000, 0.5))):
            number += 1
            reply = self.request(sock, mode, number, 34, Encoder(mode).string(text).bytes())
            decoder = Decoder(mode, reply.arguments)
            self.assertEqual(decoder.int32(), 0)
            count = decoder.int32()
            self.assertEqual(count, 51 if text.startswith("en") else 2)
            self.assertEqual(decoder.uint32(), first[0])
            weight = decoder.rest().split(b" ", 1)[0]
            self.assertAlmostEqual(float(weight), first[1], places=5)


class LifetimeTest(unittest.TestCase):
    def test_ends_when_stdin_closes(self):
        server = Server()
        server.process.stdin.close()
        self.assertEqual(server.process.wait(timeout=WAIT), 0)
        server.process.stdout.close()
        os.unlink(server.log_path)

    def test_lives_while_a_connection_is_open(self):
        process = subprocess.Popen([sys.executable, os.path.join(HERE, "testserver.py"),
                                    "--lifetime", "0.5", "rpc", "--idle-timeout", "60"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        port = int(process.stdout.readline())
        sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        # A test busy with something else for longer than the lifetime, its
        # connection open and silent.
        with self.assertRaises(subprocess.TimeoutExpired):
            process.wait(timeout=1.5)
        sock.close()
        self.assertEqual(process.wait(timeout=WAIT), 0)
        process.stdin.close()
        process.stdout.close()

    def test_ends_after_lifetime(self):
        process = subprocess.Popen([sys.executable, os.path.join(HERE, "testserver.py"),
                                    "--lifetime", "0.5", "rpc"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        port = int(process.stdout.readline())
        self.assertGreater(port, 0)
        self.assertEqual(process.wait(timeout=WAIT), 0)
        process.stdin.close()
        process.stdout.close()


class DcacheTest(unittest.TestCase):
    HEADER = b"ODHDR\nver=1\ntype=7\nZ=0\n\0"

    def server(self, *options):
        server = Server(*options, protocol="dcache")
        self.addCleanup(server.stop)
        return server

    def test_download_follows_the_answer_header(self):
        server = self.server("--serve", "download", "--size", "300")
        sock = server.connect()
        sock.sendall(self.HEADER)
        stream = recv_until_close(sock)
        answer, rest = stream.split(b"\0", 1)
        port = sock.getsockname()[1]
        self.assertIn(b"yourtcp=127.0.0.1,%d\n" % port, answer)
        document_header, document = rest.split(b"\0", 1)
        self.assertIn(b"sz=300\n", document_header)
        self.assertEqual(document, bytes(((i * 31 + 7) & 0xFF) for i in range(300)))

    def test_upload_ends_at_size_or_half_close(self):
        server = self.server("--serve", "upload")
        for header, body, count in [(b"ODHDR\nver=1\ntype=7\nsz=3\nref=4\nZ=0\n\0", b"abcdef", 3),
                                    (self.HEADER, b"abcdef", 6)]:
            sock = server.connect()
            sock.sendall(b"\0")
            sock.sendall(header + body)
            sock.shutdown(socket.SHUT_WR)
            recv_until_close(sock)
        uploads = server.log("upload", 2)
        self.assertEqual([u["bytes"] for u in uploads], [3, 6])
        self.assertEqual(uploads[0]["refno"], 4)

    def test_header_faults(self):
        for fault, check in [("garbage-header", lambda a: a.startswith(b"XYZZY")),
                             ("close-mid-header", lambda a: a == b"ODHDR\nver="),
                             ("split-header=1", lambda a: a.startswith(b"ODHDR\n")),
                             ("header-with-data", lambda a: a.endswith(b"\0" + bytes(
                                 ((i * 31 + 7) & 0xFF) for i in range(16))))]:
            with self.subTest(fault=fault):
                server = self.server("--fault", fault)
                sock = server.connect()
                sock.sendall(self.HEADER)
                if fault in ("garbage-header", "close-mid-header"):
                    answer = recv_until_close(sock)
                else:
                    answer = b""
                    after = 16 if fault == "header-with-data" else 0
                    while b"\0" not in answer or len(answer.split(b"\0", 1)[1]) < after:
                        answer += sock.recv(4096)
                self.assertTrue(check(answer), answer)


class NativeTransferTest(unittest.TestCase):
    """--dcache: transfer requests matched to accepted cache connections."""

    start = NativeProtocolTest.start
    request = NativeProtocolTest.request
    ready = NativeProtocolTest.ready

    def cache_connection(self, port):
        cache = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        self.addCleanup(cache.close)
        cache.sendall(b"\0")  # a lone NUL is an empty client header
        answer = b""
        while not answer.endswith(b"\0"):
            answer += recv_exactly(cache, 1)
        own = "%s,%d" % cache.getsockname()
        self.assertIn(("yourtcp=%s\n" % own).encode(), answer)
        return cache, cache.getsockname()

    def test_pipe_and_put_through_the_cache(self):
        server, sock, mode = self.start("--dcache", "--document", "0x500:5000")
        self.ready(sock, mode)
        reply = self.request(sock, mode, 1, 26, Encoder(mode).uint32(1).string("dcstat").bytes())
        text = Decoder(mode, reply.arguments).string().decode()
        port = int(text.split("PassivePort=")[1].split()[0])

        cache, (host, own) = self.cache_connection(port)
        ref = b"Refno=0x00000001"
        body = (Encoder(mode).uint32(0x500).int32(own).uint32(len(host)).raw(host.encode())
                .uint32(0).int32(0).int32(-1).uint32(len(ref)).raw(ref).uint32(0).bytes())
        reply = self.request(sock, mode, 2, 36, body)
        self.assertEqual(Decoder(mode, reply.arguments).int32(), 0)
        received = recv_until_close(cache)
        head, _, document = received.partition(b"\0")
        self.assertIn(b"sz=5000\n", head)
        self.assertIn(b"ref=1\n", head)
        self.assertEqual(document, bytes(((i * 31 + 7) & 0xFF) for i in range(5000)))
        # The matched connection is used up: a second request finds nothing.
        reply = self.request(sock, mode, 3, 36, body)
        self.assertEqual(Decoder(mode, reply.arguments).int32(), 0x402)

        cache, (host, own) = self.cache_connection(port)
        cache.sendall(b"ODHDR\nver=1\ntype=7\nsz=3\nref=2\nZ=0\n\0abc")
        reply = self.request(sock, mode, 4, 38, Encoder(mode).uint32(0x101).int32(own)
                             .string(host).string("").uint32(0).bytes())
        self.assertEqual(Decoder(mode, reply.arguments).int32(), 0)
        self.assertEqual(server.log("upload")[0]["bytes"], 3)
        record = b"ObjectID=0x00000101\n"
        reply = self.request(sock, mode, 5, 12, Encoder(mode).uint32(len(record)).raw(record)
                             .uint32(0).int32(0).int32(-1).bytes())
        decoder = Decoder(mode, reply.arguments)
        self.assertEqual(decoder.int32(), 0)
        header_length = decoder.uint32()
        decoder.pos += header_length
        self.assertEqual(decoder.rest(), Encoder(mode).uint32(3).raw(b"abc").bytes())


    def test_clients_that_end_while_a_document_comes_leave_no_error(self):
        # Each client reads the whole document (and ends at once, while the
        # server may still be finishing its side), only the header, or
        # nothing before it closes.
        server, sock, mode = self.start("--dcache", "--document", "0x500:100",
                                        "--document", "0x501:4000000")
        self.ready(sock, mode)
        reply = self.request(sock, mode, 1, 26, Encoder(mode).uint32(1).string("dcstat").bytes())
        port = int(Decoder(mode, reply.arguments).string().decode()
                   .split("PassivePort=")[1].split()[0])
        ref = b"Refno=0x00000001"
        number = 1
        whole, header, nothing = "whole", "header", "nothing"
        for object_id, read in [(0x500, whole)] * 100 + [(0x501, header), (0x501, nothing)] * 5:
            cache, (host, own) = self.cache_connection(port)
            number += 1
            reply = self.request(sock, mode, number, 36, Encoder(mode).uint32(object_id)
                                 .int32(own).uint32(len(host)).raw(host.encode()).uint32(0)
                                 .int32(0).int32(-1).uint32(len(ref)).raw(ref).uint32(0).bytes())
            self.assertEqual(Decoder(mode, reply.arguments).int32(), 0)
            received = b""
            while read != nothing and b"\0" not in received:
                received += recv_exactly(cache, 1)
            if read == whole:
                self.assertEqual(len(recv_exactly(cache, 100)), 100)
            cache.close()
        accepted = len(server.log("dcache_accepted", 110))
        self.assertEqual(len(server.log("dcache_closed", accepted)), accepted)
        self.assertEqual(server.log("error", 0), [])

    def test_put_version_takes_an_upload_and_objects_go_under_their_parent(self):
        server, sock, mode = self.start("--dcache", "--anchor-records")
        self.ready(sock, mode)
        reply = self.request(sock, mode, 1, 26, Encoder(mode).uint32(1).string("dcstat").bytes())
        text = Decoder(mode, reply.arguments).string().decode()
        port = int(text.split("PassivePort=")[1].split()[0])
        cache, (host, own) = self.cache_connection(port)
        cache.sendall(b"ODHDR\nver=1\ntype=7\nsz=2\nref=2\nZ=0\n\0v2")
        reply = self.request(sock, mode, 2, 73, Encoder(mode).uint32(0x302).int32(own)
                             .string(host).string("").bytes())
        self.assertEqual(Decoder(mode, reply.arguments).int32(), 0)
        self.assertEqual(server.log("upload")[0]["id"], 0x302)
        self.assertEqual(server.log("putversion")[0]["id"], 0x302)
        # Without a cache connection at the endpoint it only checks the id.
        reply = self.request(sock, mode, 3, 73, Encoder(mode).uint32(0x999).int32(1)
                             .string(host).string("").bytes())
        self.assertEqual(Decoder(mode, reply.arguments).int32(), 8)

        reply = self.request(sock, mode, 4, 32, Encoder(mode).string("Type=Document\nName=n")
                             .string("Parent=0x00000103").bytes())
        decoder = Decoder(mode, reply.arguments)
        self.assertEqual(decoder.int32(), 0)
        new = decoder.uint32()
        reply = self.request(sock, mode, 5, 3, Encoder(mode).uint32(0x103).bytes())
        decoder = Decoder(mode, reply.arguments)
        self.assertEqual(decoder.int32(), 0)
        self.assertIn(new, [decoder.uint32() for _ in range(decoder.int32())])
        reply = self.request(sock, mode, 6, 32, Encoder(mode).string("Type=Anchor")
                             .string("Doc=0x%08x\nHint=x.html" % new).bytes())
        decoder = Decoder(mode, reply.arguments)
        self.assertEqual(decoder.int32(), 0)
        anchor = decoder.uint32()
        reply = self.request(sock, mode, 7, 7, Encoder(mode).uint32(anchor).bytes())
        decoder = Decoder(mode, reply.arguments)
        self.assertEqual(decoder.int32(), 0)
        self.assertEqual(decoder.string(), b"ObjectID=0x%08x\nType=Anchor\nTAnchor=Src\n"
                         b"Hint=x.html\nGOid=0x7f000001 0x%08x\n" % (anchor, anchor))
        reply = self.request(sock, mode, 8, 37, Encoder(mode).uint32(anchor).bytes())
        self.assertEqual(server.log("delete")[0]["id"], anchor)


class QddapEngineTest(unittest.TestCase):
    """The directory engine on its own: requests in, answers out."""

    @staticmethod
    def message(action, body, version="1", length=None):
        length = len(body) if length is None else length
        return ("POST %s HTTP/1.0\r\nContent-length: %d\r\nQDDAP-Version: %s\r\n\r\n%s"
                % (action, length, version, body))

    GETUSER = "QD_DAP_TYPE=String\n%s\n\nQD_DAP_TYPE=StringArray\n%s\nQD_DAP_TYPE=Object\n\n"

    def test_answers_results_reasons_and_refusals(self):
        engine = qddapengine.Engine()
        answer, action = engine.answer(self.message("qd_dap_getuser", self.GETUSER % ("bob", "")))
        self.assertEqual(action, "QD_DAP_GETUSER")
        self.assertEqual(answer, "HTTP/1.0 200 Ok\r\nQDDAP-Version: 1\r\n\r\n"
                         "QD_DAP_TYPE=Object\nMail=bob@example.org\nName=Bob Builder\nuid=bob\n\n"
                         "QD_DAP_TYPE=Object\n\n")
        answer, _ = engine.answer(self.message("QD_DAP_GETUSER", self.GETUSER % ("zed", "")))
        self.assertIn("QDDAP_ReasonCount: 1\r\n", answer)
        self.assertTrue(answer.endswith("QD_Reason_type=0\n\n"))
        for bad in ["QDDAP/1.0 SEARCH", self.message("QD_DAP_STAT", "x", length=2)]:
            self.assertTrue(engine.answer(bad)[0].startswith("HTTP/1.0 400 "))
        answer, _ = engine.answer(self.message("QD_DAP_STAT", "QD_DAP_TYPE=Object\n\n", "2"))
        self.assertIn("QD_Reason_code=6\n", answer)

    def test_knobs(self):
        engine = qddapengine.Engine()
        request = self.message("QD_DAP_GETUSER", self.GETUSER % ("bob", "Fax\n"))
        plain, _ = engine.answer(request)
        self.assertIn("Count=1\n", plain)
        for knobs, check in [
                (qddapengine.Knobs(status=301), lambda a: a.startswith("HTTP/1.0 301 ")),
                (qddapengine.Knobs(no_version=True), lambda a: "QDDAP-Version" not in a),
                (qddapengine.Knobs(count=""), lambda a: "Count=2\n" in a),
                (qddapengine.Knobs(truncate="9"), lambda a: a == plain[:9]),
                (qddapengine.Knobs(wrong_type=""), lambda a: a.count("QD_DAP_TYPE=String\n") == 1),
                (qddapengine.Knobs(reason="0:41:q"),
                 lambda a: "QDDAP_ReasonCount: 2" in a and "QD_Reason_code=41\n" in a),
                (qddapengine.Knobs(fail="QD_DAP_GETUSER:10006:5"),
                 lambda a: "QDDAP_ReasonCount: 1" in a and "QD_Reason_source=10006\n" in a
                 and "QD_Reason_code=5\n" in a and "Name=Bob" not in a),
                (qddapengine.Knobs(fail="QD_DAP_STAT:10006:5"), lambda a: a == plain)]:
            with self.subTest(knobs=vars(knobs)):
                self.assertTrue(check(engine.answer(request, knobs)[0]))


class SharedStoreTest(unittest.TestCase):
    """--shared-store: one store for every connection, found by Name and GOid."""

    def test_native_store_indexes_names_and_global_ids(self):
        store = sharedstore.NativeUploadStore()
        self.assertEqual(store.query("Name=/"), [0x100])
        first = store.insert("Type=Document\nName=Docs\nGOid=forged", 0x100, None, True)
        self.assertEqual(store.query("Name=docs"), [first])
        self.assertIn("GOid=" + sharedstore.goid(first), store.records[first])
        self.assertNotIn("GOid=forged", store.records[first])
        self.assertEqual(store.id_map[(sharedstore.SERVER_PART, first)], first)
        store.change(first, "add Name=alias\nrem Name=Docs")
        self.assertEqual(store.query("Name=docs"), [])
        self.assertEqual(store.query("Name=ALIAS"), [first])
        self.assertTrue(store.delete(first))
        self.assertEqual(store.query("Name=alias"), [])
        self.assertIs(sharedstore.native_store(), sharedstore.native_store())

    def test_native_store_finds_staged_objects_by_name(self):
        store = sharedstore.NativeUploadStore()
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "fixture.json")
            with open(path, "w", encoding="latin-1") as handle:
                json.dump({"records": {"0x500": ["Type=Document", "Name=Classes"]},
                           "collections": {"0x500": []}}, handle)
            nativefixture.load(store, path)
        self.assertEqual(store.query("Name=classes"), [0x500])
        self.assertEqual(store.query("Name=/"), [0x100])

    def test_qdtp_store_finds_by_id_name_and_global_id(self):
        store = sharedstore.QdtpUploadStore([])
        self.assertIs(store.find("/"), store.objects[store.root])
        record = store.new_object({"Name": ["a/b"]}, [store.root])
        self.assertIs(store.find("0x%08x" % record["id"]), record)
        self.assertIs(store.find(sharedstore.goid(record["id"])), record)
        self.assertIs(store.find("a/b"), record)
        record["attrs"]["Name"] = ["c"]
        store.reindex(record)
        self.assertIs(store.find("c"), record)
        self.assertIsNone(store.find("a/b"))
        self.assertIsNone(store.find("nothing"))


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(HERE, "..", "support"))
    import testparts
    testparts.main(sys.modules[__name__], sys.argv[1:])
