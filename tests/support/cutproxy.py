#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that loses its server at a chosen byte.

    cutproxy.py --target PORT [--cut KIND:DIRECTION:BYTE]

It listens on a free port of 127.0.0.1 (printed as the first line of standard
output), and forwards every connection it accepts to 127.0.0.1:PORT. The
bytes of each direction are counted over all connections together: "up" is
what the clients send, "down" what the server answers. Once BYTE bytes of
DIRECTION have been forwarded (bytes 0 to BYTE-1; with BYTE 0 before the
first one), the proxy stands for a server that is lost, in one of three
ways (KIND):

- close: every connection is closed on both sides (a FIN each way), and a
  connection that comes later is accepted and closed at once;
- reset: the same with SO_LINGER 0, so each side gets a reset;
- stall: nothing more is read or written on any connection and every
  socket stays open, as for a server that hangs; a later connection is
  accepted and left silent.

When it cuts, it prints "cut KIND DIRECTION BYTE" on standard output, so that
a test waits for the event rather than for time to pass.

Lines on standard input: "totals" prints "totals UP DOWN CONNECTIONS" (the
bytes forwarded each way and the connections accepted so far); "heal" ends
the lost state (stalled connections are closed, later ones are forwarded
again) and prints "healed". The proxy ends when its standard input closes,
so it never outlives the test that started it.
"""

import argparse
import os
import selectors
import socket
import struct
import sys

KINDS = ("close", "reset", "stall")
DIRECTIONS = ("up", "down")
CHUNK = 65536


def parse_cut(text):
    parts = text.split(":")
    if len(parts) != 3 or parts[0] not in KINDS or parts[1] not in DIRECTIONS:
        raise argparse.ArgumentTypeError("a cut is KIND:DIRECTION:BYTE, KIND one of %s, "
                                         "DIRECTION up or down" % ", ".join(KINDS))
    try:
        byte = int(parts[2], 0)
    except ValueError:
        raise argparse.ArgumentTypeError("the byte of a cut is a number: " + parts[2])
    if byte < 0:
        raise argparse.ArgumentTypeError("the byte of a cut is 0 or more: " + parts[2])
    return parts[0], parts[1], byte


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def drop(sock, reset):
    """Closes a socket; with reset, so that its peer gets a reset."""
    try:
        if reset:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
    except OSError:
        pass


def shut(sock):
    """Sends the end (a FIN) and nothing else: closing a socket that still
    holds unread bytes would send a reset instead, so what the peer sends
    later is read and dropped until it ends (Proxy.draining)."""
    try:
        sock.shutdown(socket.SHUT_WR)
    except OSError:
        pass


class Flow:
    """One direction of a connection: bytes read from src, waiting for dst."""

    def __init__(self, name, src, dst):
        self.name = name
        self.src = src
        self.dst = dst
        self.pending = b""
        self.ended = False  # src sent its end; dst is shut for writing once pending is out
        self.shut = False


class Link:
    def __init__(self, client, server):
        self.client = client
        self.server = server
        self.up = Flow("up", client, server)
        self.down = Flow("down", server, client)

    def flows(self):
        return (self.up, self.down)


class Proxy:
    def __init__(self, target, cut):
        self.target = target
        self.cut = cut
        self.lost = False  # the cut came and no heal since
        self.cut_done = False  # the cut is made once, even after a heal
        self.forwarded = {"up": 0, "down": 0}
        self.accepted = 0
        self.links = []
        self.silent = []  # connections accepted while stalled, left unanswered
        self.draining = []  # sockets ended by a close cut, read until their peer ends
        self.selector = selectors.DefaultSelector()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.stdin_text = b""

    def port(self):
        return self.listener.getsockname()[1]

    # --- the cut -----------------------------------------------------------

    def room(self, flow):
        """How many more bytes the flow may forward before the cut."""
        if self.cut is None or self.cut_done or flow.name != self.cut[1]:
            return None
        return self.cut[2] - self.forwarded[flow.name]

    def make_cut(self):
        kind, direction, byte = self.cut
        self.cut_done = True
        self.lost = True
        if kind != "stall":
            for link in self.links:
                for sock in (link.client, link.server):
                    self.lose(sock, kind)
            self.links = []
        say("cut %s %s %d" % (kind, direction, byte))

    def lose(self, sock, kind):
        """Ends a socket as a lost server does, by a reset or a close."""
        if kind == "reset":
            drop(sock, True)
        else:
            shut(sock)
            self.draining.append(sock)

    def drain(self, sock):
        try:
            if sock.recv(CHUNK):
                return
        except BlockingIOError:
            return
        except OSError:
            pass
        self.draining.remove(sock)
        drop(sock, False)

    def heal(self):
        for link in self.links if self.lost and self.cut[0] == "stall" else []:
            drop(link.client, False)
            drop(link.server, False)
        if self.lost and self.cut[0] == "stall":
            self.links = []
        for sock in self.silent:
            drop(sock, False)
        self.silent = []
        self.lost = False
        say("healed")

    # --- forwarding --------------------------------------------------------

    def accept(self):
        try:
            client, _ = self.listener.accept()
        except OSError:
            return
        self.accepted += 1
        if self.lost:
            if self.cut[0] == "stall":
                self.silent.append(client)
            else:
                self.lose(client, self.cut[0])
            return
        try:
            server = socket.create_connection(("127.0.0.1", self.target))
        except OSError:
            drop(client, True)
            return
        for sock in (client, server):
            sock.setblocking(False)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.links.append(Link(client, server))

    def read(self, link, flow):
        room = self.room(flow)
        if room is not None and room <= 0:
            self.make_cut()
            return
        try:
            data = flow.src.recv(CHUNK if room is None else min(CHUNK, room))
        except BlockingIOError:
            return
        except OSError:
            self.close_link(link)
            return
        if not data:
            flow.ended = True
            return
        flow.pending += data

    def write(self, link, flow):
        try:
            sent = flow.dst.send(flow.pending)
        except BlockingIOError:
            return
        except OSError:
            self.close_link(link)
            return
        flow.pending = flow.pending[sent:]
        self.forwarded[flow.name] += sent
        room = self.room(flow)
        if room is not None and room <= 0 and not flow.pending:
            self.make_cut()

    def close_link(self, link):
        if link in self.links:
            self.links.remove(link)
            drop(link.client, False)
            drop(link.server, False)

    def settle(self, link):
        """Passes a source's end on once its bytes are out; drops a link whose
        two directions have ended."""
        for flow in link.flows():
            if flow.ended and not flow.pending and not flow.shut:
                flow.shut = True
                try:
                    flow.dst.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
        if link.up.shut and link.down.shut:
            self.close_link(link)

    def command(self):
        data = os.read(sys.stdin.fileno(), 4096)
        if not data:
            return False
        self.stdin_text += data
        while b"\n" in self.stdin_text:
            line, self.stdin_text = self.stdin_text.split(b"\n", 1)
            line = line.strip()
            if line == b"totals":
                say("totals %d %d %d" % (self.forwarded["up"], self.forwarded["down"],
                                         self.accepted))
            elif line == b"heal":
                self.heal()
        return True

    def serve(self):
        while True:
            self.selector = selectors.DefaultSelector()
            self.selector.register(sys.stdin.fileno(), selectors.EVENT_READ, ("stdin", None, None))
            self.selector.register(self.listener, selectors.EVENT_READ, ("accept", None, None))
            for sock in self.draining:
                sock.setblocking(False)
                self.selector.register(sock, selectors.EVENT_READ, ("drain", sock, None))
            stalled = self.lost and self.cut[0] == "stall"
            for link in [] if stalled else self.links:
                wanted = {}
                for flow in link.flows():
                    if flow.pending:
                        wanted.setdefault(flow.dst, []).append(("write", flow))
                    elif not flow.ended:
                        wanted.setdefault(flow.src, []).append(("read", flow))
                for sock, jobs in wanted.items():
                    events = 0
                    for job, _ in jobs:
                        events |= selectors.EVENT_WRITE if job == "write" else selectors.EVENT_READ
                    self.selector.register(sock, events, ("link", link, jobs))
            for key, events in self.selector.select():
                kind, link, jobs = key.data
                if kind == "stdin":
                    if not self.command():
                        return
                elif kind == "accept":
                    self.accept()
                elif kind == "drain":
                    self.drain(link)
                else:
                    for job, flow in jobs:
                        if link not in self.links or (self.lost and self.cut[0] == "stall"):
                            break
                        if job == "write" and events & selectors.EVENT_WRITE:
                            self.write(link, flow)
                        elif job == "read" and events & selectors.EVENT_READ:
                            self.read(link, flow)
                    if link in self.links and not self.lost:
                        self.settle(link)
                # A cut made while handling one socket invalidates the others
                # of this round: select again on what is left.
                if self.lost and kind == "link":
                    break
            self.selector.close()


def main():
    parser = argparse.ArgumentParser(description="A TCP proxy that loses its server at a byte.")
    parser.add_argument("--target", type=int, required=True, help="the server's port on 127.0.0.1")
    parser.add_argument("--cut", type=parse_cut, help="KIND:DIRECTION:BYTE (see the docstring)")
    args = parser.parse_args()
    proxy = Proxy(args.target, args.cut)
    say(str(proxy.port()))
    proxy.serve()


if __name__ == "__main__":
    main()
