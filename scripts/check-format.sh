#!/usr/bin/env bash
# Fails when a C or C++ file of the tree (tracked or new, not ignored) differs from what .clang-format makes of it.
#   bash scripts/check-format.sh        list the files that need formatting
#   bash scripts/check-format.sh --fix  format them in place
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.h' '*.hpp' '*.c' '*.cc' '*.cpp')
[ ${#files[@]} -gt 0 ] || exit 0
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One clang-format process per batch of files (starting it costs more than
# checking a file); it names every line that differs.
status=0
report=$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 100 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 >/dev/null) || status=$?
bad=$(sed -nE 's/^(.+):[0-9]+:[0-9]+: (error|warning): code should be clang-formatted.*/  \1/p' \
  <<<"$report" | sort -u)
if [ -n "$bad" ]; then
  echo "format: these files differ from .clang-format (bash scripts/check-format.sh --fix):" >&2
  echo "$bad" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "format: clang-format failed:" >&2
  echo "$report" >&2
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format wants them"
