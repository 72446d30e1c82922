"""Loopback peer for the socket tests (standard library only).

Every mode prints one line first ("ready" or the listening port) so that the
test knows the peer is in place, and gives up after 300 seconds at the latest.

  echo             listen on 127.0.0.1, accept one connection, echo until EOF
  sink             listen, accept one, read until EOF, print the byte count
  slowsend S TEXT  listen, accept one, wait S seconds, send TEXT, close
  stall            listen, accept one, read nothing until stdin closes
  reset TEXT       listen, accept one, wait for a byte, send TEXT, then reset
                   the connection
  connect P TEXT   connect to 127.0.0.1:P, send TEXT, shut down writing,
                   print everything received until EOF
  unixecho PATH S  wait S seconds, listen on the Unix socket PATH, accept one,
                   echo until EOF
"""
import os
import signal
import socket
import struct
import sys
import time

# Never outlives a wedged test (ctest ends one after 600 s); a passing test
# stops it long before.
signal.alarm(300)


def say(text):
    sys.stdout.write(f"{text}\n")
    sys.stdout.flush()


def listener(backlog=1):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    s.listen(backlog)
    say(s.getsockname()[1])
    return s


def echo(conn):
    while True:
        data = conn.recv(65536)
        if not data:
            break
        conn.sendall(data)
    conn.close()


def main():
    mode = sys.argv[1]
    if mode == "echo":
        conn, _ = listener().accept()
        echo(conn)
    elif mode == "sink":
        conn, _ = listener().accept()
        total = 0
        while True:
            data = conn.recv(65536)
            if not data:
                break
            total += len(data)
        say(total)
    elif mode == "slowsend":
        conn, _ = listener().accept()
        time.sleep(float(sys.argv[2]))
        conn.sendall(sys.argv[3].encode())
        conn.close()
    elif mode == "reset":
        conn, _ = listener().accept()
        # The client's byte tells that it is connected (a reset before that
        # would end its connect instead).
        conn.recv(1)
        conn.sendall(sys.argv[2].encode())
        # Lingering for no time makes close() send RST instead of FIN.
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()
    elif mode == "stall":
        conn, _ = listener().accept()
        sys.stdin.read()
        conn.close()
    elif mode == "connect":
        say("ready")
        conn = socket.create_connection(("127.0.0.1", int(sys.argv[2])), timeout=120)
        conn.sendall(sys.argv[3].encode())
        conn.shutdown(socket.SHUT_WR)
        received = b""
        while True:
            data = conn.recv(65536)
            if not data:
                break
            received += data
        say(received.decode())
    elif mode == "unixecho":
        say("ready")
        time.sleep(float(sys.argv[3]))
        path = sys.argv[2]
        if os.path.exists(path):
            os.unlink(path)
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(path)
        s.listen(1)
        conn, _ = s.accept()
        echo(conn)
    else:
        sys.exit(f"unknown mode {mode}")


main()
