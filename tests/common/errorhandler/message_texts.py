#!/usr/bin/env python3
"""Every reason code the client libraries raise has a text in the message
resource file that ships with the programs.

usage: message_texts.py <source folder> <message file> [--missing]

The reasons are found in the source: the calls of the reason makers of each
module, of the process-wide reason recorder and of each module's
ReasonSource (and of the functions that pass a code through to them, found
by following their parameters) with codes that are numbers or named
constants. A text that says no more than the code fails the test as well.
A call whose code is computed is listed in COMPUTED with the codes it can
give; a computed call missing there fails the test, so a new one is noticed.
With --missing the missing codes are printed as lines ready for the file.
"""

import os
import re
import sys

# The reason makers: call pattern, module (a number; None: read from an
# argument; REASON_SOURCE: the file's ReasonSource named by the call),
# index of the code argument, index of the module argument.
REASON_SOURCE = 'ReasonSource'
MAKERS = [
    (r'\bmakeApi(?:Error|Reason|Warning|Message)\s*\(', 50001, 0, None),
    (r'\bmakeContent(?:Error|Reason|Warning|Message)\s*\(', 50002, 0, None),
    (r'\bmakeReader(?:Error|Reason|Warning|Message)\s*\(', 50003, 0, None),
    (r'\bmakeQDTP(?:Error|Reason|Warning|Message)\s*\(', 10003, 0, None),
    (r'\bQDDAPError::(?:error|warning|reason)\s*\(', 10004, 0, None),
    (r'\bupload(?:ReasonQuoting|ReasonNaming)\s*\(', 80001, 0, None),
    (r'\bresReason\s*\(', None, 1, 0),
    (r'\bssp_(?:error|reason)\s*\(', None, 1, 0),
    # The process-wide recorder: a reason (made in the call or in a local
    # variable) and its module.
    (r'\bUniversalErrorHandler::(?:error|warning|notice)\s*\(', None, 0, 1),
    # A module's ReasonSource object (const ReasonSource NAME(module, name)).
    (r'\b(\w+)\.(?:error|warning|notice)\s*\(', REASON_SOURCE, 0, None),
]

# Modules whose every code is one of an enumeration: the native stub hands
# on its state, any of these codes: those the stub sets itself, every answer
# code of the server that the stub has a word for, and the document cache's
# errors that the server passes on in its answer (the cache's error class 4
# in bits 8 to 15, the cache's code below).
ENUMERATED = {1: [('common/communication/oderror.h', r'\bOD_(?!OK\b)\w+\s*=\s*(\d+)'),
                  ('common/communication/oderror.cpp', r'\{\s*([1-9]\d*)\s*,\s*"')]}
CLASS_ENUMERATED = {1: [('common/ordale/dcerror.h', r'\benum\s+DcCode\b[^{]*\{([^}]*)\}', 4)]}

# Calls with a computed code: "file|code expression" -> the codes it gives.
COMPUTED = {
    'api/cplusplus/private/get_object.cpp|code': [87, 88, 92],
    'api/cplusplus/private/ins_doc.cpp|QD_API_NOT_A_COLLECTION': [16],
    'api/ssp/cplusplus/read_valuespecs.cpp|base + 3': [3, 7],
    'api/ssp/cplusplus/read_valuespecs.cpp|base + 2': [2, 6],
    'api/ssp/cplusplus/read_valuespecs.cpp|reasons[i]': [4, 5, 8, 9],
    'api/ssp/cplusplus/signature.cpp|i + 1': [1, 2, 3, 4],
    'api/ssp/cplusplus/typespec.cpp|mismatchReason(ownCode)': list(range(2, 18)) + [21],
    'api/ssp/cplusplus/value.cpp|static_cast<int>(op)': [1, 2, 3],
    'api/ssp/cplusplus/value_objects.h|isEqual ? 4 : 5': [4, 5],
    'common/communication/editlinks.cpp|side.textReason': [8, 12],
    'common/communication/editlinks.cpp|side.searchReason': [9, 13],
    'common/server/newinshtml.cpp|code': [18, 20, 21, 22],
    'api/javascript/qdjsqueryparser.cpp|code': [1, 2, 4, 5, 6, 7, 8, 9, 10, 11],
}

