#!/usr/bin/env bash
# Uploads the real manuals of four generators from Debian packages with both
# uploaders to the loopback test server and compares every page with
# html5lib's reading and every Hint with what nginx serving the same tree
# answers (scripts/real-manuals.py says how), then prints a summary:
#
#   bash scripts/real-manuals.sh [SCRATCH-DIR]
#
# As root it installs the packages it reads (postgresql-doc-15: DocBook,
# openjdk-17-doc: javadoc, rust-doc: rustdoc, python3-doc: Sphinx) with
# nginx and html5lib. It uses the programs of build/release, else of
# build/check (QD_BUILD names another build folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-${TMPDIR:-/tmp}/qd-real-manuals}
build=${QD_BUILD:-}
if [ -z "$build" ]; then
  for candidate in "$root/build/release" "$root/build/check"; do
    if [ -x "$candidate/src/tools/qdwebload/qdwebload" ]; then build=$candidate; break; fi
  done
fi
if [ -z "$build" ] || [ ! -x "$build/src/tools/qdupload/qdupload" ]; then
  echo "real-manuals: no build with qdupload and qdwebload (bash build.sh, or set QD_BUILD)" >&2
  exit 1
fi

packages=(postgresql-doc-15 openjdk-17-doc rust-doc python3-doc python3-html5lib nginx-light)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "real-manuals: run as root, or install ${missing[*]}" >&2
    exit 1
  fi
  echo "real-manuals: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

mkdir -p "$scratch"
# One module of the JDK's API (the pages of java.base) and one crate of
# Rust's (std::collections) keep the run to minutes; PostgreSQL's and
# Python's manuals go whole.
exec /usr/bin/python3 "$root/scripts/real-manuals.py" "$build" "$scratch" \
  postgresql=/usr/share/doc/postgresql-doc-15/html \
  jdk=/usr/share/doc/openjdk-17-doc/api/java.base \
  rust=/usr/share/doc/rust-doc/html/std/collections \
  python=/usr/share/doc/python3-doc/html
