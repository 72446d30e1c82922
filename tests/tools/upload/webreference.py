"""Which file a web server answers each link of a page with.

    webreference.py ROOT REQUESTS

ROOT is a tree of files whose contents each hold the marker "FILE:" and the
hex of the file's path below ROOT. REQUESTS holds one request a line: the
hex of a page's path below ROOT, a blank, and the hex of a link as the page
writes it. Two of Python's own web servers serve ROOT on 127.0.0.1 (free
ports): the stock http.server handler, and the same handler answering the
file whose name holds exactly the bytes the path's escapes write (the stock
one decodes the path as UTF-8, so it cannot answer a name that is not). The
link is resolved against the page's address as a browser does (RFC 3986,
urllib.parse.urljoin; bytes that a request line cannot hold raw are sent
escaped), requested from both, and the answers printed one a line: the hex
of the answering file's path for each server ("-" for none: no file, or no
marker, or no answer), separated by a blank. Where the two differ, the
stock handler is the one that cannot answer: a name that is not UTF-8, an
escaped "/" (which it reads as a folder's end) or an escaped NUL (on which it
fails).
"""

import http.client
import http.server
import os
import re
import sys
import threading
import urllib.parse

MARKER = re.compile(rb"FILE:([0-9a-f]*)")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class ExactHandler(QuietHandler):
    """Maps each segment of the path to the name its escapes spell, byte for
    byte. A segment that spells a "/" or a NUL names no file; "." and ".."
    are skipped as the stock handler skips them."""

    def translate_path(self, path):
        path = path.split("?", 1)[0].split("#", 1)[0]
        parts = []
        for word in path.split("/"):
            name = urllib.parse.unquote_to_bytes(word.encode("latin-1"))
            if not name or name in (b".", b".."):
                continue
            if b"/" in name or b"\0" in name:
                return ""  # opens nothing: not found
            parts.append(os.fsdecode(name))
        return os.path.join(self.directory, *parts)


class Server(http.server.ThreadingHTTPServer):
    # The stock handler fails on a NUL in a name it opens: the request gets
    # no answer, which counts as no file.
    def handle_error(self, request, client_address):
        pass


def serve(handler, root):
    def make(*args, **kwargs):
        return handler(*args, directory=root, **kwargs)

    server = Server(("127.0.0.1", 0), make)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def request_path(page, link):
    base = "http://127.0.0.1/" + urllib.parse.quote(page, safe="/")
    target = urllib.parse.urljoin(base, link.decode("latin-1"))
    parts = urllib.parse.urlsplit(target)
    path = parts.path or "/"
    if parts.query:
        path += "?" + parts.query
    # A request line holds printable ASCII only: other bytes go escaped.
    return "".join(c if 0x20 < ord(c) < 0x7f else "%%%02X" % ord(c) for c in path)


def answer(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        body = response.read()
    except (http.client.HTTPException, OSError):
        return "-"
    finally:
        connection.close()
    found = MARKER.search(body) if response.status == 200 else None
    return found.group(1).decode() if found else "-"


def main():
    root, requests = sys.argv[1], sys.argv[2]
    servers = [serve(QuietHandler, root), serve(ExactHandler, root)]
    with open(requests, encoding="ascii") as lines:
        for line in lines:
            page, link = (bytes.fromhex(field) for field in line.rstrip("\n").split(" "))
            path = request_path(page, link)
            stock, exact = (answer(s.server_address[1], path) for s in servers)
            print(stock, exact, flush=True)
    for server in servers:
        server.shutdown()


if __name__ == "__main__":
    main()