# Calls that hand on reasons whose codes are counted elsewhere:
# "file|module or code expression".
HANDED_ON = {
    # a ReasonSource's own calls: read where each ReasonSource is called
    'common/server/stubreason.cpp|source_',
    # the native stub's state: every code of module 1 is enumerated
    'common/server/stubreason.cpp|STUB_SOURCE',
    'common/communication/editassembly.cpp|native',
    'common/communication/editlinks.cpp|entry',
    # an expected byte: its callers name the module and both codes (EXPECTED_BYTE)
    'api/ssp/cplusplus/read_spec.cpp|atEnd ? expected.endReason : expected.otherReason',
    # a second optional item of a kind: its callers name the module and their
    # table of kinds (OPTIONAL_ITEM)
    'api/ssp/cplusplus/read_spec.h|kinds[kind].duplicateReason',
    # system error numbers: the quote carries the system's own text
    'tools/upload/tfileio.cpp|0',
    # a reason the API's caller makes: the module and code it gives
    'api/cplusplus/public/qd_api_error.cpp|source',
    # the native stub's state again: every code of module 1 is enumerated
    'api/cplusplus/private/error_private.cpp|QD_API_SOURCE_NATIVE',
}

# Calls whose module is computed: "file|module expression" -> how to find
# the modules (a pattern whose first group names each module constant).
COMPUTED_MODULES = {
    'api/ssp/cplusplus/value_objects.h|Traits.number':
        r'(?:SSP_RECORD_VALUE\(\w+,\s*\w+,\s*[\w:]+,|SSP_RecordTraits\s+\w+\{\s*"\w+",\s*[\w:]+,)\s*(\w+)',
}

# Modules of which the scan must find codes: a module missing here means
# that its reasons are raised in a way the scan no longer reads.
WALKED_MODULES = (1, 10003, 10004, 20000, 30000, 30001, 30002, 30004, 30005, 30006, 50001, 50002,
                  50003, 50017, 70015, 80001, 100000)

# A text that names nothing but the code (the old stand-in wording, or
# nothing but escapes) says nothing to the user.
PLACEHOLDER = re.compile(r'failed \(reason %c\.%r\)|^(?:\s|%.|[.:()])*$')

CONSTANT = re.compile(r'\b([A-Za-z_]\w*)\s*=\s*(\d+)\s*[,;}]')
CLASS = re.compile(r'\b(?:class|struct)\s+(\w+)[^;{]*\{')
MEMBER_DEFINITION = re.compile(r'^[\w:<>,\s\*&]*?\b(\w+)::~?\w+\s*\(', re.M)
FUNCTION = re.compile(r'\b(\w+)\s*\(((?:[^;{}()]|\([^()]*\))*)\)\s*(?:const\s*)?\{')
CONSTANT_NAME = re.compile(r'k[A-Z]\w*|[A-Z][A-Z0-9_]+')


def without_comments(text):
    def blank(match):
        return re.sub(r'[^\n]', ' ', match.group(0))
    return re.sub(r'"(?:\\.|[^"\\\n])*"|//[^\n]*|/\*.*?\*/',
                  lambda m: m.group(0) if m.group(0).startswith('"') else blank(m), text, flags=re.S)


def arguments(text, open_paren):
    """The top-level arguments of the call whose parenthesis is at open_paren."""
    depth, current, out, i = 0, '', [], open_paren
    while i < len(text):
        c = text[i]
        if c in '"\'':
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            current += text[i:j + 1]
            i = j + 1
            continue
        if c in '([{':
            depth += 1
            if depth == 1:
                i += 1
                continue
        elif c in ')]}':
            depth -= 1
            if depth == 0:
                out.append(current.strip())
                return out
        elif c == ',' and depth == 1:
            out.append(current.strip())
            current = ''
            i += 1
            continue
        current += c
        i += 1
    return out


