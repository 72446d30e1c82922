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
