#!/usr/bin/env python3
"""How the uploaders read a page, beside how a browser reads it.

Reads every page of a corpus twice: with the uploaders' HTML reader (the
program htmlreading, which prints the title, the stored body and the
anchors) and with html5lib, the reference reading of the HTML standard's
parser. For each page it compares what a reader of the stored page gets
with what a reader of the page itself gets:

- the title, as a browser's document.title gives it;
- the text a reader sees (no comments, scripts, styles, templates or title;
  runs of blanks as one);
- the links a browser follows, resolved with urllib.parse.urljoin against
  the page's address and its first BASE: for the stored page, the anchors'
  addresses and the links the stored text kept as HTML.

The corpus is the fixture pages of tests/common/server/htmlpages and pages
generated from a fixed seed. EXPECTED lists every reading where the two are
meant to differ; a difference it does not list fails the test, and so does a
listed difference that no longer shows (the table must stay true).

    htmldifferential.py HTMLREADING TESTS-DIR [--show PAGE]
"""

import os
import random
import re
import subprocess
import sys
import tempfile
import urllib.parse

import html5lib

PAGE_URL = "http://localhost/dir/page.html"

# (fixture, field, why, the change that mends it): the readings where the
# stored page is meant to read otherwise than the page.
DOCUMENTED = "documented (docs/behaviour.md)"
EXPECTED = [
    ("comment-dash.html", "links", "a comment ends at the first '->'", DOCUMENTED),
    # The stored text keeps the page as written, so a reader of it sees the
    # same text; the element goes on, so a link after it makes no anchor.
    ("end-tag-blank.html", "links", "an end tag with a blank before '>' ends nothing",
     DOCUMENTED),
    ("title-lt.html", "title", "a TITLE's text ends at the first '<'", DOCUMENTED),
    ("attribute-twice.html", "links", "of an attribute written twice the smaller value counts",
     DOCUMENTED),
    ("refused-link.html", "links", "a link the address grammar refuses gets no anchor",
     DOCUMENTED),
    ("http-equiv-references.html", "title",
     "a reference in a Latin-1 page to a character Windows-1252 lacks is written in UTF-8",
     DOCUMENTED),
]

# Fixtures of the documented rows and of the forms the tokenizer once read
# otherwise, written here so that the table and its pages stay together.
GENERATED_FIXTURES = {
    "comment-dash.html": "<html><head><title>T</title></head><body>"
                         "<!-- a -> <a href=\"b.html\">b</a> --><p>c</p></body></html>\n",
    "end-tag-blank.html": "<html><head><title>T</title></head><body>"
                          "<script>x</script ><p><a href=\"b.html\">y</a></p></body></html>\n",
    "title-lt.html": "<html><head><title>a<b</title></head><body>x</body></html>\n",
    "attribute-twice.html": "<html><head><title>T</title></head><body>"
                            "<a href=\"z.html\" href=\"a.html\">x</a></body></html>\n",
    "refused-link.html": "<html><head><title>T</title></head><body>"
                         "<a href=\"a;\">x</a></body></html>\n",
    "xml-declaration.html": "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                            "<html><head><title>T</title>"
                            "<link rel=\"stylesheet\" href=\"s.css\"></head>"
                            "<body><a href=\"b.html\">b</a></body></html>\n",
    "attribute-references.html": "<html><head><title>T</title></head><body>"
                                 "<a href=\"b&#46;html\">b</a>"
                                 "<a href=\"c.html?x=1&amp;y=2\">c</a></body></html>\n",
    "title-references.html": "<html><head><title> A &amp; B  &#233;\t&eacute; </title></head>"
                             "<body>x</body></html>\n",
    "raw-lt.html": "<html><head><title>T</title></head><body>"
                   "<a href=\"#x\"><</a> <a href=\"#y\"><=</a> z</body></html>\n",
    "raw-text-elements.html": "<html><head><title>T</title></head><body>"
                              "<textarea><a href=\"t.html\">t</a></textarea></body></html>\n",
    "template.html": "<html><head><title>T</title></head><body>"
                     "<template><a href=\"t.html\">t</a></template>x</body></html>\n",
    "trailing-blank.html": "<html><head><title>T</title></head><body>"
                           "<a href=\"b.html\">b</a> ",
    "short-comment.html": "<html><head><title>T</title></head><body>"
                          "<!--> <a href=\"b.html\">b</a> --></body></html>\n",
    "unclosed-quote.html": "<html><head><title>T</title></head><body>"
                           "<a href=\"b.html\">b</a><a href=\"c.html>c",
    "unclosed-comment.html": "<html><head><title>T</title></head><body>"
                             "<a href=\"b.html\">b</a> <!-- <a href=\"c.html\">c</a>",
}

