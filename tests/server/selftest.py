#!/usr/bin/env python3
"""Self-test of the loopback test server: a plain Python client drives it
through the negotiation, the framing and every misbehaviour."""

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
sys.path.insert(0, HERE)

import rpcserver  # noqa: E402
from rpcstream import Decoder, Encoder, Mode, ProtocolError, frame, split_request  # noqa: E402


class Server:
    def __init__(self, *options):
        self.log_path = tempfile.mktemp(prefix="qdserver-", suffix=".log")
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "testserver.py"), "--lifetime", "30",
             "--log", self.log_path] + list(options),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.port = int(self.process.stdout.readline())
        self.sockets = []

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sockets.append(sock)
        return sock

    def log(self, event=None):
        deadline = time.time() + 2
        while True:
            entries = []
            if os.path.exists(self.log_path):
                with open(self.log_path) as f:
                    entries = [json.loads(line) for line in f if line.strip()]
            wanted = [e for e in entries if event is None or e["event"] == event]
            if wanted or time.time() > deadline:
                return wanted
            time.sleep(0.02)

    def stop(self):
        for sock in self.sockets:
            sock.close()
        self.process.stdin.close()
        self.process.wait(timeout=5)
        self.process.stdout.close()
        if os.path.exists(self.log_path):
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
                    self.assertEqual(recv_until_close(sock), b"")
                    self.assertIn("bad", server.log("error")[0]["text"])
                    self.assertEqual(server.log("negotiated"), [])
                finally:
                    server.stop()

    def test_server_can_send_a_bad_letter(self):
        server = Server("--mode-byte", "x")
        try:
            sock = server.connect()
            sock.sendall(b"T")
            self.assertEqual(recv_exactly(sock, 1), b"x")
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


class TextFramingTest(ServerCase):
    options = ("--mode", "F")

    def test_text_frame_is_byte_exact_and_echoed(self):
        sock = self.server.connect()
        mode = negotiate(sock, b"F")
        request = frame(mode, 7, 3)
        self.assertEqual(request, b"        15 7 3 ")
        sock.sendall(request)
        reply, rest = read_reply(sock, mode)
        self.assertEqual((reply.number, reply.type, reply.raw, rest), (7, 3, request, b""))
        self.assertEqual(self.server.log("request")[0]["raw"], request.hex())

    def test_add_and_strings(self):
        sock = self.server.connect()
        mode = negotiate(sock, b"F")
        sock.sendall(frame(mode, 1, rpcserver.ADD, Encoder(mode).int32(40).int32(2).bytes()))
        reply, _ = read_reply(sock, mode)
        self.assertEqual(Decoder(mode, reply.arguments).int32(), 42)
        sock.sendall(frame(mode, 2, rpcserver.BULK, Encoder(mode).int32(5000).bytes()))
        reply, _ = read_reply(sock, mode)
        self.assertEqual(Decoder(mode, reply.arguments).string(), b"x" * 5000)


class BinaryFramingTest(unittest.TestCase):
    def test_both_byte_orders_both_ways(self):
        for server_order in ("l", "B"):
            for client_order in (b"l", b"B"):
                with self.subTest(server=server_order, client=client_order):
                    server = Server("--order", server_order)
                    try:
                        sock = server.connect()
                        mode = negotiate(sock, b"T", client_order)
                        request = frame(mode, 7, rpcserver.ADD,
                                        Encoder(mode).int32(-5).int32(70000).bytes())
                        sock.sendall(request)
                        reply, _ = read_reply(sock, mode)
                        self.assertEqual(reply.number, 7)
                        self.assertEqual(Decoder(mode, reply.arguments).int32(), 69995)
                        logged = server.log("request")[0]
                        self.assertEqual((logged["number"], logged["type"]), (7, rpcserver.ADD))
                    finally:
                        server.stop()

    def test_binary_frame_bytes(self):
        mode = Mode(True, "<", "<")
        self.assertEqual(frame(mode, 7, 3), bytes.fromhex("0c000000" "07000000" "03000000"))


class MisbehaviourTest(ServerCase):
    options = ("--mode", "F")

    def exchange(self, msg_type, arguments=b""):
        sock = self.server.connect()
        mode = negotiate(sock, b"F")
        sock.sendall(frame(mode, 9, msg_type, arguments))
        return sock, mode

    def test_close_mid_reply(self):
        sock, mode = self.exchange(rpcserver.CLOSE_MID, b"abcdef\0")
        data = recv_until_close(sock)
        self.assertGreater(len(data), 0)
        self.assertLess(len(data), len(frame(mode, 9, rpcserver.CLOSE_MID, b"abcdef\0")))

    def test_length_fields_out_of_range(self):
        for kind, value in ((rpcserver.OVERSIZED, 0x7FFFFFF0), (rpcserver.ZERO_LENGTH, 0),
                            (rpcserver.UNDERSIZED, 3)):
            with self.subTest(kind=kind):
                sock, mode = self.exchange(kind)
                head = recv_exactly(sock, 11)
                self.assertEqual(int(head), value)
                with self.assertRaises(ProtocolError):
                    split_request(mode, head + b"garbage")
                sock.close()

    def test_two_replies_arrive_in_one_segment(self):
        sock, mode = self.exchange(rpcserver.TWO_REPLIES)
        time.sleep(0.1)
        data = sock.recv(65536)
        first, rest = split_request(mode, data)
        second, rest = split_request(mode, rest)
        self.assertEqual((first.number, second.number, rest), (9, 10, b""))

    def test_stall_and_split(self):
        started = time.time()
        sock, mode = self.exchange(rpcserver.STALL, b"300 ")
        reply, _ = read_reply(sock, mode)
        self.assertGreaterEqual(time.time() - started, 0.29)
        self.assertEqual(reply.number, 9)
        sock.sendall(frame(mode, 11, rpcserver.SPLIT, b"xyz\0"))
        reply, _ = read_reply(sock, mode)
        self.assertEqual((reply.number, reply.arguments), (11, b"xyz\0"))

    def test_no_nul_and_close(self):
        sock, mode = self.exchange(rpcserver.NO_NUL)
        reply, _ = read_reply(sock, mode)
        with self.assertRaises(ProtocolError):
            Decoder(mode, reply.arguments).string()
        sock.sendall(frame(mode, 12, rpcserver.CLOSE))
        self.assertEqual(recv_until_close(sock), b"")

    def test_bad_frame_from_client_ends_connection(self):
        sock = self.server.connect()
        negotiate(sock, b"F")
        sock.sendall(b"         0 ")
        self.assertEqual(recv_until_close(sock), b"")
        self.assertIn("bad request length", self.server.log("error")[0]["text"])


class LifetimeTest(unittest.TestCase):
    def test_ends_when_stdin_closes(self):
        server = Server()
        server.process.stdin.close()
        self.assertEqual(server.process.wait(timeout=5), 0)
        server.process.stdout.close()
        os.unlink(server.log_path) if os.path.exists(server.log_path) else None

    def test_ends_after_lifetime(self):
        process = subprocess.Popen([sys.executable, os.path.join(HERE, "testserver.py"),
                                    "--lifetime", "0.5"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        port = int(process.stdout.readline())
        self.assertGreater(port, 0)
        self.assertEqual(process.wait(timeout=5), 0)
        process.stdin.close()
        process.stdout.close()


if __name__ == "__main__":
    unittest.main()
