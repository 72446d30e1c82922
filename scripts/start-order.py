#!/usr/bin/env python3
"""Writes src/api/javascript/qdjs-start.ld, the input sections that qdjs's
code section takes first, so that its start-up code lies together.

qdjs's code is about 5 MB; an empty script runs some 250 of its functions
(static constructors, main, the engine set-up, the exit), and where they lie
spread over the whole of it each 64 KiB stretch the run touches costs a page
fault reading it (some 16 of them, 5 to 6 microseconds each here). Placed
one after the other, ahead of the rest, they take two or three stretches.
This script finds the functions with valgrind's callgrind on a Release build
(`bash build.sh bench`, or any build with -ffunction-sections), finds each
one's input section in a link map of the same link, and writes the list,
which the build includes at the head of the code section of the linker's
own script (src/api/javascript/CMakeLists.txt). The list only orders: a
function that has since been renamed or removed matches nothing and lies
where the linker would have put it, so a stale list costs only locality.
Run it again when the start-up path changes:
    python3 scripts/start-order.py build/bench
"""
import bisect
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "src/api/javascript/qdjs-start.ld")
TARGET = "src/api/javascript/qdjs"


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def relink_with_map(build, scratch):
    """Links qdjs again in its place, with a link map: the same program as
    the build's (a map changes nothing in it), run where it lies so that it
    finds the files beside it as an installed one does."""
    command = run(["ninja", "-C", build, "-t", "commands", TARGET]).strip().split("\n")[-1]
    link_map = os.path.join(scratch, "qdjs.map")
    out = f" -o {TARGET} "
    if out not in command:
        sys.exit(f"cannot find the output of the link in: {command[:200]}")
    command = command.replace(out, f" -Wl,-Map={link_map} -Wl,--no-demangle{out}")
    subprocess.run(["sh", "-c", command], check=True, cwd=build)
    return os.path.join(build, TARGET), link_map


def functions_run(binary, scratch):
    """The mangled names (or addresses) of the functions of `binary` that an
    empty script runs, exit included: in the caller's environment and in a
    plain one (its own HOME, UTC, the C locale), since a start's path
    differs a little with them (the lengths of the paths it builds)."""
    script = os.path.join(scratch, "empty.js")
    with open(script, "w") as out:
        out.write(";\n")
    found = []
    plain = dict(os.environ, HOME=scratch, TZ="UTC", LC_ALL="C")
    for number, env in enumerate((dict(os.environ), plain)):
        profile = os.path.join(scratch, f"callgrind.{number}.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                        f"--callgrind-out-file={profile}", binary, script],
                       check=True, capture_output=True, env=env)
        for name in profiled_functions(profile, binary):
            if name not in found:
                found.append(name)
    return found


def profiled_functions(profile, binary):
    """The functions of `binary` a callgrind profile names."""
    objects, names, found = {}, {}, []
    current = None
    entry = re.compile(r"^(ob|cob|fn|cfn)=\((\d+)\)(?: (.*))?$")
    with open(profile) as lines:
        for line in lines:
            match = entry.match(line.rstrip("\n"))
            if not match:
                continue
            kind, number, name = match.groups()
            table = objects if kind in ("ob", "cob") else names
            if name:
                table[number] = name
            if kind == "ob":
                current = objects[number]
            elif kind == "fn" and current == binary and names[number] not in found:
                found.append(names[number])
    return found


def input_sections(link_map):
    """(start, size, section, file) of every code input section in the map."""
    sections = []
    pending = None
    row = re.compile(r"^\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S+)")
    with open(link_map) as lines:
        for line in lines:
            if line.startswith("Linker script and memory map"):
                break
        for line in lines:
            # A long section name stands alone, its address and size on the
            # next line.
            head = re.match(r"^ (\.text\S*)(.*)$", line.rstrip("\n"))
            if head:
                pending, line = head.group(1), head.group(2)
            if not pending:
                continue
            rest = row.match(line)
            if rest:
                sections.append((int(rest.group(1), 16), int(rest.group(2), 16), pending,
                                 rest.group(3)))
            if rest or not head:
                pending = None
    return sorted(s for s in sections if s[1] > 0)


def symbol_addresses(binary):
    addresses = {}
    for line in run(["nm", binary]).splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwWi":
            addresses.setdefault(fields[2], int(fields[0], 16))
    return addresses


def patterns(functions, sections, addresses):
    """One input-section pattern a function, sorted (so that the file changes
    only with the code; their order within the block matters little). Code of
    our own units is named by section alone; code of outside archives (whose
    functions share one .text) by archive member."""
    starts = [s[0] for s in sections]
    chosen = []
    for function in functions:
        address = int(function, 16) if function.startswith("0x") else addresses.get(function)
        if address is None:
            continue
        index = bisect.bisect_right(starts, address) - 1
        if index < 0:
            continue
        start, size, section, origin = sections[index]
        if not start <= address < start + size:
            continue
        if section.startswith(".text.startup") or section.startswith(".text.exit"):
            continue  # taken whole, below
        if section in (".text", ".text.unlikely", ".text.hot"):
            member = re.match(r"^(?:.*/)?([^/(]+\.a)\((.+)\)$", origin)
            if not member:
                continue  # the C runtime's start files: taken whole, below
            pattern = f"*{member.group(1)}:{member.group(2)}({section})"
        else:
            pattern = f"*({section})"
        if pattern not in chosen:
            chosen.append(pattern)
    return sorted(chosen)


def write(chosen):
    with open(OUTPUT, "w") as out:
        out.write("/* Written by scripts/start-order.py: the code an empty qdjs script runs,\n"
                  "   which the code section takes first, so that a start reads few pages of\n"
                  "   code. Only an order: a name that no longer exists matches nothing. */\n")
        out.write("*crt1.o(.text) *crtbegin*.o(.text)\n")  # _start, frame_dummy
        out.write("*(.text.startup .text.startup.*)\n")
        out.write("*(.text.exit .text.exit.*)\n")
        for pattern in chosen:
            out.write(f"{pattern}\n")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: start-order.py BUILD-DIRECTORY")
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as scratch:
        binary, link_map = relink_with_map(build, scratch)
        functions = functions_run(binary, scratch)
        chosen = patterns(functions, input_sections(link_map), symbol_addresses(binary))
    write(chosen)
    print(f"{len(functions)} functions run, {len(chosen)} sections ordered: {OUTPUT}")


if __name__ == "__main__":
    main()
