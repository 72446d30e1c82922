"""The small object store behind the native protocol module.

  0x00000100  collection "root"      holds 0x101, 0x102 (documents), 0x103 (collection)
  0x00000103  collection "sub"       holds 0x102 (a document in two collections), 0x104
  0x00000101  document "a"           anchors 0x201 (source, links to 0x102) and 0x202
  0x00000102  document "b"           destination of 0x201
  0x00000104  document "c"
  0x00000201  anchor in 0x101, link to 0x102
  0x00000202  anchor in 0x101, no link

Every object has a record (ordered "Name=value" lines); documents have
texts, which the full-text search weighs; objects can be locked (each lock
by the user text of the connection that took it, kept when that connection
closes, and given back by any connection's unlock); documents
have versions; ids of other servers map to local ones (0x1 0x2 -> 0x101);
the server pool lists two servers.  New objects get ids from 0x1000 on.
"""

import re

import nativequery

DOCBYANCHOR = 2
CHILDLIST3 = 3
PARENTS = 4
CHILDLIST5 = 5
OBJIDS6 = 6
ANCHORS = 8
IDPAIR = 18
SRCSOFDST = 19
CHILDREN = 44


class Store:
    def __init__(self):
        self.collections = {0x100: [0x101, 0x102, 0x103], 0x103: [0x102, 0x104]}
        self.documents = {0x101, 0x102, 0x104}
        self.anchors = {0x201: (0x101, 0x102), 0x202: (0x101, None)}
        self.users = {}
        self.records = {
            0x100: ["Type=Document", "DocumentType=collection", "Name=Root"],
            0x103: ["Type=Document", "DocumentType=collection", "Name=Sub"],
            0x101: ["Type=Document", "DocumentType=text", "Name=a", "Author=alice"],
            0x102: ["Type=Document", "DocumentType=text", "Name=SUB", "Author=bob"],
            0x104: ["Type=Document", "DocumentType=text", "Name=c", "Author=alice"],
            0x201: ["Type=Anchor", "Position=0x00000000 0x00000005"],
            0x202: ["Type=Anchor", "Position=0x00000006 0x0000000b"],
        }
        self.texts = {0x101: "hello world hello", 0x102: "world of objects",
                      0x104: "nothing here"}
        self.locks = {}  # id: the holder's user text
        self.next_id = 0x1000
        self.versions = Versions(self)
        self.configurations = {}
        self.progress = {}
        self.next_progress = 1
        self.id_map = {(1, 2): 0x101}
        self.groups = {"alice": ["staff", "web"]}
        self.servers = ["Name=alpha\nHost=10.0.0.1\n", "Name=beta\nHost=10.0.0.2\n"]
        # --stamp-time: the TimeModified that inserts give new objects.
        self.stamp_time = None

    def stamped(self, lines):
        """A new object's record lines, with the server's TimeModified when
        the store stamps new objects."""
        if self.stamp_time is None:
            return lines
        return ([line for line in lines if not line.startswith("TimeModified=")]
                + ["TimeModified=" + self.stamp_time])

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def record(self, object_id):
        lines = self.records.get(object_id)
        if lines is None:
            return None
        body = "".join(line + "\n" for line in lines)
        if object_id in getattr(self, "without_object_id", ()):
            return body
        return "ObjectID=0x%08x\n" % object_id + body

    def lock(self, object_id, holder=""):
        if not self.exists(object_id):
            return 8
        if object_id in self.locks:
            return 19
        self.locks[object_id] = holder
        return 0

    def descendants(self, roots):
        seen, todo = set(), list(roots)
        while todo:
            for child in self.collections.get(todo.pop(), []):
                if child not in seen:
                    seen.add(child)
                    todo.append(child)
        return seen

    def query(self, text, scope=None):
        """Ids whose record has the line Key=value (Name compared without
        case); None for a query that is not of that form.  A query in
        parentheses, or one that joins conditions with an operator
        ("TAnchor=Src&&(Title=x)"), is a full key query (nativequery.py)."""
        if text.startswith("(") or any(op in text for op in nativequery.OPERATORS):
            return nativequery.select(self, text, scope)
        key, equals, value = text.partition("=")
        if not equals or not key:
            return None
        wanted = key + "=" + value
        found = []
        for object_id, lines in sorted(self.records.items()):
            for line in lines:
                if line == wanted or (key == "Name" and line.lower() == wanted.lower()):
                    found.append(object_id)
                    break
        if scope is not None:
            inside = self.descendants(scope)
            found = [i for i in found if i in inside]
        return found

    def full_text(self, text, scope=None):
        """(id, weight, word positions) per document holding every word."""
        texts, words = nativequery.full_text_words(self, text)
        allowed = self.descendants(scope) if scope is not None else None
        hits = []
        for object_id, body in sorted(texts.items()):
            if allowed is not None and object_id not in allowed:
                continue
            tokens = body.lower().split()
            positions = [i for i, token in enumerate(tokens) if token in words]
            if words and all(w in tokens for w in words):
                hits.append((object_id, len(positions) / len(tokens), positions))
        return hits

    def insert(self, record, parent, text, collection=False):
        if parent not in self.collections:
            return None
        object_id = self.new_id()
        self.records[object_id] = self.stamped([line for line in record.split("\n") if line])
        if collection:
            self.collections[object_id] = []
        else:
            self.documents.add(object_id)
            self.texts[object_id] = text or ""
        self.collections[parent].append(object_id)
        return object_id

    def insert_anchor(self, record, document, destination):
        if document not in self.documents:
            return None
        object_id = self.new_id()
        self.records[object_id] = [line for line in record.split("\n") if line]
        self.anchors[object_id] = (document, destination)
        return object_id

    def change(self, object_id, command):
        """Applies "add Name=value" and "rem Name=value" lines."""
        lines = self.records.get(object_id)
        if lines is None:
            return False
        for line in command.split("\n"):
            verb, _, attribute = line.partition(" ")
            if verb == "add":
                lines.append(attribute)
            elif verb == "rem" and attribute in lines:
                lines.remove(attribute)
        return True

    def move_copy(self, move, source, target, ids):
        if move and target == 0:
            return self.unlink(source, ids)
        if not move and source == 0:
            return self.link(target, ids)
        if source not in self.collections or target not in self.collections:
            return False
        if any(i not in self.collections[source] for i in ids):
            return False
        for object_id in ids:
            if move:
                self.collections[source].remove(object_id)
            if object_id not in self.collections[target]:
                self.collections[target].append(object_id)
        return True

    def link(self, target, ids):
        """A copy out of 0 (no source collection): the objects join the
        target and stay where they are."""
        if target not in self.collections or any(not self.exists(i) for i in ids):
            return False
        for object_id in ids:
            if object_id not in self.collections[target]:
                self.collections[target].append(object_id)
        return True

    def unlink(self, source, ids):
        """A move into 0: out of the source collection; an anchor moved out
        of 0 leaves its document."""
        if source == 0:
            if any(i not in self.anchors for i in ids):
                return False
            for object_id in ids:
                self.anchors.pop(object_id)
            return True
        members = self.collections.get(source)
        if members is None or any(i not in members for i in ids):
            return False
        for object_id in ids:
            members.remove(object_id)
        return True

    def delete(self, object_id):
        if not self.exists(object_id) or object_id in self.locks:
            return False
        for members in self.collections.values():
            if object_id in members:
                members.remove(object_id)
        self.collections.pop(object_id, None)
        self.documents.discard(object_id)
        self.anchors.pop(object_id, None)
        self.records.pop(object_id, None)
        return True

    def configure(self, object_id, number, parameters):
        if not self.exists(object_id):
            return None
        self.configurations.setdefault(object_id, []).append(
            "Version=%d.%d\n%s" % (number[0], number[1], parameters))
        return self.new_id()

    def configuration_object(self, saved, object_id, number, parameters):
        """A saved configuration as an object of its own, reached by the
        global id made of its id and the low half of the saved object's
        global id (0 when its record has none)."""
        low = 0
        for line in self.records.get(object_id, []):
            if line.startswith("GOid="):
                parts = line[len("GOid="):].split()
                low = int(parts[1], 16) if len(parts) > 1 else 0
        self.records[saved] = ["Type=Configuration", "Version=%d.%d" % tuple(number),
                               "ConfigurationOf=0x%08x" % object_id] + \
            [line for line in parameters.split("\n") if line]
        self.id_map[(saved, low)] = saved

    def unconfigure(self, object_id, number):
        entries = self.configurations.get(object_id, [])
        prefix = "Version=%d.%d\n" % number
        for entry in entries:
            if entry.startswith(prefix):
                entries.remove(entry)
                return object_id
        return None

    def start_progress(self):
        progress = self.next_progress
        self.next_progress += 1
        self.progress[progress] = ""
        return progress

    def exists(self, object_id):
        return (object_id in self.collections or object_id in self.documents
                or object_id in self.anchors)

    def children_of(self, object_id):
        if object_id not in self.collections:
            return None
        return sorted(self.collections[object_id])

    def documents_in(self, object_id):
        children = self.children_of(object_id)
        return None if children is None else [c for c in children if c in self.documents]

    def collections_in(self, object_id):
        children = self.children_of(object_id)
        return None if children is None else [c for c in children if c in self.collections]

    def parents_of(self, object_id):
        if not self.exists(object_id):
            return None
        return sorted(c for c, members in self.collections.items() if object_id in members)

    def anchors_of(self, object_id):
        if object_id not in self.documents:
            return None
        return sorted(a for a, (owner, _) in self.anchors.items() if owner == object_id)

    def sources_of(self, object_id):
        if not self.exists(object_id):
            return None
        return sorted(a for a, (_, target) in self.anchors.items() if target == object_id)

    def document_of_anchor(self, object_id):
        entry = self.anchors.get(object_id)
        return entry[0] if entry else None

    def link_ends(self, object_id):
        entry = self.anchors.get(object_id)
        if entry is None or entry[1] is None:
            return None
        return entry

    def user_id(self, name):
        """A stable id per user name, from 0x00010001 on."""
        if name not in self.users:
            self.users[name] = 0x10001 + len(self.users)
        return self.users[name]


