"""Key queries and full-text queries of the native module, in the server's
own syntax.

Key query (IDSBYQUERY, and the object filter of the retrieve requests):

  expr       := and-not { "||" and-not }
  and-not    := and { "&!" and }
  and        := primary { "&&" primary }
  primary    := "(" expr ")" | condition
  condition  := key "=" value            a line key=value (Name without case)
              | key "~" pattern          a line whose value the pattern
                                         matches whole (POSIX bracket
                                         expressions and backslash escapes)
              | key ">" low "<" high     low <= value <= high; either bound
              | key ">" low | key "<" high   may be empty; numbers compare
                                         as numbers, anything else as text

A value runs to the next ")", "&&", "||" or "&!" outside a bracket
expression. Multilingual values ("en:abc") are compared as written.

Full-text query: an optional language prefix ("en:"), then words; the
operator tokens "&&", "||", "&!", "(" and ")" are ignored, every other word
must occur. Documents are weighed by the share of their words that hit.
With a language the store's texts of that language are searched
(Store.language_texts), else its plain texts.
"""

import re

OPERATORS = ("&&", "||", "&!")


class QuerySyntaxError(ValueError):
    pass


class Parser:
    def __init__(self, text):
        self.text = text
        self.at = 0

    def peek_operator(self):
        for op in OPERATORS:
            if self.text.startswith(op, self.at):
                return op
        return None

    def expr(self):
        return self.level(0)

    def level(self, depth):
        ops = ("||", "&!", "&&")
        if depth == 3:
            return self.primary()
        node = self.level(depth + 1)
        while self.peek_operator() == ops[depth]:
            self.at += 2
            node = (ops[depth], node, self.level(depth + 1))
        return node

    def primary(self):
        if self.text.startswith("(", self.at):
            self.at += 1
            node = self.expr()
            if not self.text.startswith(")", self.at):
                raise QuerySyntaxError("unclosed ( at %d" % self.at)
            self.at += 1
            return node
        return self.condition()

    def condition(self):
        match = re.compile(r"[^=~<>()&|]+").match(self.text, self.at)
        if not match:
            raise QuerySyntaxError("no key at %d" % self.at)
        key = match.group(0)
        self.at = match.end()
        if self.at >= len(self.text):
            raise QuerySyntaxError("no operator after %r" % key)
        op = self.text[self.at]
        self.at += 1
        if op in "=~":
            return (op, key, self.value(stop=""))
        if op == ">":
            low = self.value(stop="<")
            high = None
            if self.text.startswith("<", self.at):
                self.at += 1
                high = self.value(stop="")
            return ("range", key, low, high)
        if op == "<":
            return ("range", key, "", self.value(stop=""))
        raise QuerySyntaxError("no operator after %r" % key)

    def value(self, stop):
        out = []
        bracket = False
        while self.at < len(self.text):
            c = self.text[self.at]
            if bracket:
                out.append(c)
                self.at += 1
                # "]" right after "[" (or "[^") belongs to the expression.
                if c == "]" and out[-2] not in "[^":
                    bracket = False
                continue
            if c == ")" or self.peek_operator() or (stop and c == stop):
                break
            if c == "\\" and self.at + 1 < len(self.text):
                out.append(self.text[self.at:self.at + 2])
                self.at += 2
                continue
            if c == "[":
                bracket = True
            out.append(c)
            self.at += 1
        return "".join(out)


def parse(text):
    parser = Parser(text)
    node = parser.expr()
    if parser.at != len(text):
        raise QuerySyntaxError("text left at %d: %r" % (parser.at, text[parser.at:]))
    return node


def ordered(a, b):
    """a <= b, as numbers when both are numbers."""
    try:
        return float(a) <= float(b)
    except ValueError:
        return a <= b


def matches(node, lines):
    kind = node[0]
    if kind == "&&":
        return matches(node[1], lines) and matches(node[2], lines)
    if kind == "||":
        return matches(node[1], lines) or matches(node[2], lines)
    if kind == "&!":
        return matches(node[1], lines) and not matches(node[2], lines)
    key = node[1]
    values = [line[len(key) + 1:] for line in lines if line.startswith(key + "=")]
    if kind == "=":
        if key == "Name":
            return any(v.lower() == node[2].lower() for v in values)
        return node[2] in values
    if kind == "~":
        try:
            pattern = re.compile(node[2])
        except re.error:
            return False
        return any(pattern.fullmatch(v) for v in values)
    low, high = node[2], node[3]
    return any((not low or ordered(low, v)) and (not high or ordered(v, high)) for v in values)


def select(store, text, scope=None):
    """The ids whose records satisfy the key query, ascending; None when the
    query does not parse."""
    try:
        node = parse(text)
    except (QuerySyntaxError, IndexError):
        return None
    found = [i for i, lines in sorted(store.records.items()) if matches(node, lines)]
    if scope is not None:
        inside = store.descendants(scope)
        found = [i for i in found if i in inside]
    return found


def full_text_words(store, text):
    """The texts to search (by language prefix) and the words wanted."""
    texts = store.texts
    match = re.match(r"([a-z][a-z]):", text)
    if match:
        text = text[match.end():]
        texts = getattr(store, "language_texts", {}).get(match.group(1), store.texts)
    words = [w for w in text.lower().split() if w not in OPERATORS + ("(", ")")]
    return texts, words