SKIPPED = {"script", "style", "template", "title", "head"}
LINK_ATTRIBUTES = {
    ("a", "href"), ("area", "href"), ("link", "href"), ("img", "src"), ("img", "lowsrc"),
    ("img", "usemap"), ("frame", "src"), ("iframe", "src"), ("embed", "src"),
    ("embed", "pluginspace"), ("input", "src"), ("form", "action"), ("body", "background"),
    ("script", "src"), ("object", "data"), ("video", "src"), ("audio", "src"),
    ("source", "src"),
}
# The links the tag table makes anchors of.
ANCHOR_ATTRIBUTES = {
    ("a", "href"), ("area", "href"), ("link", "href"), ("img", "src"), ("img", "lowsrc"),
    ("img", "usemap"), ("frame", "src"), ("embed", "src"), ("embed", "pluginspace"),
    ("input", "src"), ("form", "action"), ("body", "background"),
}
SVG = "{http://www.w3.org/2000/svg}"
XLINK_HREF = "{http://www.w3.org/1999/xlink}href"
SPECIAL_SCHEMES = {"http", "https", "ftp", "ws", "wss", "file"}


def browser_address(value):
    """A link's address as the URL standard reads it before joining."""
    value = value.strip("".join(chr(c) for c in range(0x21)))
    value = value.replace("\t", "").replace("\n", "").replace("\r", "")
    match = re.match(r"([A-Za-z][A-Za-z0-9+.-]*):", value)
    if match is None or match.group(1).lower() in SPECIAL_SCHEMES:
        cut = min([i for i in (value.find("?"), value.find("#")) if i >= 0] or [len(value)])
        value = value[:cut].replace("\\", "/") + value[cut:]
    return value


def normalised(url):
    """An address as two readers that agree on it may write it."""
    parts = urllib.parse.urlsplit(url)
    netloc = parts.netloc.lower()
    if parts.scheme == "http" and netloc.endswith(":80"):
        netloc = netloc[:-3]
    path = urllib.parse.unquote(parts.path, encoding="latin-1")
    if netloc and not path:
        path = "/"
    return urllib.parse.urlunsplit((parts.scheme.lower(), netloc, path,
                                    urllib.parse.unquote(parts.query, encoding="latin-1"),
                                    urllib.parse.unquote(parts.fragment, encoding="latin-1")))


def local_name(element):
    tag = element.tag
    if not isinstance(tag, str):
        return None  # a comment
    return tag[len(SVG):] if tag.startswith(SVG) else tag


def parse(text):
    return html5lib.parse(text, treebuilder="etree", namespaceHTMLElements=False)


def collapsed(text):
    return re.sub(r"[ \t\n\f\r]+", " ", text).strip(" ")


def title_of(tree):
    for element in tree.iter():
        if local_name(element) == "title":
            return collapsed("".join(element.itertext()))
    return ""


def text_of(tree):
    pieces = []

    def walk(element):
        if local_name(element) in SKIPPED:
            return
        if element.text:
            pieces.append(element.text)
        for child in element:
            if local_name(child) is not None:
                walk(child)
            if child.tail:
                pieces.append(child.tail)

    walk(tree)
    return collapsed("".join(pieces))


def first_base(tree, page_url):
    for element in tree.iter():
        if local_name(element) == "base" and element.get("href") is not None:
            return urllib.parse.urljoin(page_url, browser_address(element.get("href")))
    return page_url


def links_in(element, found):
    """The (element, attribute, address) of every link under element, but
    in a template, whose content a browser neither shows nor follows."""
    name = local_name(element)
    if name is None or name == "template":
        return
    svg = element.tag.startswith(SVG)
    for attribute, value in element.attrib.items():
        if (name, attribute) in LINK_ATTRIBUTES and not (svg and name != "a"):
            found.append((name, attribute, value))
        elif attribute == "srcset" and name in ("img", "source"):
            found.extend((name, attribute, c.split()[0]) for c in value.split(",") if c.split())
    if svg and name == "a" and element.get("href") is None and XLINK_HREF in element.attrib:
        found.append((name, "href", element.get(XLINK_HREF)))
    for child in element:
        links_in(child, found)


