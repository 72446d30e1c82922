"""The object store behind the qdtp module's --store mode: it answers the
operations of QDTP versions 3 to 8 from objects held in memory.

Objects have ids written 0x%08x, attribute records (a name with one or more
values), any number of parents (collections), a document's bytes, a lock,
a checked-out flag and a version history.  Anchors are objects of Type
Anchor whose Doc attribute names their document and whose GDest names their
destination.  The root collection is 0x00000001; the users come from --user
(plus "anonymous").  A key query is NAME=VALUE, VALUE ending in "*" for a
prefix.

Each action reads the request's wire objects in its order and answers with
the reply header block, the server's reasons (module 10002) and the result
objects of its row.  After a server error no results follow, unless
--error-results asks for results of the right types (empty ones).

What a request carries depends on the version its header block announces:

  version 4   REPLACE, INSERT and CONTENT end in an Integer mode; LINKVERSION
              (id, destination parent, version) adds the parent
  version 5   INSERTVERSION and REPLACEVERSION (id, version, Object, Object
              parameters, comment, selector, Integer mode, then the document),
              REMOVEVERSION (id, version, mode), FREEVERSION (id, version,
              selector), CONFIGURATIONHISTORY (id)
  version 6   SRCANCHORS ends in an Integer mode; FIND ends in the Integers
              start index, count (0: all) and exact-match limit, and its reply
              ends in the Integers end index, more (1 or 0) and number found;
              STARTPROGRESS (nothing; answers a String "progress-N"),
              ENDPROGRESS (id), SETPROGRESS (id, Object), GETPROGRESS (id;
              answers the Object); QDDAP (no objects: the document is a
              directory-access message, answered by qddapengine.py with its
              whole answer after the reasons)
  version 7   SAVECONFIGURATION (id, version, comment, selector, mode; answers
              the configuration's Object and a progress String),
              RESTORECONFIGURATION and MERGECONFIGURATION (id, version, mode;
              a progress String), REMOVECONFIGURATION (id, version);
              SETPROGRESS also carries two Error objects with their Reason
              objects (message, error), and GETPROGRESS answers the Object and
              the message as an Error object with its Reason objects
  version 8   CHECKOUT carries the version after the id (an unknown one is
              error 2); SETCOMMITTEDVERSION (id, version, selector) and
              SERVER_LIST (selector) answer an Object and an ObjectArray

An action newer than the version announced (or than --server-version) is
error 7, and so is a request with objects left over after its last field:
a client that sends a field its version lacks is caught.
"""

from typedtext import TypedArguments, escape, object_object, string_object, typed_wire

SERVER_MODULE = 10002
# The server's reason codes.
NOT_FOUND = 2
NOT_A_PARENT = 3
LOCKED = 4
NOT_LOCKED = 5
BAD_REQUEST = 6
NOT_IMPLEMENTED = 7
LANGUAGES = ["en", "ge"]
TYPEINFO = {"Title": ["text"], "TimeCreated": ["time"], "Size": ["number"]}
CUSTOM_INDEXES = ["Keyword"]
FIXED_INDEXES = ["Name", "Title"]


# The version each action first appears in (the rest are version 3's).
ACTION_VERSIONS = {
    "LINKVERSION": 4, "INSERTVERSION": 5, "REPLACEVERSION": 5, "REMOVEVERSION": 5,
    "FREEVERSION": 5, "CONFIGURATIONHISTORY": 5, "STARTPROGRESS": 6, "ENDPROGRESS": 6,
    "SETPROGRESS": 6, "GETPROGRESS": 6, "QDDAP": 6, "SAVECONFIGURATION": 7,
    "RESTORECONFIGURATION": 7, "MERGECONFIGURATION": 7, "REMOVECONFIGURATION": 7,
    "SETCOMMITTEDVERSION": 8, "SERVER_LIST": 8,
}
SERVERS = [{"Name": ["local"], "Host": ["127.0.0.1"], "Type": ["Server"]},
           {"Name": ["mirror"], "Host": ["127.0.0.2"], "Type": ["Server"]}]


