"""The system's crypt(3) for Python tests, through ctypes.

Python's own crypt module is deprecated and missing from newer versions, and
a comparison that is skipped when it is missing checks nothing. This loads
libcrypt directly and fails loudly when it cannot:

    sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "support"))
    from system_crypt import crypt
    crypt("secret", "ab")  # "abNANd1rDfiNc"

Run as a program it checks itself against a known DES hash.
"""

import ctypes
import ctypes.util
import sys


def _load():
    for name in (ctypes.util.find_library("crypt"), "libcrypt.so.1", "libcrypt.so"):
        if not name:
            continue
        try:
            library = ctypes.CDLL(name)
        except OSError:
            continue
        library.crypt.restype = ctypes.c_char_p
        library.crypt.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        return library
    raise RuntimeError("the system's crypt(3) library (libcrypt) cannot be loaded")


_LIBRARY = _load()


def crypt(key, salt):
    """crypt(3) of key and salt (str as Latin-1, or bytes); None when refused."""
    if isinstance(key, str):
        key = key.encode("latin-1")
    if isinstance(salt, str):
        salt = salt.encode("latin-1")
    result = _LIBRARY.crypt(key, salt)
    if result is None or result.startswith(b"*"):
        return None
    return result.decode("latin-1")


if __name__ == "__main__":
    cases = [("secret", "ab", "abNANd1rDfiNc"), ("secret", "", None)]
    for key, salt, expected in cases:
        got = crypt(key, salt)
        if got != expected:
            sys.exit("crypt(%r, %r) is %r, expected %r" % (key, salt, got, expected))
    print("system crypt(3) through ctypes: ok")
