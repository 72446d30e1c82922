"""The directory engine: QDDAP messages against a small in-memory directory.

A QDDAP request is an HTTP/1.0-style head ("POST", the action name as the
URI, "HTTP/1.0"; the fields "QDDAP-Version" and "Content-length") and a
body of typed text objects: "QD_DAP_TYPE=" and a type name on the first
line, data lines, an empty line.  String values escape a line feed as
backslash n and a backslash as two.  The answer is a status line, the
fields "QDDAP-Version" and, when reasons follow, "QDDAP_ReasonCount"; then
the error block (an "Error" object with "Count=" and that many "Reason"
objects) and the operation's result objects, the last always user_data.

The directory: users with attributes and a password (never handed out),
groups with attributes, member users, member groups and so parent groups.
Server reasons come from module 10005 ("qddapd"); a failed operation sends
its error and no results.  Codes:

  1 unknown user     2 unknown group    3 not a member     4 exists already
  5 wrong password   6 bad request      7 would make a cycle
  8 (warning) an asked-for attribute is not set

Knobs (the native module's faults):

  status        send this status code (with no body)
  no_version    leave out "QDDAP-Version"
  count         the Error object's "Count=" (default: the reason count + 1)
  truncate      cut the answer after this many bytes
  wrong_type    send result object K (from 1, default 1) with a wrong type
  reason        TYPE:CODE[:QUOTE] a server reason put first, results kept
  fail          ACTION:SOURCE:CODE that action fails with one error reason of
                that source and code and sends no results (other actions behave)
"""

from typedtext import TypedArguments, escape, object_object, string_object, typed_wire

SERVER_SOURCE = 10005
SERVER_NAME = "qddapd"

UNKNOWN_USER, UNKNOWN_GROUP, NOT_MEMBER, EXISTS, WRONG_PASSWORD, BAD_REQUEST, CYCLE, \
    NOT_SET = range(1, 9)

WRONG_TYPES = {"String": "StringArray", "StringArray": "String", "Object": "String",
               "ObjectArray": "Object", "Integer": "String"}


class BadRequest(Exception):
    """The message cannot be read as a QDDAP request."""


# Reading ----------------------------------------------------------------------

def parse_head(message):
    """(action, version, body) of a request message."""
    end = message.find("\r\n\r\n")
    if end < 0:
        raise BadRequest("no end of head")
    lines = message[:end].split("\r\n")
    parts = lines[0].split(" ")
    if len(parts) != 3 or parts[0] != "POST" or parts[2] != "HTTP/1.0":
        raise BadRequest("bad request line %r" % lines[0])
    fields = {}
    for line in lines[1:]:
        name, colon, value = line.partition(":")
        if not colon:
            raise BadRequest("bad field line %r" % line)
        fields[name.strip().lower()] = value.strip()
    body = message[end + 4:]
    length = fields.get("content-length")
    if length is None or not length.isdigit() or int(length) != len(body.encode("latin-1")):
        raise BadRequest("Content-length %r for a body of %d bytes" % (length, len(body)))
    return parts[1].upper(), fields.get("qddap-version"), body


def parse_objects(body):
    """[(type, [data lines])] of a request body."""
    objects = []
    lines = body.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    else:
        raise BadRequest("body does not end with a line feed")
    current = None
    for line in lines:
        if current is None:
            if not line.startswith("QD_DAP_TYPE="):
                raise BadRequest("object without type line: %r" % line)
            current = (line[len("QD_DAP_TYPE="):], [])
        elif line == "":
            objects.append(current)
            current = None
        else:
            current[1].append(line)
    if current is not None:
        raise BadRequest("unfinished object")
    return objects


def record_of(lines):
    """An attribute dict (name -> list of values) of record lines."""
    record = {}
    for line in lines:
        name, equals, value = line.partition("=")
        if not equals:
            raise BadRequest("record line without '=': %r" % line)
        record.setdefault(name, []).append(value)
    return record


class Arguments(TypedArguments):
    """The typed arguments of one request, taken in order; a String of
    several lines or a bad Integer is refused."""

    bad = BadRequest
    strict = True
    parse_record = staticmethod(record_of)

    def __init__(self, objects):
        self.objects = list(objects)

    def take(self, kind):
        if not self.objects:
            raise BadRequest("missing %s argument" % kind)
        found, lines = self.objects.pop(0)
        if found != kind:
            raise BadRequest("%s where %s was expected" % (found, kind))
        return lines

    def done(self):
        if self.objects:
            raise BadRequest("%d arguments too many" % len(self.objects))