class Store:
    def __init__(self, users):
        self.objects = {}
        self.next_id = 1
        self.progress = {}
        self.next_progress = 1
        self.configurations = {}
        self.qddap = None
        self.users = ["anonymous"] + [u.partition(":")[0] for u in users]
        root = self.new_object({"Name": ["rootcollection"], "DocumentType": ["collection"],
                                "Type": ["Collection"]})
        self.root = root["id"]

    def new_object(self, attrs, parents=(), content=b""):
        number = self.next_id
        self.next_id += 1
        record = {"id": number, "attrs": {k: list(v) for k, v in attrs.items()},
                  "parents": list(parents), "content": content, "lock": None,
                  "checked_out": False, "versions": []}
        record["attrs"]["ObjectID"] = ["0x%08x" % number]
        self.objects[number] = record
        return record

    def find(self, text):
        try:
            return self.objects.get(int(text, 16))
        except ValueError:
            return None

    def new_progress(self, attrs=None):
        name = "progress-%d" % self.next_progress
        self.next_progress += 1
        self.progress[name] = {"attrs": dict(attrs or {}), "message": [], "error": []}
        return name


# ------------------------------------------------------------- wire objects


def parse_objects(data):
    """The wire objects of a request: a list of (type, data lines)."""
    lines = data.decode("latin-1").replace("\r\n", "\n").split("\n")
    objects, current = [], None
    for line in lines:
        if current is None:
            if line.startswith("QD_API_QDTP_TYPE="):
                current = (line[len("QD_API_QDTP_TYPE="):], [])
            continue
        if line == "":
            objects.append(current)
            current = None
        else:
            current[1].append(line)
    return objects


def parse_record(lines):
    attrs = {}
    for line in lines:
        name, eq, value = line.partition("=")
        if eq:
            attrs.setdefault(name, []).append(value)
    return attrs


def wire(type_name, lines, end):
    return typed_wire("QD_API_QDTP_TYPE", type_name, lines, end)


def reason_lines(code, quote, kind):
    return ["QD_Reason_source=%d" % SERVER_MODULE, "QD_Reason_sourcename=qdtpstore",
            "QD_Reason_code=%d" % code, "QD_Reason_xpos=0", "QD_Reason_ypos=0",
            "QD_Reason_zpos=0", "QD_Reason_line=0", "QD_Reason_quote=" + escape(quote),
            "QD_Reason_file=", "QD_Reason_isunrolled=0", "QD_Reason_type=%d" % kind]


# ----------------------------------------------------------------- requests

class Request(TypedArguments):
    """The request's objects, taken in order with a type check each; read
    leniently."""

    parse_record = staticmethod(parse_record)

    def __init__(self, objects):
        self.objects = objects
        self.position = 0

    def take(self, type_name):
        if self.position >= len(self.objects):
            raise BadRequest("missing %s object" % type_name)
        got, lines = self.objects[self.position]
        self.position += 1
        if got != type_name:
            raise BadRequest("expected %s, got %s" % (type_name, got))
        return lines

    def error(self):
        """The Reason objects' lines of an Error object, as sent."""
        header = self.take("Error")
        counts = [line for line in header if line.startswith("Count=")]
        count = int(counts[0][len("Count="):]) if counts else 0
        return [self.take("Reason") for _ in range(count)]

    def done(self):
        if self.position < len(self.objects):
            raise BadRequest("%d objects left over, the first a %s"
                             % (len(self.objects) - self.position,
                                self.objects[self.position][0]))


class BadRequest(Exception):
    pass


class ServerError(Exception):
    def __init__(self, code, quote):
        Exception.__init__(self, quote)
        self.code = code
        self.quote = quote


# Results: ("Object", attrs), ("ObjectArray", [attrs], sort order) and so on,
# each a list of wire objects once written.
def result_object(attrs):
    return [object_object(attrs)]


def result_string(text):
    return [string_object(text)]


def result_integer(value):
    return [("Integer", ["%d" % value])]


def result_error(reasons):
    return [("Error", ["Count=%d" % len(reasons)])] + [("Reason", r) for r in reasons]


def result_array(records, sort_order="", strong=False):
    header = ["Count=%d" % len(records), "SortOrder=" + sort_order]
    if strong:
        header.append("SortOrderStrong=1")
    return [("ObjectArray", header)] + [object_object(r) for r in records]


def selected(record, selector):
    attrs = record["attrs"]
    if not selector:
        return dict(attrs)
    return {name: attrs[name] for name in selector if name in attrs}


def matches(record, query):
    if not query:
        return True
    name, _, value = query.partition("=")
    for have in record["attrs"].get(name, []):
        if value.endswith("*") and have.startswith(value[:-1]) or have == value:
            return True
    return False


