"""Runs a unittest module's test classes, all of them or one part of them.

A long driver is split into parts that ctest runs side by side:
`--part K/N` (K from 1 to N) runs every N-th test class of the module, in
the order they are written, starting with the K-th; the N parts together
run every class exactly once, whatever classes are added later.
"""

import sys
import unittest


def main(module, argv):
    """Runs the module's tests as argv asks; exits with unittest's status."""
    part, count = 1, 1
    if len(argv) >= 2 and argv[0] == "--part":
        part, _, count = argv[1].partition("/")
        part, count = int(part), int(count)
        if not 1 <= part <= count:
            raise SystemExit("--part K/N needs 1 <= K <= N: %s" % argv[1])
    classes = [value for value in vars(module).values()
               if isinstance(value, type) and issubclass(value, unittest.TestCase)
               and value.__module__ == module.__name__]
    loader = unittest.defaultTestLoader
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(case)
                               for case in classes[part - 1::count])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
