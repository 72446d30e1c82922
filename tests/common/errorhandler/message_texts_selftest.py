#!/usr/bin/env python3
"""The message check itself: each way a code is raised (a maker call, the
stub's state, a document-cache error the server passes on, a reason built
in place, a code handed to a helper that builds the reason, a computed
code) is found, so that a missing text of such a code fails the check; and
the check fails, naming the code, when one text is taken out of the file.

usage: message_texts_selftest.py <source folder> <message file>
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import message_texts  # noqa: E402

# (module, code, how it is raised)
CASES = [
    (50001, 1, 'a maker call'),
    (1, 7, "the stub's own state"),
    (1, 1047, "a document-cache error in the server's answer"),
    (1, 1082, "the last document-cache error"),
    (40003, 2, 'a reason built in place with setSource'),
    (20010, 5, 'a code handed to a helper that builds the reason'),
    (20010, 4, 'a reason given its module and code one by one'),
    (40020, 7, 'a computed code listed in COMPUTED'),
]


def main():
    source_folder, messages = sys.argv[1], sys.argv[2]
    found, unread = message_texts.all_raised(message_texts.Source(source_folder))
    failed = False
    if unread:
        print('calls the scan cannot read:\n  ' + '\n  '.join(unread))
        failed = True
    for module, code, how in CASES:
        if (module, code) not in found:
            print('%s: %d %d is not found among the raised codes' % (how, module, code))
            failed = True
    # Not raised: the stub's "no error" and the cache's own "no error".
    for key in ((1, 0), (1, 1024 + 59)):
        if key in found:
            print('%d %d is counted as raised: %s' % (key + (found[key],)))
            failed = True
    # The whole check, once, with the text of the cut upload taken out.
    with open(messages, encoding='latin-1') as f:
        lines = [line for line in f.read().split('\n') if not line.startswith('1 1047 ')]
    with tempfile.TemporaryDirectory() as folder:
        trimmed = os.path.join(folder, 'qdresource.en')
        with open(trimmed, 'w', encoding='latin-1') as f:
            f.write('\n'.join(lines))
        done = subprocess.run([sys.executable, message_texts.__file__, source_folder, trimmed],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              universal_newlines=True)
        if done.returncode == 0 or '  1 1047\t' not in done.stdout:
            print('the check passes without the text of 1 1047:\n' + done.stdout)
            failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