class Actions:
    """One method per action; each returns (results, document bytes)."""

    def __init__(self, store, user, version=3):
        self.store = store
        self.user = user or "anonymous"
        self.version = version

    def need(self, text):
        record = self.store.find(text)
        if record is None:
            raise ServerError(NOT_FOUND, text)
        return record

    def listing(self, records, selector, query):
        chosen = [selected(r, selector) for r in sorted(records, key=lambda r: r["id"])
                  if matches(r, query)]
        return result_array(chosen, "Name")

    def USER(self, r):
        selector = r.strings()
        return result_object(selected({"attrs": {"UName": [self.user], "Type": ["User"]}},
                                      selector))

    def CHILDREN(self, r):
        parent, selector, query, _ = r.string(), r.strings(), r.string(), r.object()
        # By its name or its id, as every other request names its object.
        number = self.need(parent)["id"]
        return self.listing([o for o in self.store.objects.values() if number in o["parents"]],
                            selector, query)

    def PARENTS(self, r):
        record, selector, query = self.need(r.string()), r.strings(), r.string()
        return self.listing([self.store.objects[p] for p in record["parents"]], selector, query)

    def OBJECT(self, r):
        record, _, selector = self.need(r.string()), r.string(), r.strings()
        return result_object(selected(record, selector))

    def MOVE(self, r):
        record, source, destination = self.need(r.string()), r.string(), r.string()
        src, dst = self.need(source)["id"], self.need(destination)["id"]
        if src not in record["parents"]:
            raise ServerError(NOT_A_PARENT, source)
        record["parents"] = [dst if p == src else p for p in record["parents"]]
        return []

    def LINK(self, r):
        record, destination = self.need(r.string()), self.need(r.string())
        if destination["id"] not in record["parents"]:
            record["parents"].append(destination["id"])
        return []

    def COPY(self, r):
        record, destination, selector = self.need(r.string()), self.need(r.string()), r.strings()
        attrs = {k: v for k, v in record["attrs"].items() if k != "ObjectID"}
        copy = self.store.new_object(attrs, [destination["id"]], record["content"])
        return result_object(selected(copy, selector))

    def REMOVE(self, r):
        record, parent, _, _ = self.need(r.string()), r.string(), r.integer(), r.string()
        number = self.need(parent)["id"]
        if number not in record["parents"]:
            raise ServerError(NOT_A_PARENT, parent)
        record["parents"].remove(number)
        if not record["parents"]:
            del self.store.objects[record["id"]]
        return []

    def anchors(self, key, r, with_mode=False):
        number = self.need(r.string())["attrs"]["ObjectID"][0]
        selector, query = r.strings(), r.string()
        if with_mode:
            r.integer()
        return self.listing([o for o in self.store.objects.values()
                             if number in o["attrs"].get(key, [])], selector, query)

    def SRCANCHORS(self, r):
        return self.anchors("Doc", r, self.version >= 6)

    def DSTANCHORS(self, r):
        return self.anchors("GDest", r)

    def REPLACE(self, r, extra):
        record, attrs, _, selector = self.need(r.string()), r.object(), r.object(), r.strings()
        if self.version >= 4:
            r.integer()
        for name, values in attrs.items():
            if name != "ObjectID":
                record["attrs"][name] = values
        # A store that finds objects by name learns the new names.
        getattr(self.store, "reindex", lambda record: None)(record)
        if extra:
            record["content"] = extra
        return result_object(selected(record, selector))

    def INSERT(self, r, extra):
        attrs, params, selector = r.object(), r.object(), r.strings()
        if self.version >= 4:
            r.integer()
        parents = [self.need(p)["id"] for p in params.get("Parent", [])]
        for key in ("Doc", "GDest"):
            if key in params:
                attrs[key] = params[key]
        record = self.store.new_object(attrs, parents, extra)
        return result_object(selected(record, selector))

    def CONTENT(self, r):
        record, _ = self.need(r.string()), r.object()
        if self.version >= 4:
            r.integer()
        return [], record["content"]

    def LOCK(self, r):
        record, _, _ = self.need(r.string()), r.integer(), r.string()
        if record["lock"] is not None:
            raise ServerError(LOCKED, record["lock"])
        record["lock"] = self.user
        return []

    def UNLOCK(self, r):
        record, _, _ = self.need(r.string()), r.integer(), r.string()
        if record["lock"] is None:
            raise ServerError(NOT_LOCKED, record["attrs"]["ObjectID"][0])
        record["lock"] = None
        return []

    def CHECKIN(self, r):
        record, version, comment, _, _ = (self.need(r.string()), r.string(), r.string(),
                                          r.integer(), r.string())
        number = version or "%d" % (len(record["versions"]) + 1)
        record["versions"].append({"Version": [number], "Comment": [escape(comment)],
                                   "ObjectID": record["attrs"]["ObjectID"]})
        record["checked_out"] = False
        return []

    def CHECKOUT(self, r):
        record = self.need(r.string())
        version = r.string() if self.version >= 8 else ""
        r.integer(), r.string()
        if version:
            self.need_version(record, version)
            record["attrs"]["CheckedOutVersion"] = [version]
        record["checked_out"] = True
        return []

    def REVERT(self, r):
        record, version, _, _ = self.need(r.string()), r.string(), r.integer(), r.string()
        if version and version not in [v["Version"][0] for v in record["versions"]]:
            raise ServerError(NOT_FOUND, version)
        record["checked_out"] = False
        return []

    def HISTORY(self, r):
        record, selector, _ = self.need(r.string()), r.strings(), r.string()
        versions = [{"attrs": v} for v in record["versions"]]
        return result_array([selected(v, selector) for v in versions], "Version")

    def FIND(self, r):
        scope, key, _, query, _, selector = (r.strings(), r.string(), r.string(), r.string(),
                                             r.strings(), r.strings())
        paged = self.version >= 6
        start, count, _ = (r.integer(), r.integer(), r.integer()) if paged else (0, 0, 0)
        numbers = [self.need(s)["id"] for s in scope]
        found = [o for o in self.store.objects.values()
                 if matches(o, key) and matches(o, query)
                 and (not numbers or set(numbers) & set(o["parents"]))]
        if not paged:
            return self.listing(found, selector, "")
        found.sort(key=lambda o: o["id"])
        page = found[start:start + count] if count > 0 else found[start:]
        end = start + len(page)
        return (self.listing(page, selector, "") + result_integer(end)
                + result_integer(1 if end < len(found) else 0) + result_integer(len(found)))

    def INFO(self, r):
        r.strings()
        return [("StringArray", LANGUAGES), object_object(TYPEINFO),
                ("StringArray", CUSTOM_INDEXES), ("StringArray", FIXED_INDEXES)]

    def statistics(self, r, what):
        return result_object(selected({"attrs": {"Statistics": [what],
                                                 "Objects": [str(len(self.store.objects))]}},
                                      r.strings()))

    def QDSTAT(self, r):
        return self.statistics(r, "server")

    def DCSTAT(self, r):
        return self.statistics(r, "documentcache")

    def DBSTAT(self, r):
        return self.statistics(r, "database")

    def FTSTAT(self, r):
        return self.statistics(r, "fulltext")

    def USERLIST(self, r):
        selector = r.strings()
        return result_array([selected({"attrs": {"UName": [u], "Type": ["User"]}}, selector)
                             for u in self.store.users], "UName")

    def DSTOFSRCANCHOR(self, r):
        anchor, selector = self.need(r.string()), r.strings()
        return result_object(selected(self.need(anchor["attrs"].get("GDest", [""])[0]),
                                      selector))

    def SRCSOFDST(self, r):
        return self.anchors("GDest", r)

    def OBJECTBYANCHOR(self, r):
        anchor, selector = self.need(r.string()), r.strings()
        return result_object(selected(self.need(anchor["attrs"].get("Doc", [""])[0]), selector))


    # ------------------------------------------------------- version 4

    def LINKVERSION(self, r):
        record, destination, version = self.need(r.string()), self.need(r.string()), r.string()
        if version:
            self.need_version(record, version)
        if destination["id"] not in record["parents"]:
            record["parents"].append(destination["id"])
        return []

    # ------------------------------------------------------- version 5

    def need_version(self, record, version):
        for entry in record["versions"]:
            if entry["Version"][0] == version:
                return entry
        raise ServerError(NOT_FOUND, version)

    def version_fields(self, r):
        record, version, attrs, _, comment, selector, _ = (
            self.need(r.string()), r.string(), r.object(), r.object(), r.string(),
            r.strings(), r.integer())
        return record, version, attrs, comment, selector

    def version_result(self, entry, selector):
        return result_object(selected({"attrs": entry}, selector))

    def INSERTVERSION(self, r, extra):
        record, version, attrs, comment, selector = self.version_fields(r)
        number = version or "%d" % (len(record["versions"]) + 1)
        if any(v["Version"][0] == number for v in record["versions"]):
            raise ServerError(BAD_REQUEST, "version %s exists" % number)
        entry = {k: v for k, v in attrs.items() if k != "ObjectID"}
        entry.update({"Version": [number], "Comment": [escape(comment)],
                      "ObjectID": record["attrs"]["ObjectID"], "Size": ["%d" % len(extra)]})
        record["versions"].append(entry)
        return self.version_result(entry, selector)

    def REPLACEVERSION(self, r, extra):
        record, version, attrs, comment, selector = self.version_fields(r)
        entry = self.need_version(record, version)
        for name, values in attrs.items():
            if name not in ("ObjectID", "Version"):
                entry[name] = values
        if comment:
            entry["Comment"] = [escape(comment)]
        if extra:
            entry["Size"] = ["%d" % len(extra)]
        return self.version_result(entry, selector)

    def REMOVEVERSION(self, r):
        record, version, _ = self.need(r.string()), r.string(), r.integer()
        record["versions"].remove(self.need_version(record, version))
        return []

    def FREEVERSION(self, r):
        record, version, selector = self.need(r.string()), r.string(), r.strings()
        entry = self.need_version(record, version)
        entry["Free"] = ["1"]
        return self.version_result(entry, selector)

    def CONFIGURATIONHISTORY(self, r):
        record = self.need(r.string())
        entries = self.store.configurations.get(record["id"], [])
        return result_array([dict(e) for e in entries], "Version")

    # ------------------------------------------------------- version 6

    def STARTPROGRESS(self, r):
        return result_string(self.store.new_progress())

    def need_progress(self, name):
        if name not in self.store.progress:
            raise ServerError(NOT_FOUND, name)
        return self.store.progress[name]

    def ENDPROGRESS(self, r):
        name = r.string()
        self.need_progress(name)
        del self.store.progress[name]
        return []

    def SETPROGRESS(self, r):
        progress, attrs = self.need_progress(r.string()), r.object()
        progress["attrs"] = attrs
        if self.version >= 7:
            progress["message"], progress["error"] = r.error(), r.error()
        return []

    def GETPROGRESS(self, r):
        progress = self.need_progress(r.string())
        results = result_object(progress["attrs"])
        if self.version >= 7:
            results += result_error(progress["message"])
        return results

    def QDDAP(self, r, extra):
        import qddapengine
        if self.store.qddap is None:
            self.store.qddap = qddapengine.Engine()
        text, _ = self.store.qddap.answer(extra.decode("latin-1"))
        return [], text.encode("latin-1")

    # ------------------------------------------------------- version 7

    def SAVECONFIGURATION(self, r):
        record, version, comment, selector, _ = (self.need(r.string()), r.string(), r.string(),
                                                 r.strings(), r.integer())
        entries = self.store.configurations.setdefault(record["id"], [])
        number = version or "%d" % (len(entries) + 1)
        entry = {"Version": [number], "Comment": [escape(comment)],
                 "ObjectID": record["attrs"]["ObjectID"], "Type": ["Configuration"]}
        entries.append(entry)
        done = self.store.new_progress({"Work": ["save"], "Done": ["1"]})
        return result_object(selected({"attrs": entry}, selector)) + result_string(done)

    def need_configuration(self, record, version):
        for entry in self.store.configurations.get(record["id"], []):
            if entry["Version"][0] == version:
                return entry
        raise ServerError(NOT_FOUND, version)

    def configuration_work(self, r, work):
        record, version, _ = self.need(r.string()), r.string(), r.integer()
        self.need_configuration(record, version)
        return result_string(self.store.new_progress({"Work": [work], "Done": ["1"]}))

    def RESTORECONFIGURATION(self, r):
        return self.configuration_work(r, "restore")

    def MERGECONFIGURATION(self, r):
        return self.configuration_work(r, "merge")

    def REMOVECONFIGURATION(self, r):
        record, version = self.need(r.string()), r.string()
        self.store.configurations[record["id"]].remove(self.need_configuration(record, version))
        return []

    # ------------------------------------------------------- version 8

    def SETCOMMITTEDVERSION(self, r):
        record, version, selector = self.need(r.string()), r.string(), r.strings()
        self.need_version(record, version)
        record["attrs"]["CommittedVersion"] = [version]
        return result_object(selected(record, selector))

    def SERVER_LIST(self, r):
        selector = r.strings()
        return result_array([selected({"attrs": s}, selector) for s in SERVERS], "Name")


