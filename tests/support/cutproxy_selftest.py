#!/usr/bin/env python3
"""The cutting proxy (cutproxy.py) against a plain echo-less peer: each kind
of cut in each direction at its byte, the report line, the later
connections, the totals and the heal."""

import os
import socket
import subprocess
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
WAIT = 60  # seconds: only catches a hang


class Peer:
    """A server on 127.0.0.1 that keeps what each connection sends and sends
    what the test gives it."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.listener.settimeout(WAIT)
        self.port = self.listener.getsockname()[1]

    def accept(self):
        conn, _ = self.listener.accept()
        conn.settimeout(WAIT)
        return conn

    def close(self):
        self.listener.close()


def read_until_end(sock):
    """Everything until the peer's end; the error that ended it, if any."""
    data = b""
    while True:
        try:
            got = sock.recv(65536)
        except ConnectionResetError:
            return data, "reset"
        if not got:
            return data, "end"
        data += got


class Proxy:
    def __init__(self, target, cut=None):
        args = [sys.executable, os.path.join(HERE, "cutproxy.py"), "--target", str(target)]
        if cut:
            args += ["--cut", cut]
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        self.port = int(self.process.stdout.readline())

    def line(self):
        return self.process.stdout.readline().strip()

    def ask(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        return self.line()

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=WAIT)
        return sock

    def end(self):
        self.process.stdin.close()
        status = self.process.wait(WAIT)
        self.process.stdout.close()
        return status