# Writing ----------------------------------------------------------------------

def wire(kind, lines):
    return typed_wire("QD_DAP_TYPE", kind, lines)


def strings_object(texts):
    return ("StringArray", [escape(t) for t in sorted(set(texts)) if t])


def array_objects(records):
    """The ObjectArray header and its element objects, as one result."""
    return [("ObjectArray", ["Count=%d" % len(records)])] + [object_object(r) for r in records]


def reason_lines(reason):
    source, code, kind, quote = reason[:4]
    extra = reason[4] if len(reason) > 4 else {}
    lines = ["QD_Reason_source=%d" % source, "QD_Reason_sourcename=" + SERVER_NAME,
             "QD_Reason_code=%d" % code]
    for key in ("xpos", "ypos", "zpos", "line"):
        if extra.get(key):
            lines.append("QD_Reason_%s=%d" % (key, extra[key]))
    if quote:
        lines.append("QD_Reason_quote=" + escape(quote))
    if extra.get("file"):
        lines.append("QD_Reason_file=" + escape(extra["file"]))
    lines += ["QD_Reason_isunrolled=0", "QD_Reason_type=%d" % kind]
    return lines


class Failure(Exception):
    """An operation that fails with a server reason and sends no results."""

    def __init__(self, code, quote, **extra):
        Exception.__init__(self, quote)
        self.reason = (SERVER_SOURCE, code, 0, quote, extra)


# The directory ------------------------------------------------------------------