# The empty results of each action, sent after a server error with
# --error-results.
EMPTY_RESULTS = {
    "USER": "Object", "OBJECT": "Object", "COPY": "Object", "REPLACE": "Object",
    "INSERT": "Object", "QDSTAT": "Object", "DCSTAT": "Object", "DBSTAT": "Object",
    "FTSTAT": "Object", "DSTOFSRCANCHOR": "Object", "OBJECTBYANCHOR": "Object",
    "CHILDREN": "ObjectArray", "PARENTS": "ObjectArray", "SRCANCHORS": "ObjectArray",
    "DSTANCHORS": "ObjectArray", "HISTORY": "ObjectArray", "FIND": "ObjectArray",
    "USERLIST": "ObjectArray", "SRCSOFDST": "ObjectArray", "INFO": "info",
    "INSERTVERSION": "Object", "REPLACEVERSION": "Object", "FREEVERSION": "Object",
    "CONFIGURATIONHISTORY": "ObjectArray", "GETPROGRESS": "Object",
    "SETCOMMITTEDVERSION": "Object", "SERVER_LIST": "ObjectArray",
}


def empty_results(action):
    kind = EMPTY_RESULTS.get(action)
    if kind == "Object":
        return result_object({})
    if kind == "ObjectArray":
        return result_array([])
    if kind == "info":
        return [("StringArray", []), ("Object", []), ("StringArray", []), ("StringArray", [])]
    return []


