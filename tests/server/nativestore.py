"""The small object store behind the native protocol module.

  0x00000100  collection "root"      holds 0x101, 0x102 (documents), 0x103 (collection)
  0x00000103  collection "sub"       holds 0x102 (a document in two collections), 0x104
  0x00000101  document "a"           anchors 0x201 (source, links to 0x102) and 0x202
  0x00000102  document "b"           destination of 0x201
  0x00000104  document "c"
  0x00000201  anchor in 0x101, link to 0x102
  0x00000202  anchor in 0x101, no link
"""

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
