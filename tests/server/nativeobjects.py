"""The native module's object requests: records, queries, writes, locks,
versions, configurations, progress and the server services.

Every handler takes (session, request, index) and returns the reply body
(bytes) or None when the request gets no reply.  Error codes used:

  8   object not found        19  object locked       23  syntax error
  26  wrong version           35  query overflow (servers 702-704 send a flag)
  44  not version controlled  46  no experimental version
"""

import subprocess

import nativepages
import qddapengine

from rpcstream import Decoder, ProtocolError

OBJECT_NOT_FOUND = 8
OBJECT_LOCKED = 19
NOT_LOCKED = 30
NO_SUCH_VERSION = 32
NO_SUCH_PROGRESS = 33
# With --version-codes a document without a committed version is not version
# controlled (44) and one without a working copy has no experimental version
# (46).
MISSING_VERSION = {"committed": 44, "experimental": 46}


def compress12(data):
    """A compressed block: compress -b 12 output without its 3-byte header."""
    out = subprocess.run(["compress", "-b", "12", "-c"], input=data,
                         stdout=subprocess.PIPE, check=False).stdout
    if len(out) < 3:
        raise ProtocolError("compress failed")
    return out[3:]


def latin(data):
    return data.decode("latin-1")


def counted_string(decoder):
    """An OD_UL32 of the length with its NUL, then the NUL-terminated text."""
    length = decoder.uint32()
    text = decoder.string()
    if length != len(text) + 1:
        raise ProtocolError("counted string of %d announced as %d" % (len(text) + 1, length))
    return latin(text)


def id_array(decoder):
    count = decoder.int32()
    if count < 0 or count > decoder.remaining():
        raise ProtocolError("bad id count %d" % count)
    return [decoder.uint32() for _ in range(count)]


def item_list(decoder):
    count = decoder.int32()
    items = []
    for _ in range(count):
        length = decoder.int32()
        if length < 0 or length > decoder.remaining():
            raise ProtocolError("bad item length %d" % length)
        items.append(latin(decoder.data[decoder.pos:decoder.pos + length]))
        decoder.pos += length
    return items