class Directory:
    def __init__(self):
        self.users = {
            "alice": {"Name": ["Alice Liddell"], "Mail": ["alice@example.org"]},
            "bob": {"Name": ["Bob Builder"], "Mail": ["bob@example.org"]},
            "carol": {"Name": ["Carol"]},
        }
        self.passwords = {"alice": "wonder", "bob": "builder", "carol": "c"}
        self.groups = {
            "staff": {"Description": ["All staff"]},
            "admins": {"Description": ["Administrators"]},
            "guests": {"Description": ["Guests"]},
        }
        self.member_users = {"staff": {"alice", "bob"}, "admins": {"bob"}, "guests": {"carol"}}
        self.member_groups = {"staff": {"admins"}, "admins": set(), "guests": set()}

    # Lookups ------------------------------------------------------------------

    def user(self, uid):
        if uid not in self.users:
            raise Failure(UNKNOWN_USER, uid, file="users")
        return self.users[uid]

    def group(self, gid):
        if gid not in self.groups:
            raise Failure(UNKNOWN_GROUP, gid, file="groups")
        return self.groups[gid]

    def parents_of_user(self, uid):
        return {g for g, members in self.member_users.items() if uid in members}

    def parents_of_group(self, gid):
        return {g for g, members in self.member_groups.items() if gid in members}

    def ancestors(self, direct):
        seen, todo = set(), list(direct)
        while todo:
            gid = todo.pop()
            if gid not in seen:
                seen.add(gid)
                todo.extend(self.parents_of_group(gid))
        return seen

    @staticmethod
    def selected(key, name, record, selector, warnings):
        """The entry's record with its key, cut to the selector's names."""
        out = {key: [name]}
        for attribute in (selector or sorted(record)):
            if attribute == key:
                continue
            if attribute in record:
                out[attribute] = list(record[attribute])
            elif selector:
                warnings.append((SERVER_SOURCE, NOT_SET, 1, attribute))
        return out

    @staticmethod
    def matches(name_key, name, record, search):
        if not search:
            return True
        attribute, equals, pattern = search.partition("=")
        if not equals:
            raise Failure(BAD_REQUEST, "search %s" % search)
        values = [name] if attribute == name_key else record.get(attribute, [])
        if pattern.endswith("*"):
            return any(v.startswith(pattern[:-1]) for v in values)
        return pattern in values

    def listing(self, kind, search, selector, warnings):
        entries = self.users if kind == "uid" else self.groups
        return [self.selected(kind, n, entries[n], selector, warnings)
                for n in sorted(entries) if self.matches(kind, n, entries[n], search)]

    def apply_changes(self, record, commands):
        for command in commands:
            verb, _, pair = command.partition(" ")
            name, equals, value = pair.partition("=")
            if verb not in ("add", "rem") or not equals or not name:
                raise Failure(BAD_REQUEST, command)
            values = record.setdefault(name, [])
            if verb == "add" and value not in values:
                values.append(value)
            elif verb == "rem" and value in values:
                values.remove(value)
            if not values:
                del record[name]

    # Operations: (arguments, warnings) -> list of results -------------------------

    def op_bind(self, a, warnings):
        uid, password = a.string(), a.string()
        self.user(uid)
        if self.passwords.get(uid) != password:
            raise Failure(WRONG_PASSWORD, uid)
        return []

    def op_search(self, a, warnings):
        search, selector = a.string(), a.strings()
        return [array_objects(self.listing("uid", search, selector, warnings)),
                array_objects(self.listing("gid", search, selector, warnings))]

    def op_getusers(self, a, warnings):
        selector, search = a.strings(), a.string()
        return [array_objects(self.listing("uid", search, selector, warnings))]

    def op_getgroups(self, a, warnings):
        selector, search = a.strings(), a.string()
        return [array_objects(self.listing("gid", search, selector, warnings))]

    def op_navigate(self, a, warnings):
        gid = a.string()
        self.group(gid)
        return [[string_object(gid)], [strings_object(self.member_users[gid])],
                [strings_object(self.member_groups[gid])]]

    def op_getuser(self, a, warnings):
        uid, selector = a.string(), a.strings()
        return [[object_object(self.selected("uid", uid, self.user(uid), selector, warnings))]]

    def op_getgroup(self, a, warnings):
        gid, selector = a.string(), a.strings()
        return [[object_object(self.selected("gid", gid, self.group(gid), selector, warnings))]]

    def op_useringroups(self, a, warnings):
        uid, gids = a.string(), a.strings()
        self.user(uid)
        if not self.ancestors(self.parents_of_user(uid)) & set(gids):
            raise Failure(NOT_MEMBER, uid)
        return []

    def op_getparentgroups(self, a, warnings):
        uid, gid, mode = a.string(), a.string(), a.integer()
        if uid:
            self.user(uid)
            direct = self.parents_of_user(uid)
        else:
            self.group(gid)
            direct = self.parents_of_group(gid)
        # Mode 0 asks for the direct parents, any other mode for all ancestors.
        return [[strings_object(direct if mode == 0 else self.ancestors(direct))]]

    def op_adduser(self, a, warnings):
        uid, parent, attributes = a.string(), a.string(), a.object()
        if not uid or uid in self.users:
            raise Failure(EXISTS, uid)
        if parent:
            self.group(parent)
        password = attributes.pop("Password", [""])
        self.users[uid] = attributes
        self.passwords[uid] = password[0]
        if parent:
            self.member_users[parent].add(uid)
        return []

    def op_addgroup(self, a, warnings):
        gid, parent, attributes = a.string(), a.string(), a.object()
        if not gid or gid in self.groups:
            raise Failure(EXISTS, gid)
        if parent:
            self.group(parent)
        self.groups[gid] = attributes
        self.member_users[gid], self.member_groups[gid] = set(), set()
        if parent:
            self.member_groups[parent].add(gid)
        return []

    def op_changeuser(self, a, warnings):
        uid, commands = a.string(), a.strings()
        record = {name: list(values) for name, values in self.user(uid).items()}
        record["Password"] = [self.passwords[uid]]
        self.apply_changes(record, commands)
        self.passwords[uid] = record.pop("Password", [""])[-1]
        self.users[uid] = record
        return []

    def op_changegroup(self, a, warnings):
        gid, commands = a.string(), a.strings()
        record = {name: list(values) for name, values in self.group(gid).items()}
        self.apply_changes(record, commands)
        self.groups[gid] = record
        return []

    def op_deleteuser(self, a, warnings):
        uid = a.string()
        self.user(uid)
        del self.users[uid]
        self.passwords.pop(uid, None)
        for members in self.member_users.values():
            members.discard(uid)
        return []

    def op_deletegroup(self, a, warnings):
        gid = a.string()
        self.group(gid)
        for table in (self.groups, self.member_users, self.member_groups):
            del table[gid]
        for members in self.member_groups.values():
            members.discard(gid)
        return []

    def op_addusertogroup(self, a, warnings):
        uid, parent = a.string(), a.string()
        self.user(uid)
        self.group(parent)
        self.member_users[parent].add(uid)
        return []

    def op_addgrouptogroup(self, a, warnings):
        gid, parent = a.string(), a.string()
        self.group(gid)
        self.group(parent)
        if parent == gid or parent in self.descendants(gid):
            raise Failure(CYCLE, gid)
        self.member_groups[parent].add(gid)
        return []

    def descendants(self, gid):
        seen, todo = set(), [gid]
        while todo:
            for child in self.member_groups[todo.pop()]:
                if child not in seen:
                    seen.add(child)
                    todo.append(child)
        return seen

    def op_removeuserfromgroup(self, a, warnings):
        uid, parent = a.string(), a.string()
        self.user(uid)
        self.group(parent)
        if uid not in self.member_users[parent]:
            raise Failure(NOT_MEMBER, uid)
        self.member_users[parent].discard(uid)
        return []

    def op_removegroupfromgroup(self, a, warnings):
        gid, parent = a.string(), a.string()
        self.group(gid)
        self.group(parent)
        if gid not in self.member_groups[parent]:
            raise Failure(NOT_MEMBER, gid)
        self.member_groups[parent].discard(gid)
        return []

    def op_stat(self, a, warnings):
        return [[string_object("loopback")], [strings_object(["uid", "Name", "Mail"])],
                [strings_object(["gid", "Description"])], [string_object("%Name% <%Mail%>")],
                [string_object("%Description%")]]