def resolved(base, link):
    return normalised(urllib.parse.urljoin(base, browser_address(link)))


def links_of(tree, base):
    found = []
    links_in(tree, found)
    return sorted(resolved(base, link) for _, _, link in found)


def kept_as_text(tree, base):
    """The links a stored text keeps as HTML, as the uploaders mean to: of
    the elements whose links make no anchor, and the A links to other
    servers and within the page."""
    found = []
    links_in(tree, found)
    kept = []
    for name, attribute, link in found:
        address = resolved(base, link)
        if (name, attribute) in ANCHOR_ATTRIBUTES:
            same_server = urllib.parse.urlsplit(address).netloc == "localhost"
            if name != "a" or (same_server and not browser_address(link).startswith("#")):
                continue
        kept.append(address)
    return kept


# The labels a browser reads as windows-1252, and that codec's bytes 0x80 to
# 0x9F (those Python leaves undefined stand for themselves).
WINDOWS_1252_LABELS = {"iso-8859-1", "iso8859-1", "latin1", "l1", "windows-1252", "cp1252",
                       "x-cp1252", "us-ascii", "ascii"}
DECLARED_CHARSET = re.compile(rb"<meta[^>]*?charset\s*=\s*[\"']?\s*([^\s\"';>]+)", re.I)


def page_encoding(data):
    """How the page's text is decoded to compare its title: by the charset
    its META declares, else UTF-8 when it reads as UTF-8, else Latin-1."""
    match = DECLARED_CHARSET.search(data[:1024])
    if match is not None:
        label = match.group(1).decode("ascii", "replace").lower()
        return "windows-1252" if label in WINDOWS_1252_LABELS else label
    try:
        data.decode("utf-8")
        return "utf-8"
    except UnicodeDecodeError:
        return "latin-1"


def decoded(data, encoding):
    if encoding == "windows-1252":
        return "".join(bytes([b]).decode("cp1252", "strict") if b not in (0x81, 0x8D, 0x8F, 0x90,
                                                                           0x9D) else chr(b)
                       for b in data)
    return data.decode(encoding, "replace")


def browser_reading(data, encoding):
    # The text and the links are compared byte for byte with the stored page
    # (both read as Latin-1); the title, whose references the uploaders
    # decode, as the characters the page's encoding makes of it.
    tree = parse(data.decode("latin-1"))
    return {"title": title_of(parse(decoded(data, encoding))), "text": text_of(tree),
            "links": links_of(tree, first_base(tree, PAGE_URL)), "stored": True}


def our_reading(program, path, encoding):
    out = subprocess.run([program, PAGE_URL, path], stdout=subprocess.PIPE, check=True,
                         timeout=60).stdout.decode("ascii")
    fields = {"anchors": []}
    title = b""
    for line in out.splitlines():
        words = line.split(" ")
        value = bytes.fromhex(words[-1]).decode("latin-1") if len(words) > 1 else ""
        if words[0] == "anchor":
            fields["anchors"].append(value)
        else:
            fields[words[0]] = value
        if words[0] == "title" and len(words) > 1:
            title = bytes.fromhex(words[-1])
    stored = "failed" not in fields and "nobody" not in fields
    body = parse(fields.get("body", ""))
    links = [normalised(a) for a in fields["anchors"]] + kept_as_text(body, PAGE_URL)
    return {"title": decoded(title, encoding), "text": text_of(body) if stored else None,
            "links": sorted(links) if stored else None, "stored": stored}


# Pages generated from a fixed seed: the forms real pages are made of, in
# which the two readings are meant to agree.
WORDS = ["alpha", "beta", "gamma", "delta", "caf\xe9", "x&amp;y", "a&lt;b", "&#233;t&eacute;",
         "one two", "\u00e9"]
LINKS = ["b.html", "../up.html", "sub/c.html", "./d.html", "/root.html", "e.html?q=1",
         "f.html#part", "#here", "http://localhost/g.html", "http://LOCALHOST/h.html",
         "http://example.org/x.html", "sub\\i.html", " j.html ", "k\t.html", "mailto:a@b.org",
         "img/p.png"]