# A type a result object must never have, for the wrong-type fault.
WRONG_TYPE = {"Object": "String", "ObjectArray": "Object", "StringArray": "Object",
              "String": "Object"}


def answer(store, header, objects, extra, user, arguments, index):
    """The reply body (bytes) to one message and the log fields."""
    faults = arguments.faults
    action = header.get("Action", "").upper()
    name = action[len("QD_API_QDTP_"):] if action.startswith("QD_API_QDTP_") else action
    reasons, results, document = [], [], b""
    version = int(header.get("Version", "0") or 0)
    spoken = min(version, getattr(arguments, "server_version", version))
    handler = getattr(Actions(store, user, version), name, None) if name.isupper() else None
    try:
        if handler is None or ACTION_VERSIONS.get(name, 3) > spoken:
            raise ServerError(NOT_IMPLEMENTED, action)
        request = Request(parse_objects(objects))
        with_document = ("INSERT", "REPLACE", "INSERTVERSION", "REPLACEVERSION", "QDDAP")
        out = handler(request, extra) if name in with_document else handler(request)
        request.done()
        if isinstance(out, tuple):
            results, document = out
        else:
            results = out
    except BadRequest as error:
        reasons.append((BAD_REQUEST, str(error), 0))
    except ServerError as error:
        reasons.append((error.code, error.quote, 0))
    for code in arguments.reason:
        reasons.append((code, "", 1))
    if reasons and reasons[0][2] == 0:
        results = empty_results(name) if arguments.error_results else []
    if results and faults.get("wrong-type", index) is not None:
        first_type, lines = results[0]
        results = [(WRONG_TYPE.get(first_type, "Object"), lines)] + results[1:]
    end = "\r\n" if arguments.crlf else "\n"
    payload = ""
    if reasons:
        payload += wire("Error", ["Count=%d" % len(reasons)], end)
        for code, quote, kind in reasons:
            payload += wire("Reason", reason_lines(code, quote, kind), end)
    payload += "".join(wire(t, lines, end) for t, lines in results)
    payload = payload.encode("latin-1") + document
    version = faults.number("wrong-version", index)
    if version is None:
        version = int(header.get("Version", "0") or 0)
    count = faults.number("reason-count", index)
    if count is None and reasons:
        count = len(reasons)
    lines = ["Version=%d" % version, "Action=%s" % header.get("Action", ""),
             "ContentLength=%d" % len(payload)]
    if count is not None:
        lines.append("ReasonCount=%d" % count)
    head = "".join(line + end for line in lines) + end
    return head.encode("latin-1") + payload, {"reasons": [r[0] for r in reasons]}
