#!/usr/bin/env python3
"""Times Python's email parser on the bodies of bench_multimime (benchbody.h,
rebuilt here byte for byte) and prints MB/s beside which bench_multimime's
figures can be put. Run it by hand:
    python3 benchmarks/common/multimime/bench_multimime_email.py"""
import sys
import time
from email import policy
from email.parser import BytesParser

BOUNDARY = b"--qdbenchBOUNDARYqdbench"
PART_HEADER = b"Content-Type: application/octet-stream\r\n\r\n"


def noise_block():
    out = bytearray(65536)
    state = 19
    for i in range(65536):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out[i] = state & 0xFF
    return bytes(out)


def make_body(total, parts):
    block = noise_block()
    doubled = block + block
    overhead = len(BOUNDARY) + 2 + len(PART_HEADER) + 2
    payload = total // parts - overhead if total // parts > overhead else 1
    pieces = []
    for i in range(parts):
        pieces.append(BOUNDARY + b"\r\n" + PART_HEADER)
        left = payload
        offset = (i * 7919) % len(block)
        while left > 0:
            n = min(left, len(block))
            pieces.append(doubled[offset:offset + n])
            left -= n
        pieces.append(b"\r\n")
    pieces.append(BOUNDARY + b"--\r\n")
    return b"".join(pieces)


def main():
    head = b'Content-Type: multipart/mixed; boundary="' + BOUNDARY[2:] + b'"\r\n\r\n'
    for megabytes, parts in ((100, 1), (100, 100), (100, 10000), (1, 100), (10, 100)):
        body = make_body(megabytes * 1000000, parts)
        start = time.perf_counter()
        message = BytesParser(policy=policy.compat32).parsebytes(head + body)
        seconds = time.perf_counter() - start
        found = len(message.get_payload())
        if found != parts:
            print(f"{megabytes} MB / {parts} parts: python found {found} parts", file=sys.stderr)
            return 1
        print(f"email.parser {megabytes:>3} MB {parts:>6} parts  {seconds * 1000:10.0f} ms"
              f"  {len(body) / seconds / 1e6:8.1f} MB/s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
