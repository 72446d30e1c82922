#!/usr/bin/env python3
"""Uploads real manuals with both uploaders and compares what was stored
with how a browser reads the pages and with what a web server answers.

    real-manuals.py BUILD-DIR SCRATCH-DIR NAME=FOLDER...

Each NAME=FOLDER is a manual's tree, copied (links followed) to
SCRATCH-DIR/www/NAME. Both uploaders (qdupload and qdwebload, over the native
protocol, from the disk) upload www to a loopback test server of their own;
nginx serves the same www on 127.0.0.1. Then for every page:

- its stored title against the title html5lib reads (document.title);
- its stored text (with the text the page's links stay as) against the text
  html5lib reads in the page (no comments, scripts, styles or templates; runs
  of blanks as one);
- its anchors' Hints against the links html5lib finds in the elements that
  make anchors, resolved with urllib.parse.urljoin as a browser does, each
  asked of nginx: a Hint must name the file nginx answers the link with (or,
  for a link nginx has no file for, the same missing path).

Prints a summary per manual and uploader, with the first pages that differ,
and ends with status 1 when a page is missing, 0 otherwise (differences are
findings to read, not failures of the run).
"""

import collections
import http.client
import json
import multiprocessing
import os
import re
import shutil
import socket
import subprocess
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# html5lib's reading of a page is the HTML differential test's.
sys.path.append(os.path.join(ROOT, "tests", "common", "server"))
from htmldifferential import (  # noqa: E402
    ANCHOR_ATTRIBUTES, SVG, XLINK_HREF, browser_address, local_name, parse, text_of)
from htmldifferential import title_of as differential_title_of  # noqa: E402

PAGE_HOST = "localhost"  # the uploaders' base host without -hopo


def title_of(tree):
    """The page's title, None for a page without one (its title is not
    compared)."""
    if not any(local_name(element) == "title" for element in tree.iter()):
        return None
    return differential_title_of(tree)


def anchor_links(tree):
    """The addresses of the links that make anchors, with the first BASE."""
    found, base = [], None

    def walk(element):
        nonlocal base
        name = local_name(element)
        if name is None or name == "template":
            return
        svg = element.tag.startswith(SVG)
        if name == "base" and base is None and element.get("href") is not None:
            base = element.get("href")
        for attribute, value in element.attrib.items():
            if (name, attribute) in ANCHOR_ATTRIBUTES and not (svg and name != "a"):
                found.append((name, value))
        if svg and name == "a" and element.get("href") is None and XLINK_HREF in element.attrib:
            found.append((name, element.get(XLINK_HREF)))
        for child in element:
            walk(child)

    walk(tree)
    return found, base


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    def __init__(self, root, scratch):
        self.port = free_port()
        folder = os.path.join(scratch, "nginx")
        os.makedirs(folder, exist_ok=True)
        conf = os.path.join(folder, "nginx.conf")
        with open(conf, "w") as f:
            f.write("""daemon off;
worker_processes 1;
pid %(d)s/nginx.pid;
error_log %(d)s/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path %(d)s/body;
    proxy_temp_path %(d)s/proxy;
    fastcgi_temp_path %(d)s/fastcgi;
    uwsgi_temp_path %(d)s/uwsgi;
    scgi_temp_path %(d)s/scgi;
    server {
        listen 127.0.0.1:%(p)d;
        root %(r)s;
        location / { try_files $uri =404; }
    }
}
""" % {"d": folder, "p": self.port, "r": root})
        self.process = subprocess.Popen(["nginx", "-c", conf, "-p", folder],
                                        stderr=subprocess.DEVNULL)
        self.connection = None
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                if self.process.poll() is not None:
                    raise SystemExit("real-manuals: nginx did not start (see %s)" % folder)
                import time
                time.sleep(0.1)
        self.cache = {}

    def answer(self, path):
        """The file below the root nginx serves for a decoded path, or None."""
        if path in self.cache:
            return self.cache[path]
        target = urllib.parse.quote("/" + path, safe="/", encoding="latin-1",
                                    errors="strict")
        for _ in range(2):
            try:
                if self.connection is None:
                    self.connection = http.client.HTTPConnection("127.0.0.1", self.port,
                                                                 timeout=30)
                self.connection.request("HEAD", target)
                response = self.connection.getresponse()
                response.read()
                break
            except (http.client.HTTPException, OSError):
                self.connection = None
        else:
            raise SystemExit("real-manuals: nginx gives no answer for %s" % target)
        served = path if response.status == 200 else None
        self.cache[path] = served
        return served

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)


