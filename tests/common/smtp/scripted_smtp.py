#!/usr/bin/env python3
"""A scripted SMTP server for tests: speaks the server side of the mail
dialogue on 127.0.0.1 with replies chosen by the test, and records every byte
the client sends.

usage: scripted_smtp.py LOGFILE SCENARIO_JSON [PORT]

The scenario is a JSON object:
  "greeting": the greeting reply, or null to close the connection at once
              (default "220 scripted ready")
  "replies":  verb -> list of replies, used in turn (the last one repeats);
              a null reply closes the connection instead of answering
  "end":      the reply after the data's final dot (default "250 accepted"),
              or null to close instead
  "flood":    [TEXT, COUNT]: the greeting goes out without its CRLF and is
              followed by COUNT bytes of TEXT repeated (the last repetition
              cut short); then the server falls silent as after false
A reply of false says nothing, then or ever after: the server reads until
the client closes the connection. A reply may hold several lines separated
by CRLF; each reply gets a final CRLF. The server listens on PORT (default:
one the system chooses), which is printed on the first line of standard
output. One connection is served; everything is bounded by time limits.
"""

import json
import socket
import sys

DEFAULTS = {
    "HELO": ["250 hello"],
    "EHLO": ["502 not implemented"],
    "MAIL": ["250 sender ok"],
    "RCPT": ["250 recipient ok"],
    "DATA": ["354 go ahead"],
    "RSET": ["250 reset"],
    "NOOP": ["250 ok"],
    "QUIT": ["221 bye"],
}
LIMIT = 10 * 1024 * 1024


class Closed(Exception):
    pass


class Silent(Exception):
    pass


class Session:
    def __init__(self, conn, log, scenario):
        self.conn = conn
        self.log = log
        self.buffer = b""
        self.replies = dict(DEFAULTS)
        self.replies.update(scenario.get("replies", {}))
        self.used = {}
        self.scenario = scenario

    def receive(self):
        data = self.conn.recv(65536)
        if not data:
            raise Closed()
        self.log.write(data)
        self.log.flush()
        self.buffer += data
        if len(self.buffer) > LIMIT:
            raise Closed()

    def read_until(self, marker):
        while marker not in self.buffer:
            self.receive()
        at = self.buffer.index(marker) + len(marker)
        chunk, self.buffer = self.buffer[:at], self.buffer[at:]
        return chunk

    def reply(self, text):
        if text is None:
            raise Closed()
        if text is False:
            raise Silent()
        self.conn.sendall(text.encode("latin-1") + b"\r\n")

    def next_reply(self, verb):
        options = self.replies.get(verb, ["500 unknown command"])
        index = self.used.get(verb, 0)
        self.used[verb] = index + 1
        return options[min(index, len(options) - 1)]

    def flood(self, greeting, text, count):
        self.conn.sendall(greeting.encode("latin-1"))
        piece = text.encode("latin-1") * max(1, 65536 // len(text))
        while count > 0:
            self.conn.sendall(piece[:count])
            count -= min(count, len(piece))
        raise Silent()

    def run(self):
        if "flood" in self.scenario:
            self.flood(self.scenario.get("greeting", "220 "), *self.scenario["flood"])
        self.reply(self.scenario.get("greeting", "220 scripted ready"))
        while True:
            line = self.read_until(b"\n")
            verb = line.split(b" ")[0].split(b":")[0].strip().upper().decode("latin-1")
            answer = self.next_reply(verb)
            self.reply(answer)
            if verb == "QUIT":
                return
            if verb == "DATA" and answer and answer.startswith("354"):
                self.read_until(b"\r\n.\r\n")
                self.reply(self.scenario.get("end", "250 accepted"))


def main():
    log_path, scenario = sys.argv[1], json.loads(sys.argv[2])
    port = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    # A fixed port may still have connections of an earlier server waiting.
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    listener.settimeout(120)  # only a hang waits this long
    print(listener.getsockname()[1], flush=True)
    with open(log_path, "wb") as log:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            return
        conn.settimeout(120)
        session = Session(conn, log, scenario)
        try:
            session.run()
        except Silent:
            try:
                while True:
                    session.receive()
            except (Closed, socket.timeout, ConnectionError):
                pass
        except (Closed, socket.timeout, ConnectionError):
            pass
        finally:
            conn.close()
            listener.close()


if __name__ == "__main__":
    main()
