"""dcache: the document cache's byte connection (header exchange, then a document).

Each side first sends one header: the line "ODHDR", then name=value lines
("ver", "type", "sz" when the size is known, "ref" when set, "Z",
"yourtcp"/"mytcp" as a dotted address, a comma and a port) and a NUL byte.
This server reads the client's header (a lone NUL counts as an empty one),
answers with its own, naming the client's endpoint as "yourtcp" and its
own as "mytcp" (unless --no-endpoints), and then serves one document:

  --serve download  send a header with sz=SIZE and ref, then SIZE bytes of
                    the pattern (byte i is (i * 31 + 7) mod 256), in one
                    go with the header (never blocking on the reader for
                    longer than the idle time-out), then close;
  --serve upload    read the client's document header, then its bytes up
                    to "sz" or, without a size, up to the client's
                    half-close (its end of output); log `upload` with
                    `bytes`, `crc32` and `refno`, then close.
  --serve none      negotiate only, then wait for the client to close.

Log events: `client_header` (`fields`), `upload` (`bytes`, `crc32`,
`refno`, `size`), `download` (`bytes`).  Protocol faults:

  garbage-header    answer "XYZZY\\n" junk instead of a header
  close-mid-header  send the first 10 bytes of the header, then close
  split-header=MS   send the header one byte at a time, MS ms apart
  header-with-data  send the header and the first download bytes in one
                    write (the default for download; with --serve none:
                    16 pattern bytes follow the header in the same write)
"""

import time
import zlib

FAULTS = {
    "garbage-header": "answer junk instead of a header",
    "close-mid-header": "send the first 10 header bytes, then close",
    "split-header": "=MS: send the header one byte at a time, MS ms apart",
    "header-with-data": "send 16 pattern bytes with the header in one write",
}

MAX_HEADER = 1024


def add_arguments(parser):
    parser.add_argument("--serve", choices=["download", "upload", "none"], default="none",
                        help="what follows the header exchange (default none)")
    parser.add_argument("--size", type=int, default=0, help="download size in bytes")
    parser.add_argument("--refno", type=int, default=1, help="ref of the download header")
    parser.add_argument("--no-endpoints", action="store_true",
                        help="leave yourtcp and mytcp out of the answer header")


# Byte i is (i * 31 + 7) mod 256, so the pattern repeats every 256 bytes.
_CYCLE = bytes(((i * 31 + 7) & 0xFF) for i in range(256))


def pattern(start, count):
    offset = start % 256
    return (_CYCLE * ((offset + count) // 256 + 1))[offset:offset + count]


def read_header(connection):
    """The fields of one header, or None when the peer closed first."""
    raw = bytearray()
    while True:
        byte = connection.read_byte()
        if byte is None:
            return None
        if byte == b"\0":
            break
        raw += byte
        if len(raw) > MAX_HEADER:
            raise OSError("header longer than %d bytes" % MAX_HEADER)
    if not raw:
        return {}
    lines = raw.decode("latin-1").split("\n")
    if lines[0].strip() != "ODHDR":
        raise OSError("header without ODHDR: %r" % bytes(raw[:40]))
    fields = {}
    for line in lines[1:]:
        line = line.strip()
        if line:
            name, _, value = line.partition("=")
            fields[name.strip().lower()] = value.strip()
    return fields


def header(peer, own, size=None, refno=None):
    text = "ODHDR\nver=1\ntype=7\n"
    if size is not None:
        text += "sz=%d\n" % size
    if refno is not None:
        text += "ref=%d\n" % refno
    text += "Z=0\n"
    if peer:
        text += "yourtcp=%s,%d\n" % peer
    if own:
        text += "mytcp=%s,%d\n" % own
    return text.encode("latin-1") + b"\0"


def send_answer(connection, answer, extra, arguments):
    request = connection.next_request()
    faults = arguments.faults
    if faults.get("garbage-header", request) is not None:
        connection.fault("garbage-header", request)
        connection.send(b"XYZZY\njunk=1\n\0")
        return False
    if faults.get("close-mid-header", request) is not None:
        connection.fault("close-mid-header", request)
        connection.send(answer[:10])
        return False
    split = faults.number("split-header", request)
    if split is not None:
        connection.fault("split-header", request)
        for at in range(len(answer)):
            connection.send(answer[at:at + 1])
            time.sleep(split / 1000.0)
        if extra:
            connection.send(extra)
        return True
    return connection.answer(answer + extra, request)


def serve(connection, arguments, log):
    client = read_header(connection)
    if client is None:
        log.write(event="error", text="closed before its header")
        return
    log.write(event="client_header", fields=client)
    peer = connection.sock.getpeername()
    own = connection.sock.getsockname()
    ends = (None, None) if arguments.no_endpoints else (peer, own)
    extra = b""
    if arguments.serve == "none" and arguments.faults.get("header-with-data") is not None:
        extra = pattern(0, 16)
    if arguments.serve == "download":
        extra = header(None, None, arguments.size, arguments.refno) + pattern(0, arguments.size)
    if not send_answer(connection, header(*ends), extra, arguments):
        return
    if arguments.serve == "download":
        log.write(event="download", bytes=arguments.size)
        return
    if arguments.serve == "upload":
        receive_upload(connection, log)
        return
    connection.linger()


def receive_upload(connection, log):
    document = read_header(connection)
    if document is None:
        log.write(event="error", text="closed before the document header")
        return
    size = int(document["sz"]) if "sz" in document else None
    count = 0
    crc = 0
    while size is None or count < size:
        if not connection.buffer and not connection.fill():
            break
        chunk = bytes(connection.buffer)
        connection.buffer.clear()
        if size is not None:
            chunk = chunk[:size - count]
        count += len(chunk)
        crc = zlib.crc32(chunk, crc)
    log.write(event="upload", bytes=count, crc32=crc, refno=int(document.get("ref", -1)),
              size=-1 if size is None else size)