class Source:
    def __init__(self, folder):
        self.folder = folder
        self.files = {}
        for directory, _, names in os.walk(folder):
            for name in names:
                if name.endswith(('.cpp', '.h')):
                    path = os.path.join(directory, name)
                    with open(path, encoding='latin-1') as f:
                        self.files[os.path.relpath(path, folder)] = without_comments(f.read())
        self.constants = {}
        for text in self.files.values():
            for m in CONSTANT.finditer(text):
                self.constants.setdefault(m.group(1), set()).add(int(m.group(2)))
        self.aliases = {}
        for text in self.files.values():
            for m in re.finditer(r'\btypedef\s+(\w+)\s+(\w+)\s*;|\busing\s+(\w+)\s*=\s*(\w+)\s*;', text):
                if m.group(1):
                    self.aliases[m.group(2)] = m.group(1)
                else:
                    self.aliases[m.group(3)] = m.group(4)
        self.class_modules, self.file_modules = {}, {}
        for path, text in self.files.items():
            for m in re.finditer(r'\b(k\w*Module|SOURCE|ERROR_SOURCE)\s*=\s*(\d+)', text):
                owner = None
                for c in CLASS.finditer(text, 0, m.start()):
                    body = text[c.end():m.start()]
                    if body.count('{') >= body.count('}') and '};' not in body.replace(' ', ''):
                        owner = c.group(1)
                table = self.class_modules.setdefault(owner, {}) if owner else \
                    self.file_modules.setdefault(path, {})
                table[m.group(1)] = int(m.group(2))
            # readers whose base template takes the module as its last argument,
            # written out or through the reader declaration macro
            for m in re.finditer(r'\b(?:class|struct)\s+(\w+)\s*:\s*public\s+\w+<[^<>]*,\s*(\d+)>'
                                 r'|\bQD_TARGET_READER\(\s*(\w+)\s*,[^,]+,\s*(\d+)\s*\)', text):
                name, number = (m.group(1), m.group(2)) if m.group(1) else (m.group(3), m.group(4))
                self.class_modules.setdefault(name, {})['kModule'] = int(number)
        # What the scan asks again and again of the same file or function,
        # worked out once: the scan of every file is rerun for each round
        # of new passers.
        self.local_constants_of, self.declared_in_header = {}, {}

    @staticmethod
    def header_of(path):
        return os.path.splitext(path)[0] + '.h'

    def global_constant(self, name):
        if CONSTANT_NAME.fullmatch(name) and len(self.constants.get(name, ())) == 1:
            return set(self.constants[name])
        return None

    def local_constants(self, path):
        if path not in self.local_constants_of:
            out = {}
            for p in (path, self.header_of(path)):
                for m in CONSTANT.finditer(self.files.get(p, '')):
                    out.setdefault(m.group(1), int(m.group(2)))
            self.local_constants_of[path] = out
        return self.local_constants_of[path]

    def module(self, path, position, expr):
        if re.fullmatch(r'\d+', expr):
            return {int(expr)}
        text, header = self.files[path], self.header_of(path)
        m = re.fullmatch(r'(\w+)::(\w+)', expr)
        if m:
            owner = self.aliases.get(m.group(1), m.group(1))
            value = self.class_modules.get(owner, {}).get(m.group(2))
            if value is None:
                # a class whose module constant follows other enumerations:
                # the file that declares the class holds it
                declared = {self.file_modules[p][m.group(2)] for p, t in self.files.items()
                            if m.group(2) in self.file_modules.get(p, {}) and
                            re.search(r'\b(?:class|struct)\s+' + owner + r'\b[^;]*\{', t)}
                value = next(iter(declared)) if len(declared) == 1 else None
            return {value} if value is not None else None
        for table in (self.file_modules.get(path, {}), self.file_modules.get(header, {})):
            if expr in table:
                return {table[expr]}
        owners = [f.group(1) for f in MEMBER_DEFINITION.finditer(text, 0, position)]
        owners += [c.group(1) for c in CLASS.finditer(text, 0, position)]
        for owner in reversed(owners):
            if expr in self.class_modules.get(owner, {}):
                return {self.class_modules[owner][expr]}
        declared = {v[expr] for c, v in self.class_modules.items()
                    if expr in v and re.search(r'\b(?:class|struct)\s+' + c + r'\b', self.files.get(header, ''))}
        if len(declared) == 1:
            return declared
        return self.global_constant(expr)

    def code(self, path, expr):
        local = self.local_constants(path)
        if expr in local:
            return {local[expr]}
        m = re.fullmatch(r'[^?]+\?\s*(\w+)\s*:\s*(\w+)', expr)
        if m:
            first, second = self.code(path, m.group(1)), self.code(path, m.group(2))
            return first | second if first and second else None
        if re.fullmatch(r'\d+', expr):
            return {int(expr)}
        m = re.fullmatch(r'\w+::([A-Z][A-Z0-9_]+)', expr)
        if m:
            return self.global_constant(m.group(1))
        m = re.fullmatch(r'static_cast<\w+>\((\w+)::(\w+)\)', expr)
        if m:
            values = self.constants.get(m.group(2), set())
            return set(values) if len(values) == 1 else None
        return self.global_constant(expr)

    def users(self, path):
        """path and the files that include its header."""
        header = '"' + self.header_of(path) + '"'
        return frozenset([path] + [p for p, t in self.files.items() if header in t])

    def reach(self, function, path):
        """Where calls of a function that passes a code on are looked for:
        everywhere when a header declares it under a distinctive name, else
        (and always for a member function defined here) in its own file and
        the files that include its header."""
        member = re.search(r'\b\w+::' + function + r'\s*\(', self.files[path])
        if function not in self.declared_in_header:
            call = re.compile(r'\b' + function + r'\s*\(')
            self.declared_in_header[function] = any(call.search(t) for p, t in self.files.items()
                                                    if p.endswith('.h'))
        declared = self.declared_in_header[function]
        return None if declared and len(function) >= 8 and not member else self.users(path)


