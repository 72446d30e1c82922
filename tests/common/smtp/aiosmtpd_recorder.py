#!/usr/bin/python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1 that records every message it
accepts, appended to OUTFILE as "FROM <sender>", one "TO <recipient>" line a
recipient, "CONTENT <n>" and then the n bytes of the message content as the
server received it, followed by a line end.

usage: aiosmtpd_recorder.py OUTFILE [PORT]

The server listens on PORT (default: one the system chooses), which is
printed on the first line of standard output. The server stops
on SIGTERM or after 60 seconds.
"""

import asyncio
import signal
import sys

from aiosmtpd.smtp import SMTP


class Recorder:
    def __init__(self, path):
        self.path = path

    async def handle_DATA(self, server, session, envelope):
        record = "FROM %s\n" % envelope.mail_from
        record += "".join("TO %s\n" % rcpt for rcpt in envelope.rcpt_tos)
        record += "CONTENT %d\n" % len(envelope.content)
        with open(self.path, "ab") as out:
            out.write(record.encode("latin-1") + envelope.content + b"\n")
        return "250 Message accepted"


async def serve(path, port):
    loop = asyncio.get_running_loop()
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, lambda: stop.done() or stop.set_result(None))
    handler = Recorder(path)
    server = await loop.create_server(lambda: SMTP(handler, hostname="recorder.test"), "127.0.0.1", port)
    print(server.sockets[0].getsockname()[1], flush=True)
    try:
        await asyncio.wait_for(stop, 60)
    except asyncio.TimeoutError:
        pass
    server.close()
    await server.wait_closed()


def main():
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    asyncio.run(serve(sys.argv[1], port))


if __name__ == "__main__":
    main()
