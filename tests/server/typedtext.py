"""The typed-text wire objects of the two HTTP-borne protocols (the
directory engine's and the QDTP store's): a type line, data lines and an
empty line. Values are escaped alike in both: a line feed becomes backslash
n, a backslash two backslashes; record lines are written sorted by name."""


def escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n")


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text) and text[i + 1] in "n\\":
            out.append("\n" if text[i + 1] == "n" else "\\")
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def record_lines(record):
    """The "name=value" lines of a record (name -> list of values)."""
    return ["%s=%s" % (name, value) for name in sorted(record) for value in record[name]]


def typed_wire(type_key, kind, lines, end="\n"):
    """One object as sent: the type line under the protocol's key, the data
    lines and the empty line, each ending in end."""
    return type_key + "=" + kind + end + "".join(line + end for line in lines) + end


# Result objects as (type, data lines), written with typed_wire.
def string_object(text):
    return ("String", [escape(text)] if text else [])


def object_object(record):
    return ("Object", record_lines(record))


class TypedArguments:
    """The typed objects of a request, read in order. A protocol's reader
    takes each object with its own type check (take), names its failure
    (bad), reads records its own way (parse_record) and says whether a
    String of several lines or an Integer that is not a number is refused
    (strict) or read leniently."""

    bad = ValueError
    strict = False

    def take(self, kind):
        raise NotImplementedError

    @staticmethod
    def parse_record(lines):
        raise NotImplementedError

    def string(self):
        lines = self.take("String")
        if self.strict and len(lines) > 1:
            raise self.bad("String of %d lines" % len(lines))
        return unescape(lines[0]) if lines else ""

    def strings(self):
        return [unescape(line) for line in self.take("StringArray")]

    def object(self):
        return self.parse_record(self.take("Object"))

    def integer(self):
        lines = self.take("Integer")
        if not self.strict:
            return int(lines[0]) if lines else 0
        try:
            return int(lines[0])
        except (IndexError, ValueError):
            raise self.bad("bad Integer %r" % lines)