def generated_page(rng):
    out = []
    if rng.random() < 0.5:
        out.append("<!DOCTYPE html>\n")
    html = rng.random() < 0.7
    if html:
        out.append("<html lang=\"en\">")
    closed_head = rng.random() < 0.6
    if rng.random() < 0.8:
        out.append("<head>")
    if rng.random() < 0.5:
        out.append(rng.choice(["<meta charset=\"utf-8\">", "<meta http-equiv=\"Content-Type\" "
                                                            "content=\"text/html; charset=utf-8\">"]))
    out.append("\n<title>%s %s</title>\n" % (rng.choice(WORDS[:4]), rng.choice(WORDS[:4])))
    for _ in range(rng.randrange(3)):
        out.append(rng.choice(["<meta name=\"author\" content=\"me\">",
                               "<link rel=\"stylesheet\" href=\"%s\">" % rng.choice(
                                   ["s.css", "../t.css", "sub\\u.css"]),
                               "<script src=\"j.js\"></script>",
                               "<style>p { color: red }</style>", "<!-- head -->"]))
        out.append("\n")
    if closed_head:
        out.append("</head>\n")
    if rng.random() < 0.6:
        out.append("<body>\n")
    for _ in range(rng.randrange(1, 6)):
        kind = rng.randrange(8)
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(1, 4)))
        link = rng.choice(LINKS)
        if kind == 0:
            out.append("<p>%s</p>\n" % words)
        elif kind == 1:
            out.append("<p>%s <a href=\"%s\">%s</a> %s</p>\n" % (words, link, words, words))
        elif kind == 2:
            out.append("<img src=\"%s\" alt=\"i\">\n" % link)
        elif kind == 3:
            out.append("<h2>%s</h2><!-- %s -->\n" % (words, words))
        elif kind == 4:
            out.append("<ul><li><b>%s</b></li><li><a href=\"%s\"><em>%s</em></a></li></ul>\n"
                       % (words, link, words))
        elif kind == 5:
            out.append("<link rel=\"stylesheet\" href=\"%s\">\n" % rng.choice(["late.css", "x.css"]))
        elif kind == 6:
            out.append("<svg><a xlink:href=\"%s\"><text>%s</text></a></svg>\n"
                       % (rng.choice(LINKS[:4]), words))
        else:
            out.append("<pre>%s\n  %s</pre>\n" % (words, words))
    if html:
        out.append("</body></html>\n")
    return "".join(out)


def corpus(tests_dir, scratch):
    pages = []
    fixtures = os.path.join(tests_dir, "common", "server", "htmlpages")
    for name in sorted(os.listdir(fixtures)):
        with open(os.path.join(fixtures, name), "rb") as f:
            pages.append((name, f.read()))
    for name, text in sorted(GENERATED_FIXTURES.items()):
        pages.append((name, text.encode("latin-1")))
    rng = random.Random(124)
    for i in range(150):
        pages.append(("generated-%03d.html" % i, generated_page(rng).encode("utf-8")))
    written = []
    for name, data in pages:
        path = os.path.join(scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        written.append((name, path, data))
    return written


def main():
    program, tests_dir = sys.argv[1], sys.argv[2]
    show = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--show" else None
    expected = {(page, field) for page, field, _, _ in EXPECTED}
    failures = []
    seen = set()
    with tempfile.TemporaryDirectory() as scratch:
        pages = corpus(tests_dir, scratch)
        for name, path, data in pages:
            encoding = page_encoding(data)
            ours = our_reading(program, path, encoding)
            theirs = browser_reading(data, encoding)
            if show == name:
                print("ours:    %r\nbrowser: %r" % (ours, theirs))
            for field in ("stored", "title", "text", "links"):
                if field != "stored" and not ours["stored"]:
                    continue
                differs = ours[field] != theirs[field]
                if differs:
                    seen.add((name, field))
                if differs and (name, field) not in expected:
                    failures.append("%s: the %s differs:\n  stored page: %r\n  browser:     %r"
                                    % (name, field, ours[field], theirs[field]))
    for page, field, why, change in EXPECTED:
        if (page, field) not in seen:
            failures.append("%s: the %s no longer differs (%s, %s): take the row out"
                            % (page, field, why, change))
    print("%d pages read, %d readings differ as the table says" % (len(pages), len(seen)))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