class Knobs:
    """The misbehaviour asked for one answer (None: behave)."""

    def __init__(self, status=None, no_version=False, count=None, truncate=None,
                 wrong_type=None, reason=None, fail=None):
        self.status = status
        self.no_version = no_version
        self.count = count
        self.truncate = truncate
        self.wrong_type = wrong_type
        self.reason = reason
        self.fail = fail


class Engine:
    """One directory and the QDDAP exchange over it."""

    def __init__(self):
        self.directory = Directory()

    def answer(self, message, knobs=None):
        """(answer text, action) of a request message."""
        knobs = knobs or Knobs()
        try:
            action, version, body = parse_head(message)
        except BadRequest:
            return self.head("400", "Bad Request", 0, knobs), None
        if knobs.status is not None:
            return self.head(str(knobs.status), "Moved Permanently", 0, knobs), action
        operation = getattr(self.directory, "op_" + action[len("QD_DAP_"):].lower(), None)
        if version != "1":
            reasons, results = [(SERVER_SOURCE, BAD_REQUEST, 0, "version %s" % version)], []
        elif not action.startswith("QD_DAP_") or operation is None:
            reasons, results = [(SERVER_SOURCE, BAD_REQUEST, 0, action)], []
        else:
            reasons, results = self.run(operation, body)
        if knobs.fail:
            failed_action, source, code = knobs.fail.split(":", 2)
            if failed_action == action:
                reasons, results = [(int(source, 0), int(code, 0), 0, "")], []
        if knobs.reason:
            kind, code, quote = (knobs.reason.split(":", 2) + [""])[:3]
            reasons.insert(0, (SERVER_SOURCE, int(code), int(kind), quote))
        return self.compose(reasons, results, knobs), action

    def run(self, operation, body):
        warnings = []
        try:
            arguments = Arguments(parse_objects(body))
            results = operation(arguments, warnings)
            user_data = arguments.object()
            arguments.done()
        except BadRequest as error:
            return [(SERVER_SOURCE, BAD_REQUEST, 0, str(error))], []
        except Failure as failure:
            return [failure.reason], []
        return warnings, results + [[object_object(user_data)]]

    def head(self, status, reason, count, knobs):
        lines = ["HTTP/1.0 %s %s" % (status, reason)]
        if not knobs.no_version:
            lines.append("QDDAP-Version: 1")
        if count:
            lines.append("QDDAP_ReasonCount: %d" % count)
        return "\r\n".join(lines) + "\r\n\r\n"

    def compose(self, reasons, results, knobs):
        text = self.head("200", "Ok", len(reasons), knobs)
        if reasons:
            count = len(reasons) + 1 if knobs.count == "" else knobs.count
            text += wire("Error", ["Count=%s" % (len(reasons) if count is None else count)])
            text += "".join(wire("Reason", reason_lines(r)) for r in reasons)
        for number, result in enumerate(results, 1):
            for index, (kind, lines) in enumerate(result):
                if index == 0 and knobs.wrong_type is not None and \
                        number == int(knobs.wrong_type or "1"):
                    kind = WRONG_TYPES.get(kind, "String")
                text += wire(kind, lines)
        if knobs.truncate is not None:
            text = text[:int(knobs.truncate)]
        return text
