"""The stored-page fixture of the native module (--pages): documents as the
server keeps them (record, stored text, anchor objects with positions) for
rebuilding pages and image maps.

  0x700  text/html page; head "<!--h-->" (BodyOffset 0x8), body
         "Start: one two three.\\n"; anchors 0x710..0x719:
           0x710 name "top" on "one"       0x711 link to 0x702 on "one"
           0x712 inline image 0x703 at "one" (ALT with double quotes)
           0x713 external link on "two"    0x714 link REL=next on "two three"
           0x715 LINK element /style.css   0x716 background /bg.gif
           0x717 name "h" (Keyword) inside the head
           0x718 unreadable position       0x719 no TAnchor line
  0x702  link target, names "/docs/b.html" and "b.html"
  0x703  image/gif 200 x 100 (DocumentType Image), region anchors 0x730..0x733:
           Circle to 0x702, Rect to URL, Point (unknown shape), a Dest anchor
  0x704  a remote object (Serv=, GOid 0x7f000002 0x00000704)
  0x720  text/plain "a<b & \\"c\\"\\nsee here too\\n"; anchors 0x740..0x743:
           self link with Fragment=top on "see", link to 0x702 on "here",
           name "x" on "too", link to the remote 0x704 at the end
  0x721  text/html frameset: BodyType=FrameSet, FrameTarget=_self, no title

--page-file ID:PATH (repeatable) adds an image document whose content is the
file's bytes (DocumentType Image, no anchors).

--anchor-records completes inserted anchors as the server does, so that a
page inserted with its links can be rebuilt: each gets its GOid, a TAnchor
when its record has none ("Dest" for the anchor insertion request, "Src"
for an object insertion naming a destination) and the destination part of
its insertion parameters (Hint, Dest, GDest, Host, RHint, RDest) as lines.
"""

import struct

GOID = "GOid=0x7f000001 0x%08x"

PAGE_TEXT = "<!--h-->Start: one two three.\n"
PLAIN_TEXT = 'a<b & "c"\nsee here too\n'
GIF_200_BY_100 = ("GIF89a" + struct.pack("<HH", 200, 100).decode("latin-1")
                  + "\x80\x00\x00" + "\x00" * 12 + ";")


def add_arguments(parser):
    parser.add_argument("--pages", action="store_true",
                        help="add the stored-page fixture of nativepages.py to the store")
    parser.add_argument("--page-file", action="append", default=[], metavar="ID:PATH",
                        help="an image document whose content is the file (repeatable)")
    parser.add_argument("--anchor-records", action="store_true",
                        help="complete inserted anchors' records as the server does")


def span(text, word, length=None):
    start = text.index(word)
    end = start + (len(word) if length is None else length)
    return "Position=0x%x 0x%x" % (start, end)


def add_document(store, object_id, lines, text, parent=0x100):
    store.records[object_id] = lines
    store.documents.add(object_id)
    store.texts[object_id] = text
    store.collections[parent].append(object_id)


def add_anchor(store, object_id, document, lines, destination=None):
    store.records[object_id] = ["Type=Anchor", GOID % object_id] + lines
    store.anchors[object_id] = (document, destination)


DESTINATION_KEYS = ("Hint", "Dest", "GDest", "Host", "RHint", "RDest")


def complete_anchor(store, object_id, parameters):
    """--anchor-records: what the server adds to an anchor it inserts."""
    lines = store.records.get(object_id) if object_id is not None else None
    if lines is None:
        return
    destination = [line for line in parameters.split("\n")
                   if line.partition("=")[0] in DESTINATION_KEYS]
    if not any(line.startswith("TAnchor=") for line in lines):
        lines.append("TAnchor=Src" if destination else "TAnchor=Dest")
    lines.extend(destination)
    if not any(line.startswith("GOid=") for line in lines):
        lines.append(GOID % object_id)


def install(store, arguments):
    if arguments.pages:
        install_pages(store)
    for entry in arguments.page_file:
        number, _, path = entry.partition(":")
        object_id = int(number, 0)
        with open(path, "rb") as handle:
            content = handle.read().decode("latin-1")
        add_document(store, object_id, ["Type=Document", "DocumentType=Image",
                                        GOID % object_id], content)


