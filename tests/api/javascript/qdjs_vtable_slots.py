#!/usr/bin/env python3
"""Checks that no virtual table in the qdjs program has a slot bound to
another library's function.

usage: qdjs_vtable_slots.py <qdjs>

Such a slot (a function our class inherits from the engine's Proxy handlers
or from std::streambuf, say) is a symbol relocation that the dynamic loader
resolves at every start, before main, whether or not the slot is ever
called; the classes forward those functions through their own (jse::
LazilyBound, LazilyBoundStreambuf) instead. The one function allowed is the
C++ run time's __cxa_pure_virtual, the slot of every pure virtual function.

The program's ELF file is read directly (its symbol table for the extent of
each virtual table, the dynamic relocations for what each slot is bound to),
so that the check is the same whichever compiler and binary tools built it.
"""

import struct
import sys
import unittest

QDJS = None

SHT_SYMTAB = 2
SHT_RELA = 4
SHN_UNDEF = 0
EM_X86_64 = 62
R_X86_64_64 = 1
ALLOWED = {"__cxa_pure_virtual"}


class Elf:
    """The sections, symbols and dynamic relocations of a 64-bit
    little-endian ELF file."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        if self.data[:4] != b"\x7fELF" or self.data[4] != 2 or self.data[5] != 1:
            raise ValueError(f"{path}: not a 64-bit little-endian ELF file")
        (self.machine,) = struct.unpack_from("<H", self.data, 18)
        (shoff,) = struct.unpack_from("<Q", self.data, 40)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", self.data, 58)
        self.sections = []
        for i in range(shnum):
            name, kind, _, _, offset, size, link, _, _, entsize = struct.unpack_from(
                "<IIQQQQIIQQ", self.data, shoff + i * shentsize)
            self.sections.append(dict(name=name, kind=kind, offset=offset, size=size, link=link,
                                      entsize=entsize))
        names = self.sections[shstrndx]
        for section in self.sections:
            section["name"] = self.string(names, section["name"])

    def string(self, table, offset):
        start = table["offset"] + offset
        return self.data[start:self.data.index(b"\0", start)].decode()

    def symbols(self, section):
        strings = self.sections[section["link"]]
        for at in range(section["offset"], section["offset"] + section["size"], 24):
            name, info, _, shndx, value, size = struct.unpack_from("<IBBHQQ", self.data, at)
            yield dict(name=self.string(strings, name), defined=shndx != SHN_UNDEF, value=value,
                       size=size)

    def of_kind(self, kind):
        return [s for s in self.sections if s["kind"] == kind]


def foreign_slots(path):
    """(virtual table, symbol) of every slot of a virtual table in the
    program that the loader binds to a symbol the program does not define."""
    elf = Elf(path)
    if elf.machine != EM_X86_64:
        raise unittest.SkipTest("relocation types are read for x86-64 only")
    tables = elf.of_kind(SHT_SYMTAB)
    if not tables:
        raise AssertionError(f"{path} has no symbol table (stripped?): virtual tables unknown")
    vtables = sorted((s["value"], s["value"] + s["size"], s["name"])
                     for s in elf.symbols(tables[0])
                     if s["name"].startswith("_ZTV") and s["defined"] and s["size"] > 0)
    found = []
    for rela in elf.of_kind(SHT_RELA):
        symbols = list(elf.symbols(elf.sections[rela["link"]])) if rela["link"] else []
        for at in range(rela["offset"], rela["offset"] + rela["size"], 24):
            offset, info, _ = struct.unpack_from("<QQq", elf.data, at)
            if info & 0xFFFFFFFF != R_X86_64_64 or not symbols:
                continue
            symbol = symbols[info >> 32]
            if symbol["defined"]:
                continue
            for start, end, name in vtables:
                if start <= offset < end:
                    found.append((name, symbol["name"]))
    return found


class VtableSlots(unittest.TestCase):
    def test_the_program_has_virtual_tables_to_check(self):
        # The engine's Proxy handlers and the RPC stream buffer are among them.
        elf = Elf(QDJS)
        names = [s["name"] for s in elf.symbols(elf.of_kind(SHT_SYMTAB)[0])]
        self.assertTrue(any("DynamicPropertyHandler" in n and n.startswith("_ZTV") for n in names))
        self.assertTrue(any(n == "_ZTV9TIOrpcbuf" for n in names))

    def test_no_slot_is_bound_to_another_librarys_function(self):
        foreign = [(table, symbol) for table, symbol in foreign_slots(QDJS)
                   if symbol.split("@")[0] not in ALLOWED]
        self.assertEqual(foreign, [], "slots the loader looks up at every start")


if __name__ == "__main__":
    QDJS = sys.argv.pop(1)
    unittest.main()
