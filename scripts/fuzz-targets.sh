#!/usr/bin/env bash
# Prints the name of every fuzz target the source tree declares
# (qd_fuzz_target(NAME <name> ...) in tests/fuzz), one a line, sorted.
set -euo pipefail
cd "$(dirname "$0")/.."
find tests/fuzz -name CMakeLists.txt -print0 |
  xargs -0 sed -nE 's/^[[:space:]]*qd_fuzz_target\(NAME[[:space:]]+([A-Za-z0-9_]+).*/\1/p' | sort -u