def install_pages(store):
    add_document(store, 0x700, [
        "Type=Document", "DocumentType=text", "MimeType=text/html", "Path=/pages/a.html",
        "Name=/pages/a.html", GOID % 0x700, "Title=en:Page & <A>", "HTTPEquiv=Refresh=5",
        "HTTPEquiv=Content-Type=text/html", "FrameTarget=main", "Body=bgcolor=white",
        "BodyOffset=0x8", "Vhtml=-//W3C//DTD HTML 3.2//EN"], PAGE_TEXT)
    add_document(store, 0x702, ["Type=Document", "DocumentType=text", "Name=/docs/b.html",
                                "Name=b.html", GOID % 0x702], "b")
    add_document(store, 0x703, ["Type=Document", "DocumentType=Image", "MimeType=image/gif",
                                "Name=/img/pic.gif", GOID % 0x703], GIF_200_BY_100)
    store.records[0x704] = ["Type=Document", "Serv=remote",
                            "Name=/remote/r.html", "GOid=0x7f000002 0x00000704"]
    text = PAGE_TEXT
    add_anchor(store, 0x710, 0x700, ["TAnchor=Dest", "Title=top", span(text, "one")])
    add_anchor(store, 0x711, 0x700, ["TAnchor=Src", "Dest=0x00000702", "HtmlAttr=TARGET=_blank",
                                     span(text, "one")], 0x702)
    add_anchor(store, 0x712, 0x700, ["TAnchor=Src", "LinkType=inline", "Dest=0x00000703",
                                     'HtmlAttr=ALT=say "hi"', span(text, "one", 0)], 0x703)
    add_anchor(store, 0x713, 0x700, ["TAnchor=Src", "Hint=URL:http://example.org/?a=1&b=2",
                                     span(text, "two")])
    add_anchor(store, 0x714, 0x700, ["TAnchor=Src", "LinkType=next", "Dest=0x00000702",
                                     span(text, "two three")], 0x702)
    add_anchor(store, 0x715, 0x700, ["TAnchor=Src", "LinkType=htmllink",
                                     "Hint=URL:/style.css", "HtmlAttr=REL=stylesheet",
                                     "Position=0x0 0x0"])
    add_anchor(store, 0x716, 0x700, ["TAnchor=Src", "LinkType=background", "Hint=URL:/bg.gif",
                                     "Position=0x0 0x0"])
    add_anchor(store, 0x717, 0x700, ["TAnchor=Dest", "Keyword=h", "Position=0x2 0x4"])
    add_anchor(store, 0x718, 0x700, ["TAnchor=Src", "Hint=URL:/bad", "Position=zz"])
    add_anchor(store, 0x719, 0x700, ["Hint=URL:/none", "Position=0x0 0x1"])

    add_anchor(store, 0x730, 0x703, ["TAnchor=Src", "Dest=0x00000702",
                                     "Position=Circle 0.5 0.5 0.25"], 0x702)
    add_anchor(store, 0x731, 0x703, ["TAnchor=Src", "Hint=URL:http://example.org/map",
                                     "Position=Rect 0 0 1 1"])
    add_anchor(store, 0x732, 0x703, ["TAnchor=Src", "Hint=URL:/p", "Position=Point 0.1 0.1"])
    add_anchor(store, 0x733, 0x703, ["TAnchor=Dest", "Title=spot", "Position=Rect 0 0 1 1"])

    add_document(store, 0x720, [
        "Type=Document", "DocumentType=text", "MimeType=text/plain", "Path=/pages/p.txt",
        "Name=/pages/p.txt", GOID % 0x720], PLAIN_TEXT)
    text = PLAIN_TEXT
    add_anchor(store, 0x740, 0x720, ["TAnchor=Src", "Dest=0x00000720", "Fragment=top",
                                     span(text, "see")], 0x720)
    add_anchor(store, 0x741, 0x720, ["TAnchor=Src", "Dest=0x00000702", span(text, "here")],
               0x702)
    add_anchor(store, 0x742, 0x720, ["TAnchor=Dest", "Title=x", span(text, "too")])
    add_anchor(store, 0x743, 0x720, ["TAnchor=Src", "Dest=0x00000704",
                                     "Position=0x%x 0x%x" % (len(text), len(text))], 0x704)

    add_document(store, 0x721, [
        "Type=Document", "DocumentType=text", "MimeType=text/html", "Path=/pages/f.html",
        "BodyType=FrameSet", "FrameTarget=_self"], "<FRAMESET></FRAMESET>")
