#!/usr/bin/env python3
"""Loopback test server.

Listens on 127.0.0.1 on a port chosen by the system, prints that port as the
first line of standard output (and writes it to --port-file when given), and
serves every connection in its own thread with the protocol module named by
--protocol.  Each request received is logged as one JSON line to --log.

The server ends when its standard input closes (the test that started it has
ended) or after --lifetime seconds, whichever comes first, so it never
outlives its test.

Protocol modules live in this folder; each defines add_arguments(parser) and
serve(connection, arguments, log).  Add a module by listing it in PROTOCOLS.
"""

import argparse
import json
import os
import socket
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import rpcserver  # noqa: E402

PROTOCOLS = {
    "rpc": rpcserver,
}


class Log:
    """JSON lines, one per event, flushed at once so tests can read them."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.file = open(path, "a", encoding="utf-8") if path else None

    def write(self, **entry):
        if self.file is None:
            return
        with self.lock:
            self.file.write(json.dumps(entry, sort_keys=True) + "\n")
            self.file.flush()


class ConnectionLog:
    """The log as one connection sees it: every entry carries its number."""

    def __init__(self, log, number):
        self.log = log
        self.number = number

    def write(self, **entry):
        self.log.write(conn=self.number, **entry)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--protocol", choices=sorted(PROTOCOLS), default="rpc")
    parser.add_argument("--port-file", help="also write the port to this file")
    parser.add_argument("--log", help="append one JSON line per event to this file")
    parser.add_argument("--lifetime", type=float, default=60.0,
                        help="end after this many seconds (default 60)")
    parser.add_argument("--close-on-accept", action="store_true",
                        help="close every connection right after accepting it")
    for module in PROTOCOLS.values():
        module.add_arguments(parser)
    return parser.parse_args(argv)


def end_when_stdin_closes():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except (OSError, ValueError):
        pass
    os._exit(0)


def end_after(seconds):
    timer = threading.Timer(seconds, lambda: os._exit(0))
    timer.daemon = True
    timer.start()


def serve_connection(connection, arguments, log):
    try:
        if not arguments.close_on_accept:
            PROTOCOLS[arguments.protocol].serve(connection, arguments, log)
    except OSError as error:
        log.write(event="error", text=str(error))
    finally:
        try:
            connection.close()
        except OSError:
            pass
        log.write(event="closed")


def main(argv):
    arguments = parse_arguments(argv)
    log = Log(arguments.log)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    port = listener.getsockname()[1]
    if arguments.port_file:
        with open(arguments.port_file + ".tmp", "w") as out:
            out.write("%d\n" % port)
        os.replace(arguments.port_file + ".tmp", arguments.port_file)
    print(port, flush=True)

    threading.Thread(target=end_when_stdin_closes, daemon=True).start()
    end_after(arguments.lifetime)

    number = 0
    while True:
        connection, _ = listener.accept()
        number += 1
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        connection_log = ConnectionLog(log, number)
        connection_log.write(event="accepted")
        threading.Thread(target=serve_connection, args=(connection, arguments, connection_log),
                         daemon=True).start()


if __name__ == "__main__":
    main(sys.argv[1:])