def enclosing_function(text, position):
    last = None
    for f in FUNCTION.finditer(text, 0, position):
        if f.group(1) not in ('if', 'for', 'while', 'switch', 'catch'):
            last = f
    if not last:
        return None, []
    names = []
    for parameter in last.group(2).split(','):
        m = re.search(r'(\w+)\s*$', parameter.split('=')[0].strip())
        names.append(m.group(1) if m else '')
    return last.group(1), names


def reason_code(text, position, expr):
    """The code of a reason built in the call (UniversalErrorEntry(code, ...))
    or in a local variable declared before it; else the expression."""
    made = re.fullmatch(r'UniversalErrorEntry\s*\(.*\)', expr, re.S)
    if not made:
        declared = list(re.finditer(r'\bUniversalErrorEntry\s+' + re.escape(expr) + r'\s*\(',
                                    text[:position])) if re.fullmatch(r'\w+', expr) else []
        if not declared:
            return expr
        expr = text[declared[-1].start():]
    first = arguments(expr, expr.index('('))
    return first[0] if first and first[0] else expr


def is_declaration(text, start, args):
    before = text[max(0, start - 40):start].replace('\n', ' ')
    if re.search(r'(?:\b(?:int|void|UniversalErrorEntry|ErrorPrivate|QD_API_Error)\s*[&*]?\s*(?:\w+::)?|->)\s*$',
                 before):
        return True
    return bool(args) and re.fullmatch(r'(?:const\s+)?[\w:<>]+[\s*&]+\w+(?:\s*=.*)?', args[0], re.S) is not None


