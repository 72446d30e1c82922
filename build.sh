#!/usr/bin/env bash
# One entry point for building, running and testing.
#   bash build.sh demo    set up, build the programs, run qdjs on an example and
#                         upload the example web tree to the loopback test server
#   bash build.sh check   set up, build with the sanitizers, run every test and
#                         smoke-run the fuzz targets
#   bash build.sh bench   set up, build the benchmark programs (optimised)
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
jobs=${QD_JOBS:-$(nproc)}

bash scripts/setup.sh

configure() { # build-dir, cmake options...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

case "${1:-demo}" in
  demo)
    configure build/release -DCMAKE_BUILD_TYPE=Release -DQD_TESTS=OFF
    cmake --build build/release -j "$jobs"
    build/release/src/api/javascript/qdjs examples/hello.js
    bash scripts/demo-upload.sh build/release
    ;;
  check)
    bash scripts/check-format.sh
    # One build serves the tests and the fuzz targets: every library is
    # compiled once, by clang, with the sanitizers and the fuzzer's coverage
    # hooks, and with line tables only (all a stack trace needs); the test
    # code itself is compiled unoptimised. A folder left by another compiler
    # is started afresh.
    if [ -f build/check/CMakeCache.txt ] &&
       ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build/check/CMakeCache.txt; then
      rm -rf build/check
    fi
    CC=clang CXX=clang++ configure build/check -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
      -DQD_SANITIZE=ON -DQD_FUZZ=ON -DQD_BENCHMARKS=ON -DQD_TEST_CODE_FLAGS=-O0 --graphviz=build/check/libgraph/libs.dot
    python3 scripts/check-libgraph.py build/check/libgraph/libs.dot
    cmake --build build/check -j "$jobs"
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
      ctest --test-dir build/check -j "$jobs" --output-on-failure --no-tests=error
    # Every fuzz target (built above) passes its seeds.
    QD_JOBS=$jobs QD_FUZZ_BUILD=$root/build/check bash scripts/fuzz.sh --smoke
    ;;
  bench)
    configure build/bench -DCMAKE_BUILD_TYPE=Release -DQD_TESTS=OFF -DQD_BENCHMARKS=ON
    cmake --build build/bench -j "$jobs"
    echo "bench: benchmark programs are in build/bench/benchmarks"
    ;;
  *)
    echo "usage: bash build.sh demo|check|bench" >&2
    exit 2
    ;;
esac
