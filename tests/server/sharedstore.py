"""One object store for the server's whole lifetime (--shared-store), shared
by every connection, as a real server keeps its objects: a second client
sees what the first one stored.

It starts with nothing but the root collection, named "/" (native, id
0x100) or "rootcollection" and "/" (qdtp, id 0x1).  Every object gets a
global id "GOid=0x7f000001 0x%08x" (the server part of this server, then
its local id), which MAPID maps back, and objects are found by Name (without
case, native) or Name (qdtp), by id text and by global id through indexes,
so a look-up costs the same in a store of ten objects and of a hundred
thousand.  Both protocol modules take their store from here when the option
is given; the log's insert, change, move and request entries show every
write.
"""

import threading

import nativestore
import qdtpstore
import servercore

SERVER_PART = 0x7F000001

LOCK = threading.RLock()
servercore.Hold.shared_locks.append(LOCK)
_native = None
_qdtp = None


def goid(object_id):
    return "0x%08x 0x%08x" % (SERVER_PART, object_id)


class NativeUploadStore(nativestore.Store):
    def __init__(self):
        super().__init__()
        self.collections = {0x100: []}
        self.documents = set()
        self.anchors = {}
        self.texts = {}
        self.records = {0x100: ["Type=Document", "DocumentType=collection", "Name=/",
                                "GOid=" + goid(0x100)]}
        self.id_map = {(SERVER_PART, 0x100): 0x100}
        self.names = {}
        self.index(0x100)

    def index(self, object_id):
        for line in self.records.get(object_id, []):
            if line.startswith("Name="):
                self.names.setdefault(line[5:].lower(), set()).add(object_id)

    def unindex(self, object_id):
        for line in self.records.get(object_id, []):
            if line.startswith("Name="):
                self.names.get(line[5:].lower(), set()).discard(object_id)

    def query(self, text, scope=None):
        if text.startswith("Name=") and scope is None and not any(
                op in text for op in ("&&", "||", "&!")):
            return sorted(self.names.get(text[5:].lower(), ()))
        return super().query(text, scope)

    def insert(self, record, parent, text, collection=False):
        record = "\n".join(line for line in record.split("\n")
                           if line and not line.startswith("GOid="))
        object_id = super().insert(record, parent, text, collection)
        if object_id is not None:
            self.records[object_id].append("GOid=" + goid(object_id))
            self.id_map[(SERVER_PART, object_id)] = object_id
            self.index(object_id)
        return object_id

    def insert_anchor(self, record, document, destination):
        object_id = super().insert_anchor(record, document, destination)
        if object_id is not None:
            self.records[object_id].append("GOid=" + goid(object_id))
            self.id_map[(SERVER_PART, object_id)] = object_id
            self.index(object_id)
        return object_id

    def change(self, object_id, command):
        self.unindex(object_id)
        changed = super().change(object_id, command)
        self.index(object_id)
        return changed

    def delete(self, object_id):
        self.unindex(object_id)
        return super().delete(object_id)


class QdtpUploadStore(qdtpstore.Store):
    def __init__(self, users):
        self.names = {}
        self.goids = {}
        super().__init__(users)
        self.objects[self.root]["attrs"]["Name"].append("/")
        self.reindex(self.objects[self.root])

    def new_object(self, attrs, parents=(), content=b""):
        record = super().new_object(attrs, parents, content)
        record["attrs"]["GOid"] = [goid(record["id"])]
        self.goids[goid(record["id"])] = record
        self.reindex(record)
        return record

    def reindex(self, record):
        for name in record["attrs"].get("Name", []):
            self.names.setdefault(name, {})[record["id"]] = record

    def find(self, text):
        found = super().find(text)
        if found is not None:
            return found
        if text in self.goids:
            return self.goids[text]
        # Names that an object no longer holds are dropped as they are met.
        holders = self.names.get(text, {})
        for object_id, record in sorted(holders.items()):
            if text in record["attrs"].get("Name", []) and object_id in self.objects:
                return record
        return None


def native_store(stage=None):
    """The one native store; stage(store) adds the fixtures when it is made."""
    global _native
    with LOCK:
        if _native is None:
            _native = NativeUploadStore()
            if stage is not None:
                stage(_native)
        return _native


def qdtp_store(users):
    global _qdtp
    with LOCK:
        if _qdtp is None:
            _qdtp = QdtpUploadStore(users)
        return _qdtp