def raised_codes(source, passers=()):
    """{(module, code): [where raised]} and the calls that could not be read;
    passers: further makers, as raised_codes finds them itself."""
    makers = [(pattern, module, code_at, module_at, None, None)
              for pattern, module, code_at, module_at in MAKERS] + list(passers)
    # Each round reads every file with every maker again; what a maker
    # finds in a file is the same in every round, so it is read once.
    calls = {}
    while True:
        found, unread, passers = {}, [], []
        for path, text in sorted(source.files.items()):
            reason_sources = None
            for maker in makers:
                reach = maker[4]
                if reach is not None and path not in reach:
                    continue
                if (path, maker) not in calls:
                    if reason_sources is None:
                        reason_sources = dict(re.findall(r'\bReasonSource\s+(\w+)\s*\(\s*([\w:]+)', text))
                    calls[(path, maker)] = maker_calls(source, path, text, reason_sources, maker)
                for kind, value, where in calls[(path, maker)]:
                    if kind == 'found':
                        found.setdefault(value, []).append(where)
                    elif kind == 'passer':
                        passers.append(value)
                    else:
                        unread.append(value)
        new = [p for p in passers if p not in makers]
        if not new:
            return found, unread
        makers += new


def maker_calls(source, path, text, reason_sources, maker):
    """What the calls of one maker in one file raise, in order: ('found',
    (module, code), where), ('passer', maker, None) for a function that hands
    its parameter on, ('unread', what, None)."""
    pattern, module, code_at, module_at, reach, fixed = maker
    out = []
    # A file without the name a maker's pattern starts with has no call of
    # it: a test much cheaper than the pattern, which most files fail.
    name = re.match(r'\\b([\w:]+)[(\\]', pattern)
    if name and name.group(1) not in text:
        return out
    for m in re.finditer(pattern, text):
        if module == REASON_SOURCE and m.group(1) not in reason_sources:
            continue
        args = arguments(text, m.end() - 1)
        if is_declaration(text, m.start(), args):
            continue
        if len(args) <= max(code_at if code_at is not None else 0, module_at or 0):
            continue
        where = '%s:%d' % (path, text.count('\n', 0, m.start()) + 1)
        module_expr = args[module_at] if module_at is not None else \
            reason_sources.get(m.group(1)) if module == REASON_SOURCE else None
        code_expr = reason_code(text, m.start(), args[code_at]) if code_at is not None else None
        if path + '|' + str(module_expr) in HANDED_ON or path + '|' + str(code_expr) in HANDED_ON:
            continue
        modules = {module} if module not in (None, REASON_SOURCE) else \
            source.module(path, m.start(), module_expr)
        if modules is None and path + '|' + module_expr in COMPUTED_MODULES:
            names = [n for t in source.files.values()
                     for n in re.findall(COMPUTED_MODULES[path + '|' + module_expr], t)]
            modules = set().union(*(source.global_constant(n) or set() for n in names))
        codes = fixed if fixed is not None else (
            set(COMPUTED[path + '|' + code_expr]) if path + '|' + code_expr in COMPUTED
            else source.code(path, code_expr))
        if modules and codes:
            for module_number in modules:
                for code in codes:
                    out.append(('found', (module_number, code), where))
            continue
        # A function that hands its own parameter on as the code or the
        # module raises what its callers give it.
        function, parameters = enclosing_function(text, m.start())
        code_passed = codes is None and code_expr in parameters
        module_passed = modules is None and module_expr in parameters
        if function and (codes or code_passed) and (modules or module_passed) and \
                len(modules or ()) <= 1:
            out.append(('passer', (r'\b' + function + r'\s*\(',
                                   next(iter(modules)) if modules else None,
                                   parameters.index(code_expr) if code_passed else None,
                                   parameters.index(module_expr) if module_passed else None,
                                   source.reach(function, path),
                                   frozenset(codes) if codes else None), None))
            continue
        out.append(('unread', '%s: module %s, code %s' % (where, module_expr or module, code_expr), None))
    return out


# ssp_readExpected(stream, module, {'c', endReason, "trace", otherReason, "trace"})
EXPECTED_BYTE = re.compile(
    r'\bssp_readExpected\(\s*\w+\s*,\s*([\w:]+)\s*,\s*\{\s*\'[^\']+\'\s*,\s*(\d+)\s*,'
    r'\s*"(?:[^"\\]|\\.)*"\s*,\s*(\d+)\s*,')


