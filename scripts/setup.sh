#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with.
# Quick when everything is already there: apt is only called for what is missing.
set -euo pipefail

packages=(
  # toolchain
  cmake g++ make ninja-build pkg-config ccache clang-format
  # the fuzz targets (scripts/fuzz.sh): clang and its libFuzzer runtime
  clang libclang-rt-dev
  # libraries the programs link
  libssl-dev libdb5.3-dev db5.3-util libmozjs-102-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 libcrypt-dev
  # time zones with a history, for the date tests
  tzdata
  # HTML reader: real pages to read, and an independent HTML parser to compare links with
  python3-doc libxml2-dev
  # the reference reading of the HTML standard the differential test compares pages with
  python3-html5lib
  # qdjs's server tests store a page of the manual this package installs
  libffi-dev
  # real peers the tests talk to
  curl socat ncompress file python3-aiosmtpd tar gzip libarchive-tools tinyproxy squid
  # the compressors whose archives qdwebload names
  bzip2 xz-utils zstd
  # the QDTP benchmark compares with ab
  apache2-utils
  # the qdjs file benchmark compares with node and gjs
  nodejs gjs
  # tracing the system calls of a test program
  strace
)

# The fuzz build (cmake -DQD_FUZZ=ON) needs clang and its libFuzzer runtime.
if [ "${QD_FUZZ:-0}" = 1 ]; then
  packages+=(clang)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: run as root (or install the packages above by hand)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