class Cuts(unittest.TestCase):
    def setUp(self):
        self.peer = Peer()

    def tearDown(self):
        self.peer.close()

    def up_cut(self, kind, byte, sent=10):
        """The client sends `sent` bytes through a proxy that cuts the up
        direction at `byte`: what the server got, how each side ended."""
        proxy = Proxy(self.peer.port, "%s:up:%d" % (kind, byte))
        client = proxy.connect()
        server = self.peer.accept()
        client.sendall(bytes(range(sent)))
        self.assertEqual(proxy.line(), "cut %s up %d" % (kind, byte))
        client.settimeout(WAIT)
        got, server_end = b"", None
        if kind != "stall":
            got, server_end = read_until_end(server)
            _, client_end = read_until_end(client)
            self.assertEqual(client_end, "reset" if kind == "reset" else "end")
        else:
            while len(got) < byte:
                got += server.recv(65536)
            # Nothing more comes through, and neither side is closed.
            server.settimeout(0.2)
            with self.assertRaises(socket.timeout):
                server.recv(1)
            client.settimeout(0.2)
            with self.assertRaises(socket.timeout):
                client.recv(1)
        self.assertEqual(proxy.ask("totals"), "totals %d 0 1" % byte)
        self.assertEqual(proxy.end(), 0)
        client.close()
        server.close()
        return got, server_end

    def test_each_kind_forwards_the_bytes_before_the_cut_and_no_more(self):
        for kind in ("close", "reset"):
            for byte, sent in ((0, 5), (1, 5), (4, 5), (5, 6), (9, 10)):
                with self.subTest(kind=kind, byte=byte):
                    got, server_end = self.up_cut(kind, byte, sent)
                    self.assertEqual(got, bytes(range(byte)))
                    self.assertEqual(server_end, "reset" if kind == "reset" else "end")
        for byte in (0, 3):
            with self.subTest(kind="stall", byte=byte):
                got, _ = self.up_cut("stall", byte)
                self.assertEqual(got, bytes(range(byte)))

    def test_a_cut_in_the_answer_lets_the_bytes_before_it_through(self):
        for kind in ("close", "reset"):
            for byte in (0, 7, 8):
                with self.subTest(kind=kind, byte=byte):
                    proxy = Proxy(self.peer.port, "%s:down:%d" % (kind, byte))
                    client = proxy.connect()
                    server = self.peer.accept()
                    client.sendall(b"ask")
                    self.assertEqual(server.recv(3), b"ask")
                    server.sendall(b"answer-of-16byte")
                    self.assertEqual(proxy.line(), "cut %s down %d" % (kind, byte))
                    got, end = read_until_end(client)
                    self.assertEqual(got, b"answer-of-16byte"[:byte])
                    self.assertEqual(end, "reset" if kind == "reset" else "end")
                    self.assertEqual(proxy.ask("totals"), "totals 3 %d 1" % byte)
                    proxy.end()
                    client.close()
                    server.close()

    def test_the_count_runs_over_all_connections(self):
        proxy = Proxy(self.peer.port, "close:up:6")
        first = proxy.connect()
        first_server = self.peer.accept()
        first.sendall(b"abcd")
        self.assertEqual(first_server.recv(4), b"abcd")
        first.close()
        self.assertEqual(read_until_end(first_server), (b"", "end"))
        second = proxy.connect()
        second_server = self.peer.accept()
        second.sendall(b"efgh")
        self.assertEqual(proxy.line(), "cut close up 6")
        self.assertEqual(read_until_end(second_server), (b"ef", "end"))
        self.assertEqual(proxy.ask("totals"), "totals 6 0 2")
        proxy.end()

    def test_a_connection_after_the_cut_finds_the_server_lost(self):
        for kind, expected in (("close", "end"), ("reset", "reset")):
            with self.subTest(kind=kind):
                proxy = Proxy(self.peer.port, "%s:up:1" % kind)
                client = proxy.connect()
                server = self.peer.accept()
                client.sendall(b"xy")
                self.assertEqual(proxy.line(), "cut %s up 1" % kind)
                later = proxy.connect()
                self.assertEqual(read_until_end(later), (b"", expected))
                proxy.end()
                for sock in (client, server, later):
                    sock.close()
        proxy = Proxy(self.peer.port, "stall:up:0")
        client = proxy.connect()
        server = self.peer.accept()
        client.sendall(b"x")
        self.assertEqual(proxy.line(), "cut stall up 0")
        later = proxy.connect()
        later.settimeout(0.2)
        with self.assertRaises(socket.timeout):
            later.recv(1)
        proxy.end()
        for sock in (client, server, later):
            sock.close()

    def test_without_a_cut_everything_goes_through_both_ways(self):
        proxy = Proxy(self.peer.port)
        client = proxy.connect()
        server = self.peer.accept()
        big = os.urandom(300000)

        def answer():
            got = b""
            while len(got) < len(big):
                got += server.recv(65536)
            server.sendall(got[::-1])
            server.shutdown(socket.SHUT_WR)

        thread = threading.Thread(target=answer)
        thread.start()
        client.sendall(big)
        client.shutdown(socket.SHUT_WR)
        got, end = read_until_end(client)
        thread.join(WAIT)
        self.assertEqual((got, end), (big[::-1], "end"))
        self.assertEqual(proxy.ask("totals"), "totals %d %d 1" % (len(big), len(big)))
        proxy.end()

    def test_a_heal_closes_the_stalled_connections_and_forwards_new_ones(self):
        proxy = Proxy(self.peer.port, "stall:down:2")
        client = proxy.connect()
        server = self.peer.accept()
        client.sendall(b"q")
        server.recv(1)
        server.sendall(b"abc")
        self.assertEqual(proxy.line(), "cut stall down 2")
        self.assertEqual(proxy.ask("heal"), "healed")
        self.assertEqual(read_until_end(client), (b"ab", "end"))
        again = proxy.connect()
        again_server = self.peer.accept()
        again.sendall(b"more")
        self.assertEqual(again_server.recv(4), b"more")
        proxy.end()
        for sock in (client, server, again, again_server):
            sock.close()

    def test_a_malformed_cut_is_refused(self):
        for cut in ("close", "cut:up:1", "close:sideways:1", "close:up:x", "close:up:-1"):
            with self.subTest(cut=cut):
                result = subprocess.run([sys.executable, os.path.join(HERE, "cutproxy.py"),
                                         "--target", "1", "--cut", cut],
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        text=True, timeout=WAIT)
                self.assertEqual(result.returncode, 2)
                self.assertIn("--cut", result.stderr)


if __name__ == "__main__":
    unittest.main()