def expected_byte_codes(source, found, unread):
    """The two reasons each expected-byte call names in its initialiser."""
    for path, text in sorted(source.files.items()):
        for m in EXPECTED_BYTE.finditer(text):
            where = '%s:%d' % (path, text.count('\n', 0, m.start()) + 1)
            modules = source.module(path, m.start(), m.group(1))
            if not modules:
                unread.append('%s: module %s, expected byte' % (where, m.group(1)))
                continue
            for module in modules:
                for code in (int(m.group(2)), int(m.group(3))):
                    found.setdefault((module, code), []).append(where)


# ssp_readOptionalItem(stream, module, unknownReason, "reader", kinds, ...):
# a second item of a kind raises the module's reason that the kind's row of
# the file's SSP_OptionalKind table gives as its second field.
OPTIONAL_ITEM = re.compile(r'\bssp_readOptionalItem\s*\(')
OPTIONAL_KIND_ROW = re.compile(r'\{\s*"(?:[^"\\]|\\.)*"\s*,\s*(\d+)\s*,')


def duplicate_item_codes(source, found, unread):
    """The duplicate reasons of the table of kinds each optional-item call names."""
    for path, text in sorted(source.files.items()):
        for m in OPTIONAL_ITEM.finditer(text):
            args = arguments(text, m.end() - 1)
            if is_declaration(text, m.start(), args) or len(args) < 5:
                continue
            where = '%s:%d' % (path, text.count('\n', 0, m.start()) + 1)
            table = re.search(r'\bSSP_OptionalKind\s+' + re.escape(args[4]) + r'\s*\[[^\]]*\]\s*=\s*\{(.*?)\};',
                              text, re.S)
            codes = [int(code) for code in OPTIONAL_KIND_ROW.findall(table.group(1))] if table else []
            modules = source.module(path, m.start(), args[1])
            if not modules or not codes:
                unread.append('%s: module %s, duplicates of the kinds %s' % (where, args[1], args[4]))
                continue
            for module in modules:
                for code in codes:
                    found.setdefault((module, code), []).append(where)


def class_codes(source, found):
    """The codes of an error class's enumeration (its first member, no
    error, left out) as values of that class: the class in bits 8 to 15."""
    for module, enumerations in CLASS_ENUMERATED.items():
        for path, pattern, error_class in enumerations:
            body = re.search(pattern, source.files[path], re.S)
            members = [m for m in re.split(r'\s*,\s*', body.group(1).strip()) if m] if body else []
            for value, member in enumerate(members):
                if '=' in member and value != 0:
                    raise ValueError('%s: %s has a value of its own; count it by hand' % (path, member))
                if value:
                    found.setdefault((module, error_class << 8 | value), []).append(path)


# Reasons built in place and given their module with setSource: the code
# from the constructor before it or from a setCode in the same chain.
BUILT_REASONS = [
    re.compile(r'\bUniversalErrorEntry\s*\(\s*(?P<code>[\w:]+)\s*(?:,[^;]*?)?\)\s*'
               r'\.setSource\(\s*(?P<module>[\w:]+)\s*\)', re.S),
    re.compile(r'\bUniversalErrorEntry\s+(?P<name>\w+)\s*\(\s*(?P<code>[\w:]+)\s*(?:,[^;]*)?\)\s*;'
               r'\s*(?P=name)\s*\.setSource\(\s*(?P<module>[\w:]+)\s*\)', re.S),
    re.compile(r'\.setSource\(\s*(?P<module>[\w:]+)\s*\)(?:\s*\.set(?:Type|SourceName)\([^;()]*\))*'
               r'\s*\.setCode\(\s*(?P<code>[^();]+?)\s*\)', re.S),
]


