#!/usr/bin/env python3
"""Loopback test server.

  testserver.py [--log FILE] [--port-file FILE] [--lifetime S]
                PROTOCOL [--idle-timeout S] [--fault FAULT]... [protocol options]

Listens on 127.0.0.1 on a port chosen by the system, prints that port as the
first line of standard output (and writes it to --port-file when given), and
serves every connection in its own thread with the protocol module named
PROTOCOL.  Every event is logged as one JSON line to --log.

The server ends when its standard input closes (the test that started it has
ended), or once it has had no connection open and moved no byte for
--lifetime seconds, so it never outlives its test and never ends a client
that is still at work.  A connection on which the peer sends nothing is
closed once nothing at all has moved on the server for --idle-timeout
seconds.

See README.md in this folder for the module interface and the faults.
"""

import argparse
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import dcacheserver  # noqa: E402
import nativeserver  # noqa: E402
import qdtpserver  # noqa: E402
import rpcserver  # noqa: E402
from servercore import (ACTIVITY, GENERIC_FAULTS, SERVER_REQUESTS, Connection, ConnectionLog, Faults,  # noqa: E402
                        Hold, IdleTimeout, Log, parse_fault, peer_gone)

PROTOCOLS = {
    "dcache": dcacheserver,
    "native": nativeserver,
    "qdtp": qdtpserver,
    "rpc": rpcserver,
}

DEFAULT_IDLE_TIMEOUT = 60.0


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        description=__doc__.splitlines()[0],
        epilog="Generic faults: " + "; ".join("%s%s" % item for item in
                                              sorted(GENERIC_FAULTS.items())))
    parser.add_argument("--port-file", help="also write the port to this file")
    parser.add_argument("--log", help="append one JSON line per event to this file")
    parser.add_argument("--lifetime", type=float, default=60.0,
                        help="end after this many seconds without a connection open and "
                        "without a byte moved (default 60)")
    protocols = parser.add_subparsers(dest="protocol", metavar="PROTOCOL", required=True)
    for name, module in sorted(PROTOCOLS.items()):
        known = dict(GENERIC_FAULTS, **module.FAULTS)
        sub = protocols.add_parser(
            name, help=module.__doc__.splitlines()[0],
            epilog="Faults: " + "; ".join("%s%s" % item for item in sorted(known.items())))
        sub.add_argument("--idle-timeout", type=float, default=DEFAULT_IDLE_TIMEOUT,
                         help="close a connection silent for this many seconds while the "
                         "whole server is (default %g)" % DEFAULT_IDLE_TIMEOUT)
        sub.add_argument("--fault", action="append", default=[], metavar="FAULT",
                         type=fault_type(known), help="misbehave on purpose (repeatable)")
        sub.add_argument("--hold", metavar="EVENT:N[:TEXT]", type=hold_type,
                         help="stop the thread that logs the N-th EVENT entry (whose line "
                         "holds TEXT) until a line 'go' arrives on standard input")
        module.add_arguments(sub)
    arguments = parser.parse_args(argv)
    arguments.faults = Faults(arguments.fault)
    return arguments


def fault_type(known):
    def parse(text):
        try:
            return parse_fault(text, known)
        except ValueError as error:
            raise argparse.ArgumentTypeError(str(error))
    return parse


def hold_type(text):
    try:
        return Hold(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error))


def end_when_stdin_closes(log):
    """Ends the server when standard input closes; a line "go" releases the
    hold, a line "hold EVENT:N[:TEXT]" puts a new hold in its place, counted
    from then on (logged as `armed`), so that one server holds one run after
    another; a line "heal" ends the server-wide faults (logged as `healed`),
    and a line "lose" loses the server from then on (logged as `lost`): a
    request read later, a held one too, is dropped with its connection
    before it is carried out, and a new connection is closed at accept,
    until a "heal"."""
    try:
        for line in sys.stdin.buffer:
            if line.strip() == b"go" and log.hold is not None:
                log.hold.release()
            if line.startswith(b"hold "):
                hold = Hold(line[5:].rstrip(b"\n").decode("utf-8"))
                with log.lock:
                    log.hold = hold
                log.write(event="armed")
            if line.strip() == b"heal":
                SERVER_REQUESTS.healed = True
                log.write(event="healed")
            if line.strip() == b"lose":
                SERVER_REQUESTS.healed = False
                SERVER_REQUESTS.gone = True
                SERVER_REQUESTS.lost = True
                log.write(event="lost")
    except (OSError, ValueError):
        pass
    os._exit(0)


def end_when_unused(seconds):
    """Ends the server once it has had no connection open and moved no byte
    for that long."""
    def watch():
        while True:
            left = seconds - ACTIVITY.unused_for()
            if left <= 0:
                os._exit(0)
            time.sleep(left)
    threading.Thread(target=watch, daemon=True).start()


def serve_connection(sock, arguments, log):
    try:
        if arguments.faults.get("close-on-accept") is not None:
            log.write(event="fault", name="close-on-accept", request=0)
            return
        if SERVER_REQUESTS.gone and not SERVER_REQUESTS.healed:
            log.write(event="fault", name="gone-after", request=0)
            return
        connection = Connection(sock, arguments.faults, log, arguments.idle_timeout)
        PROTOCOLS[arguments.protocol].serve(connection, arguments, log)
        if connection.silenced:
            connection.linger()
    except IdleTimeout:
        log.write(event="idle", seconds=arguments.idle_timeout)
    except OSError as error:
        if not peer_gone(error):
            log.write(event="error", text=str(error))
    finally:
        try:
            sock.close()
        except OSError:
            pass
        ACTIVITY.closed()
        log.write(event="closed")


def main(argv):
    arguments = parse_arguments(argv)
    log = Log(arguments.log, arguments.hold)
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

    threading.Thread(target=end_when_stdin_closes, args=(log,), daemon=True).start()
    end_when_unused(arguments.lifetime)

    number = 0
    while True:
        sock, _ = listener.accept()
        number += 1
        ACTIVITY.opened()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        connection_log = ConnectionLog(log, number)
        connection_log.write(event="accepted")
        threading.Thread(target=serve_connection, args=(sock, arguments, connection_log),
                         daemon=True).start()


if __name__ == "__main__":
    main(sys.argv[1:])