class ObjectHandlers:
    """Reply bodies for the object, version and service requests."""

    def __init__(self, session):
        self.session = session
        self.store = session.store

    # Helpers -------------------------------------------------------------

    def enc(self):
        return self.session.encoder()

    def code(self, index, default):
        forced = self.session.forced_error(index)
        return default if forced is None else forced

    def id_body(self, index, found):
        """An id reply: the code, and on success the id."""
        code = self.code(index, 0 if found is not None else OBJECT_NOT_FOUND)
        body = self.enc().int32(code)
        if code == 0:
            body.int32(found)
        return body.bytes()

    def code_body(self, index, ok=True, failure=OBJECT_NOT_FOUND):
        return self.enc().int32(self.code(index, 0 if ok else failure)).bytes()

    def log(self, **fields):
        self.session.log.write(**fields)

    def block(self, text):
        data = text.encode("latin-1")
        return compress12(data) if self.session.arguments.compress and data else data

    def counted_objects(self, index, pairs, coded=True):
        """ids, one length per id and the texts back to back."""
        code = self.code(index, 0)
        body = self.enc()
        if coded:
            body.int32(code)
        if code != 0:
            pairs = []
        body.int32(len(pairs))
        for object_id, _ in pairs:
            body.uint32(object_id)
        if pairs:
            for _, text in pairs:
                body.int32(len(text.encode("latin-1")))
            body.raw(self.block("".join(text for _, text in pairs)))
        return body.bytes()

    def entries(self, index, texts):
        code = self.code(index, 0 if texts is not None else OBJECT_NOT_FOUND)
        body = self.enc().int32(code)
        if code != 0:
            return body.bytes()
        body.int32(len(texts))
        for text in texts:
            body.int32(len(text.encode("latin-1")))
        if texts:
            body.raw(self.block("".join(texts)))
        return body.bytes()

    # Objects and locks ---------------------------------------------------

    def access_lines(self, object_id, flags):
        """The synthetic access attributes that the retrieve flag 2 asks for
        (the objects of the --pool fixture have some): a locked object's
        QD_UserLock names its holder's user text."""
        if not flags or not flags & 2:
            return ""
        lines = getattr(self.store, "access", {}).get(object_id, "")
        if object_id not in self.store.locks:
            return lines
        kept = "".join(line + "\n" for line in lines.splitlines()
                       if not line.startswith("QD_UserLock="))
        return kept + "QD_UserLock=%s\n" % (self.store.locks[object_id] or "anonymous")

    def record_body(self, index, object_id, lock=False, flags=0):
        record = self.store.record(object_id)
        if record is not None:
            record += self.access_lines(object_id, flags)
        code = self.code(index, 0 if record is not None else OBJECT_NOT_FOUND)
        if code == 0 and lock:
            code = self.store.lock(object_id, self.session.user)
        body = self.enc()
        if self.session.version <= 704 and not lock:
            body.int32(1 if code == 0 else 0)
        else:
            body.int32(code)
        if code == 0:
            body.string(record)
        return body.bytes()

    def get_object(self, request, index, d):
        return self.record_body(index, d.uint32())

    def get_and_lock(self, request, index, d):
        return self.record_body(index, d.uint32(), lock=True)

    def retrieve_object(self, request, index, d):
        flags = d.uint32()
        self.log(event="retrieve", flags=flags)
        return self.record_body(index, d.uint32(), flags=flags)

    def unlock(self, request, index, d):
        object_id = d.uint32()
        self.store.locks.pop(object_id, None)
        return self.code_body(index)

    def lock_object(self, request, index, d):
        object_id = d.uint32()
        if object_id in getattr(self.store, "refused_locks", ()):
            return self.code_body(index, False, OBJECT_LOCKED)
        code = self.store.lock(object_id, self.session.user)
        return self.enc().int32(self.code(index, code)).bytes()

    def unlock_object(self, request, index, d):
        object_id = d.uint32()
        if object_id in getattr(self.store, "refused_locks", ()):
            return self.code_body(index, False, OBJECT_LOCKED)
        held = object_id in self.store.locks
        self.store.locks.pop(object_id, None)
        return self.code_body(index, held, NOT_LOCKED)

    # Queries -------------------------------------------------------------

    def query_ids_body(self, index, ids):
        code = self.code(index, 0 if ids is not None else 23)
        body = self.enc()
        version = self.session.version
        if version > 704:
            body.int32(code)
        elif version >= 702:
            body.int32(0 if code == 35 else 1)
        ids = ids if (ids is not None and code in (0, 35)) else []
        body.int32(len(ids))
        for value in ids:
            body.uint32(value)
        return body.bytes()

    def ids_by_query(self, request, index, d):
        return self.query_ids_body(index, self.store.query(latin(d.string())))

    def ids_by_query_coll(self, request, index, d):
        scope = id_array(d)
        return self.query_ids_body(index, self.store.query(latin(d.string()), scope))

    def objects_by_query(self, request, index, d, coded, with_flag=True):
        flag = d.uint32() if with_flag else None
        ids = id_array(d)
        query = latin(d.string()) if d.remaining() else ""
        self.log(event="objects", flag=flag, ids=ids, query=query)
        if set(ids) & getattr(self.store, "unreadable", set()):
            return self.counted_objects(index, [], coded) if not coded else \
                self.enc().int32(self.code(index, OBJECT_NOT_FOUND)).int32(0).bytes()
        matching = self.store.query(query) if query else None
        if matching is not None:
            matching = set(matching)
        pairs = [(i, self.store.record(i) + self.access_lines(i, flag)) for i in ids
                 if self.store.record(i) is not None and (matching is None or i in matching)]
        return self.counted_objects(index, pairs, coded)

    def object_by_id_query(self, request, index, d):
        return self.objects_by_query(request, index, d, self.session.version > 704)

    def retrieve_objects(self, request, index, d):
        return self.objects_by_query(request, index, d, True)

    def object_stats(self, request, index, d):
        ids = id_array(d)
        pairs = [(i, "Size=%d\nLocked=%d\n" % (len(self.store.texts.get(i, "")),
                                                int(i in self.store.locks))
                  + self.access_lines(i, 2))
                 for i in ids if self.store.record(i) is not None]
        return self.counted_objects(index, pairs)

    def full_text(self, request, index, d):
        scope = id_array(d) if request.type == 35 else None
        hits = self.store.full_text(latin(d.string()), scope)
        body = self.enc().int32(self.code(index, 0)).int32(len(hits))
        for object_id, weight, positions in hits:
            # Weights travel as text in every mode.
            body.int32(object_id).raw(b"%g " % weight).int32(len(positions))
            for position in positions:
                body.int32(position)
        return body.bytes()

    def request31(self, request, index, d):
        leading = d.uint32()
        first, second = id_array(d), id_array(d)
        result = (sorted(set(first) & set(second)) if leading == 0
                  else sorted(set(second) - set(first)))
        return self.id_list_body(index, result)

    def request33(self, request, index, d):
        first, second = id_array(d), id_array(d)
        return self.id_list_body(index, sorted(set(first) | set(second)))

    def id_list_body(self, index, ids):
        code = self.code(index, 0 if ids is not None else OBJECT_NOT_FOUND)
        body = self.enc().int32(code)
        ids = ids if code == 0 else []
        body.int32(len(ids))
        for value in ids:
            body.uint32(value)
        return body.bytes()

    # Writes --------------------------------------------------------------

    def insert_doc(self, request, index, d):
        parent = d.uint32()
        record = latin(d.string())
        text = latin(d.string()) if d.remaining() else None
        self.log(event="insert", parent=parent, record=record, text=text)
        return self.id_body(index, self.store.insert(record, parent, text))

    def insert_coll(self, request, index, d):
        parent = d.uint32()
        record = latin(d.string())
        self.log(event="insert", parent=parent, record=record, text=None)
        return self.id_body(index, self.store.insert(record, parent, None, collection=True))

    def insert_anchor(self, request, index, d):
        document = d.uint32()
        record = latin(d.string())
        self.log(event="insert", document=document, record=record)
        object_id = self.store.insert_anchor(record, document, None)
        if self.session.arguments.anchor_records:
            nativepages.complete_anchor(self.store, object_id, "")
        return self.id_body(index, object_id)

    def insert_object(self, request, index, d):
        record = latin(d.string())
        parameters = latin(d.string())
        self.log(event="insert", record=record, parameters=parameters)
        fields = dict(line.partition("=")[::2] for line in parameters.split("\n") if line)
        parent = int(fields["Parent"], 16) if "Parent" in fields else None
        if "Doc" not in fields and parent in self.store.collections:
            lines = record.split("\n")
            return self.id_body(index, self.store.insert(
                record, parent, None, collection="DocumentType=collection" in lines))
        if "Doc" not in fields:
            # An object that belongs nowhere: stored by id alone.
            object_id = self.store.new_id()
            self.store.records[object_id] = self.store.stamped(
                [line for line in record.split("\n") if line])
            return self.id_body(index, object_id)
        document = int(fields["Doc"], 16)
        destination = int(fields["Dest"], 16) if "Dest" in fields else None
        if "GDest" in fields:
            # A destination by global id ("high low" or "high_low"), as MAPID
            # resolves it; an id the store does not know leaves none.
            high, _, low = fields["GDest"].replace("_", " ").partition(" ")
            try:
                destination = self.store.id_map.get((int(high, 16), int(low, 16) if low else 0))
            except ValueError:
                destination = None
        object_id = self.store.insert_anchor(record, document, destination)
        if self.session.arguments.anchor_records:
            nativepages.complete_anchor(self.store, object_id, parameters)
        return self.id_body(index, object_id)

    def change_object(self, request, index, d):
        object_id = d.uint32()
        command = latin(d.string())
        self.log(event="change", id=object_id, command=command)
        return self.code_body(index, self.store.change(object_id, command))

    def change_document(self, request, index, d):
        object_id = d.uint32()
        texts = [latin(d.string()) for _ in range(3)]
        self.log(event="change", id=object_id, texts=texts)
        ok = object_id in self.store.documents
        if ok:
            self.store.texts[object_id] = texts[2]
        return self.code_body(index, ok)

    def request101(self, request, index, d):
        object_id = d.uint32()
        self.log(event="request101", id=object_id, text=latin(d.string()))
        return self.code_body(index, self.store.exists(object_id))

    def move_copy(self, request, index, d):
        move = d.uint32()
        source, target = d.uint32(), d.uint32()
        count = d.uint32()
        ids = [d.uint32() for _ in range(count)]
        self.log(event="move", move=move, source=source, target=target, ids=ids)
        return self.code_body(index, self.store.move_copy(bool(move), source, target, ids))

    def delete_object(self, request, index, d):
        object_id = d.uint32()
        self.log(event="delete", id=object_id)
        return self.code_body(index, self.store.delete(object_id))

    # Versions ------------------------------------------------------------

    def version_pair(self, d):
        major, minor = d.uint32(), d.uint32()
        return (major - (1 << 32) if major >= 1 << 31 else major,
                minor - (1 << 32) if minor >= 1 << 31 else minor)

    def check_in(self, request, index, d):
        object_id = d.uint32()
        number = self.version_pair(d)
        parameters = counted_string(d)
        keep = d.uint32() if d.remaining() else None
        self.log(event="checkin", id=object_id, number=list(number), parameters=parameters,
                 keep=keep)
        return self.code_body(index, self.store.versions.check_in(object_id, number))

    def check_out(self, request, index, d):
        return self.id_body(index, self.store.versions.check_out(d.uint32()))

    def check_out2(self, request, index, d):
        object_id = d.uint32()
        number = self.version_pair(d)
        self.log(event="version", type=request.type, id=object_id, number=list(number))
        return self.id_body(index, self.store.versions.check_out(object_id, number))

    def version_id(self, request, index, d):
        object_id = d.uint32()
        number = self.version_pair(d)
        versions = self.store.versions
        action = {52: versions.revert, 53: versions.get, 61: versions.commit,
                  66: versions.delete, 82: versions.free}[request.type]
        self.log(event="version", type=request.type, id=object_id, number=list(number))
        return self.id_body(index, action(object_id, number))

    def named_version(self, request, index, d):
        versions = self.store.versions
        which = {54: "committed", 55: "experimental", 57: "actual", 60: "final",
                 98: "initial"}[request.type]
        object_id = d.uint32()
        found = versions.named(object_id, which)
        if (found is None and self.session.arguments.version_codes
                and versions.known(versions.owner(object_id)) and which in MISSING_VERSION):
            return self.code_body(index, False, MISSING_VERSION[which])
        if (found is None and self.session.arguments.unversioned_others
                and object_id in self.store.records and which in MISSING_VERSION):
            # Collections, anchors, users: never under version control.
            return self.code_body(index, False, MISSING_VERSION["committed"])
        return self.id_body(index, found)

    def history(self, request, index, d):
        return self.id_list_body(index, self.store.versions.history(d.uint32()))

    def duplicate(self, request, index, d):
        object_id, parent = d.uint32(), d.uint32()
        lines = self.store.records.get(object_id)
        if lines is None:
            return self.id_body(index, None)
        # The copy's record is the original's stored lines: the ObjectID
        # that record() puts in front is the copy's own.
        return self.id_body(index, self.store.insert("\n".join(lines), parent,
                                                     self.store.texts.get(object_id)))

    def link_version(self, request, index, d):
        object_id = d.uint32()
        number = self.version_pair(d)
        other = d.uint32()
        self.log(event="version", type=request.type, id=object_id, number=list(number),
                 other=other)
        return self.code_body(index, self.store.versions.get(object_id, number) is not None)

    def insert_version(self, request, index, d):
        object_id = d.uint32()
        number = self.version_pair(d)
        record = counted_string(d)
        parameters = counted_string(d)
        self.log(event="version", type=request.type, id=object_id, number=list(number),
                 record=record, parameters=parameters)
        version = self.store.versions.insert(object_id, number)
        if version is not None:
            # The new version is a document of the record sent.
            text = "experimental" if number == (-1, -1) else "%d.%d" % number
            lines = [line for line in record.split("\n") if line and
                     not line.startswith("QD_Version=")]
            self.store.records[version] = self.store.stamped(lines) + ["QD_Version=" + text]
            self.store.documents.add(version)
            self.store.texts.setdefault(version, "")
        return self.id_body(index, version)

    def purge(self, request, index, d):
        object_id = d.uint32()
        number = self.version_pair(d)
        self.log(event="version", type=request.type, id=object_id, number=list(number))
        return self.code_body(index, self.store.versions.purge(object_id, number))

    def check_out_from_parent(self, request, index, d):
        object_id, parent = d.uint32(), d.uint32()
        self.log(event="version", type=request.type, id=object_id, parent=parent)
        return self.id_body(index, self.store.versions.check_out(object_id))

    def put_version(self, request, index, d):
        object_id = d.uint32()
        port = d.int32()
        host = latin(d.string())
        parameters = latin(d.string())
        lists = []
        while d.remaining():
            lists.append(item_list(d))
        self.log(event="putversion", id=object_id, port=port, host=host,
                 parameters=parameters, items=lists)
        code = self.session.transfers.upload_version(object_id, host, port, index)
        if code is not None:
            return self.enc().int32(code).bytes()
        return self.code_body(index, self.store.exists(object_id))

    def insert_version_anchor(self, request, index, d):
        record = latin(d.string())
        parameters = latin(d.string())
        self.log(event="insert", record=record, parameters=parameters)
        fields = dict(line.partition("=")[::2] for line in parameters.split("\n") if line)
        return self.id_body(index, self.store.insert_anchor(
            record, int(fields.get("Doc", "0"), 16), None))

    # Configurations ------------------------------------------------------

    def insert_configuration(self, request, index, d):
        object_id = d.uint32()
        number = self.version_pair(d)
        parameters = counted_string(d) if d.remaining() else None
        self.log(event="configuration", type=request.type, id=object_id,
                 number=list(number), parameters=parameters)
        return self.id_body(index, self.store.configure(object_id, number, parameters or ""))

    def delete_configuration(self, request, index, d):
        object_id = d.uint32()
        number = self.version_pair(d)
        return self.id_body(index, self.store.unconfigure(object_id, number))

    def configuration_history(self, request, index, d):
        return self.entries(index, self.store.configurations.get(d.uint32()))

    def flagged_configuration(self, request, index, d):
        object_id, flag = d.uint32(), d.uint32()
        number = self.version_pair(d)
        parameters = counted_string(d) if request.type == 76 else None
        self.log(event="configuration", type=request.type, id=object_id, flag=flag,
                 number=list(number), parameters=parameters)
        if request.type == 76:
            saved = self.store.configure(object_id, number, parameters)
            if saved is not None and flag:
                self.store.configuration_object(saved, object_id, number, parameters)
            return self.id_body(index, saved)
        known = self.store.configurations.get(object_id)
        return self.id_body(index, object_id if known else None)

    def request75(self, request, index, d):
        object_id = d.uint32()
        texts = [latin(d.string()) for _ in range(3)]
        self.log(event="request75", id=object_id, texts=texts)
        return self.code_body(index, self.store.exists(object_id))

    def retrieve_children(self, request, index, d):
        collection = d.uint32()
        children = self.store.children_of(collection)
        texts = None if children is None else [self.store.record(c) for c in children]
        links = getattr(self.store, "linked_versions", {}).get(collection)
        if texts is not None and links:
            texts = [text + linked_version_lines(self.store, child, links)
                     for child, text in zip(children, texts)]
        return self.entries(index, texts)

    # Progress ------------------------------------------------------------

    def start_progress(self, request, index, d):
        return self.id_body(index, self.store.start_progress())

    def end_progress(self, request, index, d):
        return self.code_body(index, self.store.progress.pop(d.uint32(), None) is not None,
                              NO_SUCH_PROGRESS)

    def update_progress(self, request, index, d):
        progress = d.uint32()
        status = counted_string(d)
        ok = progress in self.store.progress
        if ok:
            self.store.progress[progress] = status
        return self.code_body(index, ok, NO_SUCH_PROGRESS)

    def get_progress(self, request, index, d):
        status = self.store.progress.get(d.uint32())
        code = self.code(index, 0 if status is not None else NO_SUCH_PROGRESS)
        body = self.enc().int32(code)
        if code == 0:
            body.string(status)
        return body.bytes()

    # Services ------------------------------------------------------------

    def map_id(self, request, index, d):
        first, second = d.uint32(), d.uint32()
        self.log(event="mapid", first=first, second=second)
        return self.id_body(index, self.store.id_map.get((first, second)))

    def request42(self, request, index, d):
        self.log(event="request42")
        return None

    def user_in_groups(self, request, index, d):
        user, groups = counted_string(d), counted_string(d)
        self.log(event="groups", user=user, groups=groups)
        member = set(self.store.groups.get(user, ()))
        return self.code_body(index, bool(member & set(groups.split(","))), 3)

    def check_access(self, request, index, d):
        text = latin(d.string())
        answer = "" if text == "none" else "Access=%s\nRights=R:a\n" % text
        return self.enc().string(answer).bytes()

    def execute_qddap(self, request, index, d):
        message = counted_string(d)
        answer, action = self.session.qddap.answer(message, self.qddap_knobs(index))
        self.log(event="qddap", message=message, action=action, answer=answer)
        code = self.code(index, 0)
        body = self.enc().int32(code)
        if code == 0:
            body.string(answer)
        return body.bytes()

    def qddap_knobs(self, index):
        """The directory engine's misbehaviour asked for this request."""
        def fault(name):
            value = self.session.arguments.faults.get(name, index)
            if value is not None:
                self.session.connection.fault(name, index)
            return value
        status = fault("qddap-status")
        return qddapengine.Knobs(status=int(status or "301", 0) if status is not None else None,
                                 no_version=fault("qddap-no-version") is not None,
                                 count=fault("qddap-count"), truncate=fault("qddap-truncate"),
                                 wrong_type=fault("qddap-wrong-type"),
                                 reason=fault("qddap-reason"), fail=fault("qddap-fail"))

    def server_list(self, request, index, d):
        pairs = [(0x10 + i, text) for i, text in enumerate(self.store.servers)]
        return self.counted_objects(index, pairs)

    def table(self):
        t = {7: self.get_object, 29: self.get_and_lock, 79: self.retrieve_object,
             83: self.get_and_lock, 30: self.unlock, 84: self.unlock,
             9: self.ids_by_query, 10: self.ids_by_query_coll,
             11: self.object_by_id_query, 80: self.retrieve_objects, 49: self.object_stats,
             34: self.full_text, 35: self.full_text, 31: self.request31, 33: self.request33,
             14: self.insert_doc, 15: self.insert_anchor, 17: self.insert_coll,
             32: self.insert_object, 27: self.change_object, 59: self.change_object,
             74: self.change_object, 28: self.change_document, 101: self.request101,
             22: self.move_copy, 23: self.move_copy, 37: self.delete_object,
             47: self.lock_object, 48: self.unlock_object,
             50: self.check_in, 51: self.check_out, 100: self.check_out2,
             56: self.history, 58: self.duplicate, 63: self.link_version,
             65: self.insert_version, 67: self.purge, 68: self.check_out_from_parent,
             73: self.put_version, 85: self.insert_version_anchor,
             70: self.insert_configuration, 71: self.delete_configuration,
             72: self.configuration_history, 76: self.flagged_configuration,
             77: self.flagged_configuration, 78: self.flagged_configuration,
             75: self.request75, 81: self.retrieve_children,
             86: self.start_progress, 87: self.end_progress, 88: self.update_progress,
             89: self.get_progress, 43: self.map_id, 42: self.request42,
             62: self.user_in_groups, 69: self.check_access, 92: self.execute_qddap,
             99: self.server_list}
        for msg_type in (52, 53, 61, 66, 82):
            t[msg_type] = self.version_id
        for msg_type in (54, 55, 57, 60, 98):
            t[msg_type] = self.named_version
        return t

    def answer(self, request, index):
        """The reply body, None for no reply, or NotImplemented."""
        handler = self.table().get(request.type)
        if handler is None:
            return NotImplemented
        decoder = Decoder(self.session.mode, request.arguments)
        return handler(request, index, decoder)


def linked_version_lines(store, child, links):
    """The lines a QD_RETRIEVE_CHILDREN entry adds for a member whose version
    the collection links: its global id and the version."""
    if child not in links:
        return ""
    goid = ""
    for line in store.records.get(child, []):
        if line.startswith("GOid="):
            goid = line[len("GOid="):]
    return "QD_GOID=%s\nQD_LinkedVersion=%s\n" % (goid, links[child])