def built_reason_codes(source, found, unread):
    """The reasons built in place with a module of their own. A function
    that builds one from its own code parameter is returned as a maker, so
    that the codes are read where it is called."""
    passers = []
    for path, text in sorted(source.files.items()):
        for pattern in BUILT_REASONS:
            for m in pattern.finditer(text):
                where = '%s:%d' % (path, text.count('\n', 0, m.start()) + 1)
                module_expr, code_expr = m.group('module'), m.group('code')
                if path + '|' + module_expr in HANDED_ON or path + '|' + code_expr in HANDED_ON:
                    continue
                function, parameters = enclosing_function(text, m.start())
                if module_expr in parameters:
                    continue  # a maker of any module: read where it is called
                modules = source.module(path, m.start(), module_expr)
                if modules and len(modules) == 1 and code_expr in parameters:
                    passers.append((r'\b' + function + r'\s*\(', next(iter(modules)),
                                    parameters.index(code_expr), None,
                                    source.reach(function, path), None))
                    continue
                codes = set(COMPUTED[path + '|' + code_expr]) if path + '|' + code_expr in COMPUTED \
                    else source.code(path, code_expr)
                if not modules or not codes:
                    unread.append('%s: module %s, code %s' % (where, module_expr, code_expr))
                    continue
                for module in modules:
                    for code in codes:
                        found.setdefault((module, code), []).append(where)
    return passers


def message_texts(path):
    """{(module, code): text} of a message file (its include lines are not
    followed: the shipped file has none)."""
    texts, logical = {}, ''
    with open(path, encoding='latin-1') as f:
        for line in f:
            line = line.rstrip('\n').lstrip(' \t')
            if not logical and (not line or line.startswith('#')):
                continue
            if line.endswith('\\'):
                logical += line[:-1]
                continue
            logical += line
            fields = logical.split(None, 2)
            logical = ''
            if len(fields) >= 2 and fields[0].lstrip('-').isdigit() and fields[1].lstrip('-').isdigit():
                texts[(int(fields[0]), int(fields[1]))] = fields[2] if len(fields) > 2 else ''
    return texts


def all_raised(source):
    """{(module, code): [where raised]} of every way a code is raised, and
    the calls that could not be read."""
    built, built_unread = {}, []
    passers = built_reason_codes(source, built, built_unread)
    found, unread = raised_codes(source, passers)
    for key, where in built.items():
        found.setdefault(key, []).extend(where)
    unread += built_unread
    expected_byte_codes(source, found, unread)
    duplicate_item_codes(source, found, unread)
    for module, enumerations in ENUMERATED.items():
        for path, pattern in enumerations:
            for code in re.findall(pattern, source.files[path]):
                found.setdefault((module, int(code)), []).append(path)
    class_codes(source, found)
    return found, unread


def main():
    source = Source(sys.argv[1])
    found, unread = all_raised(source)
    texts = message_texts(sys.argv[2])
    missing = sorted(set(found) - set(texts))
    placeholders = sorted(key for key, text in texts.items() if PLACEHOLDER.search(text))
    if '--missing' in sys.argv:
        for module, code in missing:
            print('%d %d ' % (module, code) + '\t# ' + ', '.join(found[(module, code)][:3]))
        return 0
    failed = False
    if len(found) < 300:
        print('only %d reason codes found in %s: the scan lost its way' % (len(found), sys.argv[1]))
        failed = True
    lost = sorted(set(WALKED_MODULES) - {module for module, _ in found})
    if lost:
        print('no reason code of the modules %s found in %s: the scan lost its way'
              % (', '.join(map(str, lost)), sys.argv[1]))
        failed = True
    if unread:
        failed = True
        print('Calls whose reason code or module cannot be read from the source; add them to COMPUTED'
              ' or COMPUTED_MODULES of %s:' % os.path.basename(__file__))
        for line in unread:
            print('  ' + line)
    if missing:
        failed = True
        print('%d reason codes have no text in %s (module code, where raised):' % (len(missing), sys.argv[2]))
        for module, code in missing:
            print('  %d %d\t%s' % (module, code, ', '.join(found[(module, code)][:3])))
    if placeholders:
        failed = True
        print('%d texts in %s say no more than the code; word them:' % (len(placeholders), sys.argv[2]))
        for module, code in placeholders:
            print('  %d %d %s' % (module, code, texts[(module, code)]))
    print('%d reason codes raised, %d texts' % (len(found), len(texts)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
