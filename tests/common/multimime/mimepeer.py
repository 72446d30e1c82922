#!/usr/bin/env python3
"""Real multipart peers for the multipart reader's tests.

  mimepeer.py email DIR            write bodies made by Python's email package:
                                   DIR/<name>.body and DIR/<name>.boundary
  mimepeer.py split BODY BOUNDARY OUT
                                   split a body with Python's email parser and
                                   write its parts to OUT: per part a line
                                   "PART <header count> <payload length>", one
                                   line "name<TAB>value" per header field, the
                                   payload bytes and a line feed
  mimepeer.py listen OUT           accept one HTTP POST on 127.0.0.1 (the port is
                                   printed first), save its body to OUT and its
                                   boundary to OUT.boundary, answer 200 and end
"""

import io
import random
import re
import socket
import sys
from email.encoders import encode_noop
from email.generator import BytesGenerator
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email import policy
from email.parser import BytesParser


def flatten(msg):
    out = io.BytesIO()
    BytesGenerator(out, policy=policy.compat32.clone(linesep="\r\n")).flatten(msg, linesep="\r\n")
    raw = out.getvalue()
    # The body starts after the outer header's empty line.
    return raw[raw.index(b"\r\n\r\n") + 4:]


def binary_part(data, name):
    part = MIMEApplication(data, "octet-stream", _encoder=encode_noop)
    part["Content-Transfer-Encoding"] = "binary"
    part.add_header("Content-Disposition", "attachment", filename=name)
    return part


def write_body(directory, name, msg):
    body = flatten(msg)
    with open(f"{directory}/{name}.body", "wb") as f:
        f.write(body)
    with open(f"{directory}/{name}.boundary", "w") as f:
        f.write("--" + msg.get_boundary())


def make_email(directory):
    rng = random.Random(19)
    boundary = "qdpeerBOUNDARY42"
    near_misses = (b"\r\n--qdpeerBOUNDARY4X" + b"\r\n\r\n--qdpeerBOUND" + b"\r\r\n--q" +
                   b"--qdpeerBOUNDARY42" + b"\r\n-" + b"\r\n--qdpeerBOUNDARY4")

    msg = MIMEMultipart("mixed", boundary=boundary)
    msg.attach(MIMEText("first line\r\nsecond line\r\n", "plain"))
    msg.attach(MIMEText("", "plain"))
    msg.attach(binary_part(near_misses, "nearmiss.bin"))
    msg.attach(binary_part(bytes(rng.randrange(256) for _ in range(1500)), "random.bin"))
    msg.attach(binary_part(b"\r\n", "crlf.bin"))
    write_body(directory, "edge", msg)

    msg = MIMEMultipart("form-data")
    sizes = [10240, 10241, 0, 1, 100000]
    for i, size in enumerate(sizes):
        msg.attach(binary_part(bytes(rng.randrange(256) for _ in range(size)), f"p{i}.bin"))
    write_body(directory, "sizes", msg)

    msg = MIMEMultipart("mixed")
    for i in range(150):
        msg.attach(MIMEText("x" * (i % 7) * 13, "plain"))
    write_body(directory, "many", msg)


def split(body_path, boundary, out_path):
    with open(body_path, "rb") as f:
        body = f.read()
    param = boundary[2:]
    head = f'Content-Type: multipart/mixed; boundary="{param}"\r\n\r\n'.encode()
    msg = BytesParser(policy=policy.compat32).parsebytes(head + body)
    with open(out_path, "wb") as out:
        for part in msg.get_payload():
            payload = part._payload
            if isinstance(payload, str):
                payload = payload.encode("ascii", "surrogateescape")
            items = part.items()
            out.write(f"PART {len(items)} {len(payload)}\n".encode())
            for name, value in items:
                out.write(f"{name}\t{value}\n".encode("utf-8", "surrogateescape"))
            out.write(payload + b"\n")


def listen(out_path):
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(120)  # only a hang waits this long
    print(server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    conn.settimeout(120)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            sys.exit(1)
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    length = int(re.search(rb"(?i)content-length:\s*(\d+)", head).group(1))
    boundary = re.search(rb"(?i)content-type:.*boundary=([^\r\n;]+)", head).group(1)
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            sys.exit(1)
        body += chunk
    with open(out_path, "wb") as f:
        f.write(body)
    with open(out_path + ".boundary", "wb") as f:
        f.write(b"--" + boundary.strip(b'"'))
    conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")
    conn.close()
    print("saved", flush=True)


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "email":
        make_email(sys.argv[2])
    elif command == "split":
        split(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "listen":
        listen(sys.argv[2])
    else:
        sys.exit(2)