# The modification time a check-in gives a document.
CHECKIN_TIME = "2026/12/17 06:00:00"


class Versions:
    """Versions per document: (major, minor) -> version object id, which
    of them is committed, and checked-out copies (experimental)."""

    def __init__(self, store):
        self.store = store
        self.by_document = {0x101: {(1, 0): 0x301, (1, 1): 0x302}}
        self.committed = {0x101: 0x302}
        self.experimental = {}

    def known(self, object_id):
        return object_id in self.store.documents

    def owner(self, object_id):
        """The document a version or working-copy id belongs to (the id
        itself for anything else), as the server resolves version ids."""
        for document, copy in self.experimental.items():
            if copy == object_id:
                return document
        for document, numbers in self.by_document.items():
            if object_id in numbers.values():
                return document
        return object_id

    def version_record(self, version, text, owner=None):
        """A new version's record: the document's attributes (when owner is
        given and has a record) with the version's QD_Version."""
        self.store.documents.add(version)
        lines = [line for line in self.store.records.get(owner, [])
                 if not line.startswith("QD_Version=")]
        self.store.records.setdefault(version, (lines or ["Type=Document", "DocumentType=text"])
                                      + ["QD_Version=" + text])

    def numbered(self, object_id):
        return self.by_document.setdefault(object_id, {}) if self.known(object_id) else None

    def get(self, object_id, number):
        numbers = self.numbered(object_id)
        if numbers is None:
            return None
        if tuple(number) == (-1, -1):
            return self.committed.get(object_id)
        return numbers.get(tuple(number))

    def check_out(self, object_id, number=None):
        object_id = self.owner(object_id)
        if not self.known(object_id) or object_id in self.experimental:
            return None
        copy = self.store.new_id()
        self.experimental[object_id] = copy
        self.version_record(copy, "experimental", object_id)
        return copy

    def check_in(self, object_id, number):
        """Commits the working copy; a document that was never checked in
        comes under version control (its initial check-in)."""
        object_id = self.owner(object_id)
        initial = self.known(object_id) and object_id not in self.committed
        if self.experimental.pop(object_id, None) is None and not initial:
            return False
        if tuple(number) == (-1, -1):
            taken = sorted(self.numbered(object_id))
            number = (1, 0) if not taken else (taken[-1][0], taken[-1][1] + 1)
        version = self.store.new_id()
        self.numbered(object_id)[tuple(number)] = version
        self.committed[object_id] = version
        self.version_record(version, "%d.%d" % tuple(number))
        self.stamp(object_id)
        return True

    def stamp(self, object_id):
        """A check-in is a modification: a document that shows its
        modification time gets CHECKIN_TIME."""
        lines = self.store.records.get(object_id, [])
        for i, line in enumerate(lines):
            if line.startswith("TimeModified="):
                lines[i] = "TimeModified=" + CHECKIN_TIME

    def revert(self, object_id, number):
        object_id = self.owner(object_id)
        version = self.get(object_id, number)
        if version is not None:
            self.committed[object_id] = version
            self.experimental.pop(object_id, None)
        return version

    def commit(self, object_id, number):
        return self.revert(object_id, number)

    def insert(self, object_id, number):
        numbers = self.numbered(object_id)
        if numbers is None or tuple(number) in numbers:
            return None
        numbers[tuple(number)] = self.store.new_id()
        return numbers[tuple(number)]

    def delete(self, object_id, number):
        numbers = self.numbered(object_id)
        if numbers is None:
            return None
        return numbers.pop(tuple(number), None)

    def free(self, object_id, number):
        return self.get(self.owner(object_id), number)

    def purge(self, object_id, number):
        numbers = self.numbered(object_id)
        if numbers is None:
            return False
        for key in [k for k in numbers if k < tuple(number)]:
            del numbers[key]
        return True

    def named(self, object_id, which):
        object_id = self.owner(object_id)
        numbers = self.numbered(object_id)
        if numbers is None:
            return None
        ordered = [numbers[k] for k in sorted(numbers)]
        if which == "committed":
            return self.committed.get(object_id)
        if which == "experimental":
            return self.experimental.get(object_id)
        if which == "actual":
            return self.experimental.get(object_id) or self.committed.get(object_id)
        if not ordered:
            return None
        return ordered[0] if which == "initial" else ordered[-1]

    def history(self, object_id):
        object_id = self.owner(object_id)
        numbers = self.numbered(object_id)
        return None if numbers is None else [numbers[k] for k in sorted(numbers)]
