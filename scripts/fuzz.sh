#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, -DQD_FUZZ=ON, in build/fuzz) and runs
# each for the given number of seconds, at most QD_JOBS at a time.
#   bash scripts/fuzz.sh [seconds] [name...]   names as in tests/fuzz (http, lzw, ...)
#   bash scripts/fuzz.sh --smoke               what build.sh check runs
#   QD_FUZZ_BUILD=<folder>                      build and run in another folder
#                                               (one configured with QD_FUZZ=ON is kept as it is)
# Runs by hand grow a corpus per target in build/fuzz/corpus/<name>. The
# smoke run gives each target two seconds from its seeds alone: every target
# must build and pass its known inputs. A finding is written to
# build/fuzz/findings/<name>-crash-... (turn it into a regular test).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
smoke=0
if [ "${1:-}" = --smoke ]; then
  smoke=1
  shift
  set -- 2 "$@"
fi
seconds=${1:-5}
shift || true
jobs=${QD_JOBS:-4}
# QD_FUZZ_BUILD names another build folder, so that a second run can build
# while a long one is still starting programs from the first.
build=${QD_FUZZ_BUILD:-$root/build/fuzz}

# A folder configured for fuzzing already is used as it is: build.sh check
# builds the tests and the fuzz targets in one (build/check).
if ! grep -qs '^QD_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
    -DQD_FUZZ=ON -DQD_TESTS=OFF -DQD_BENCHMARKS=OFF >/dev/null
fi
mkdir -p "$build/logs"
if ! cmake --build "$build" -j "$jobs" --target fuzz_targets >"$build/logs/build.log" 2>&1; then
  grep -Ev '^\[[0-9]+/[0-9]+\] ' "$build/logs/build.log" >&2
  echo "fuzz: the fuzz targets do not build" >&2
  exit 1
fi

# The targets are those the source tree declares; a program left in the build
# folder by a target that has since gone is never run.
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  while IFS= read -r name; do
    names+=("$name")
  done < <(bash "$root/scripts/fuzz-targets.sh")
fi

mkdir -p "$build/corpus" "$build/findings"
run_one() { # name
  local name=$1 program seeds
  program=$(find "$build/tests/fuzz" -type f -name "fuzz_$name" -perm -u+x | head -n 1)
  seeds=$(find "$root/tests/fuzz" -type d -path "*/seeds/$name" | head -n 1)
  if [ -z "$program" ] || [ -z "$seeds" ]; then
    echo "fuzz: $name: no program or no seeds/$name folder" >&2
    return 1
  fi
  local corpus=$build/corpus/$name
  if [ "$smoke" = 1 ]; then
    corpus=$build/smoke/$name
    rm -rf "$corpus"
  fi
  mkdir -p "$corpus"
  if ASAN_OPTIONS=allocator_may_return_null=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
       -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
       "$corpus" "$seeds" >"$build/logs/$name.log" 2>&1; then
    echo "fuzz: $name: $(grep -aEo 'stat::number_of_executed_units: *[0-9]+' "$build/logs/$name.log" |
      grep -Eo '[0-9]+$') runs, $(grep -aE '^#[0-9]+' "$build/logs/$name.log" | tail -n 1 |
      grep -Eo 'cov: [0-9]+ ft: [0-9]+')"
  else
    echo "fuzz: $name: FAILED; the end of $build/logs/$name.log:" >&2
    tail -n 40 "$build/logs/$name.log" >&2
    return 1
  fi
}
export -f run_one
export build root seconds smoke
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}