def upload(program_args, scratch, name):
    """Runs one uploader against a test server of its own; the log's inserts."""
    log = os.path.join(scratch, name + ".log")
    if os.path.exists(log):
        os.remove(log)
    server = subprocess.Popen(
        [sys.executable, os.path.join(ROOT, "tests", "server", "testserver.py"), "--log", log,
         "--lifetime", "3600", "native", "--shared-store", "--dcache", "--anchor-records"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    port = server.stdout.readline().decode().strip()
    home = os.path.join(scratch, "home-" + name)
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, HOME=home, XDG_STATE_HOME=os.path.join(home, "state"), TZ="UTC",
               LC_ALL="C")
    for unset in ("QDUSER", "QDHOST", "QDPORT", "QDLANGUAGE", "QDPARENT", "QDVERBOSE"):
        env.pop(unset, None)
    args = [a.replace("PORT", port) for a in program_args]
    with open(os.path.join(scratch, name + ".out"), "wb") as out:
        status = subprocess.run(args, cwd=scratch, env=env, stdout=out,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL).returncode
    server.stdin.close()
    server.wait(timeout=600)
    pages = collections.OrderedDict()
    page = None
    # The log writes every byte of a text as the character of that code, so
    # that the texts read here are the stored bytes read as Latin-1.
    with open(log, encoding="utf-8") as f:
        for line in f:
            entry = json.loads(line)
            if entry.get("event") != "insert":
                continue
            record = entry.get("record") or ""
            parameters = entry.get("parameters") or ""
            if parameters.startswith("Doc="):
                if page is not None:
                    hint = re.search(r"\nHint=([^\n]*)", parameters)
                    page["hints"].append(hint.group(1) if hint else None)
            elif "MimeType=text/html\n" in record:
                name_line = re.search(r"(?m)^Name=(.*)$", record)
                title = re.search(r"(?m)^Title=(?:[a-z][a-z]:)?(.*)$", record)
                page = {"title": title.group(1) if title else None, "text": entry.get("text"),
                        "hints": []}
                pages[name_line.group(1)] = page
    return status, pages


# The labels a browser reads as Windows-1252.
WINDOWS_1252_LABELS = {"iso-8859-1", "iso8859-1", "latin1", "l1", "windows-1252", "cp1252",
                       "x-cp1252", "us-ascii", "ascii"}
DECLARED_CHARSET = re.compile(rb"<meta[^>]*?charset\s*=\s*[\"']?\s*([^\s\"';>]+)", re.I)


def page_encoding(data):
    """How a page's title is read as characters: by the charset its META
    declares, else as UTF-8 where it reads as UTF-8, else as Latin-1."""
    match = DECLARED_CHARSET.search(data[:1024])
    if match is not None:
        label = match.group(1).decode("ascii", "replace").lower()
        return "cp1252" if label in WINDOWS_1252_LABELS else label
    try:
        data.decode("utf-8")
        return "utf-8"
    except UnicodeDecodeError:
        return "latin-1"


def as_characters(data, encoding):
    try:
        return data.decode(encoding, "replace")
    except LookupError:
        return data.decode("utf-8", "replace")


def read_page(job):
    """html5lib's reading of one page and of the text stored for it (run in
    a worker process: html5lib is the slow part). The text and links are
    compared as bytes (read as Latin-1); the title, whose references both
    decode, as the characters of the page's encoding."""
    path, stored_text = job
    with open(path, "rb") as f:
        data = f.read()
    tree = parse(data.decode("latin-1"))
    encoding = page_encoding(data)
    title = title_of(parse(as_characters(data, encoding)))
    links, base_href = anchor_links(tree)
    stored = text_of(parse(stored_text)) if stored_text is not None else None
    return title, text_of(tree), links, base_href, stored, encoding


def compare(manual, www, pages, nginx, report, workers):
    counts = collections.Counter()
    examples = collections.defaultdict(list)

    def shown(value):
        # The texts are bytes read as Latin-1; most pages write UTF-8.
        if isinstance(value, str):
            return value.encode("latin-1").decode("utf-8", errors="replace")
        return [shown(v) for v in value] if isinstance(value, list) else value

    def differ(kind, page, ours, theirs):
        counts[kind] += 1
        if len(examples[kind]) < 3:
            # The titles are compared as characters already.
            if kind != "title":
                ours, theirs = shown(ours), shown(theirs)
            examples[kind].append("%s: stored %r, browser %r" % (page, ours, theirs))

    names = []
    for directory, _, files in os.walk(os.path.join(www, manual)):
        for file_name in sorted(files):
            if file_name.endswith((".html", ".htm")):
                names.append(os.path.relpath(os.path.join(directory, file_name), www))
    counts["pages"] = len(names)
    jobs = []
    for name in names:
        if name not in pages:
            differ("not stored", name, None, "a page")
        else:
            jobs.append((os.path.join(www, name), pages[name]["text"]))
    readings = workers.imap(read_page, jobs, chunksize=8)
    for name, reading in zip([n for n in names if n in pages], readings):
        stored = pages[name]
        title, text, links, base_href, stored_text, encoding = reading
        stored_title = as_characters((stored["title"] or "").encode("latin-1"), encoding)
        if title is not None and stored_title != title:
            differ("title", name, stored_title, title)
        if stored_text is not None and stored_text != text:
            differ("text", name, stored_text[:80], text[:80])
        page_url = "http://%s/%s" % (PAGE_HOST, urllib.parse.quote(name, encoding="latin-1"))
        base = urllib.parse.urljoin(page_url, browser_address(base_href)) \
            if base_href is not None else page_url
        wanted = []
        for element, link in links:
            address = browser_address(link)
            resolved = urllib.parse.urlsplit(urllib.parse.urljoin(base, address))
            if resolved.scheme not in ("http", "https") or resolved.netloc.lower() != PAGE_HOST:
                continue
            if address.startswith("#"):
                continue  # within the page: no Hint, the anchor names the page itself
            decoded = urllib.parse.unquote(resolved.path, encoding="latin-1").lstrip("/")
            served = nginx.answer(decoded)
            counts["links"] += 1
            counts["links nginx serves" if served else "links nginx has no file for"] += 1
            wanted.append(served if served else "(none) " + decoded.rstrip("/"))
        got = []
        for hint in stored["hints"]:
            # An anchor to another server holds its whole address.
            if hint is None or hint.startswith("URL:"):
                continue
            # A Hint keeps the escapes of blanks and control bytes.
            hinted = urllib.parse.unquote(hint, encoding="latin-1")
            file_named = os.path.isfile(os.path.join(www, hinted))
            got.append(hinted if file_named else "(none) " + hinted)
        if sorted(wanted) != sorted(got):
            missing = sorted((collections.Counter(wanted) - collections.Counter(got)).elements())
            extra = sorted((collections.Counter(got) - collections.Counter(wanted)).elements())
            differ("hints", name, extra[:3], missing[:3])
    report.append((manual, counts, examples))
    return counts


def main():
    build, scratch = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    manuals = [a.split("=", 1) for a in sys.argv[3:]]
    www = os.path.join(scratch, "www")
    shutil.rmtree(www, ignore_errors=True)
    os.makedirs(www)
    for manual, folder in manuals:
        shutil.copytree(folder, os.path.join(www, manual), symlinks=False,
                        ignore_dangling_symlinks=True)
    nginx = Nginx(www, scratch)
    failed = False
    try:
        uploaders = [
            ("qdupload", [os.path.join(build, "src/tools/qdupload/qdupload"), "-qdport", "PORT",
                          "-qdhost", "127.0.0.1", "-basedir", "www", "-statistics"]),
            ("qdwebload", [os.path.join(build, "src/tools/qdwebload/qdwebload"), "-qdport",
                           "PORT", "-qdhost", "127.0.0.1", "-basedir", "www", "-statistics"]),
        ]
        for uploader, args in uploaders:
            print("real-manuals: uploading %s with %s ..." % (
                ", ".join(m for m, _ in manuals), uploader), flush=True)
            status, pages = upload(args, scratch, uploader)
            with open(os.path.join(scratch, uploader + ".out"), errors="replace") as f:
                output = f.read()
            errors = re.search(r"(?m)^errors=(\d+)$", output)
            print("%s: status %d, %s pages stored, errors=%s (output in %s)"
                  % (uploader, status, len(pages), errors.group(1) if errors else "?",
                     os.path.join(scratch, uploader + ".out")))
            report = []
            with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as workers:
                for manual, _ in manuals:
                    counts = compare(manual, www, pages, nginx, report, workers)
                    failed = failed or counts["not stored"] > 0
            for manual, counts, examples in report:
                print("  %-10s %5d pages: title differs on %d, text on %d, Hints on %d, "
                      "not stored %d; %d same-server links (%d nginx serves, %d it has no file "
                      "for)" % (manual, counts["pages"], counts["title"], counts["text"],
                                counts["hints"], counts["not stored"], counts["links"],
                                counts["links nginx serves"],
                                counts["links nginx has no file for"]))
                for kind in ("not stored", "title", "text", "hints"):
                    for example in examples[kind]:
                        print("      %s: %s" % (kind, example))
    finally:
        nginx.stop()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
