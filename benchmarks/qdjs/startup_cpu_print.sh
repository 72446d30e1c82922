#!/usr/bin/env bash
# Compares qdjs with gjs and node on start-up, a CPU-bound script and a
# print-heavy script (one million lines to /dev/null). Run by hand:
#   bash benchmarks/qdjs/startup_cpu_print.sh build/release/src/api/javascript/qdjs
# gjs and node are used when installed; each figure is the best of 5 runs.
set -euo pipefail
qdjs=${1:-build/release/src/api/javascript/qdjs}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/empty.js" <<'JS'
;
JS
cat > "$work/cpu.js" <<'JS'
var out = typeof print === "function" ? print : console.log;
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
var sum = 0;
for (var i = 0; i < 3000000; i++) sum = (sum + i * i) % 1000003;
var words = {};
for (var j = 0; j < 200000; j++) words["k" + (j % 5000)] = (words["k" + (j % 5000)] || 0) + 1;
out(fib(30), sum, Object.keys(words).length);
JS
cat > "$work/print.js" <<'JS'
var out = typeof print === "function" ? print : console.log;
for (var i = 0; i < 1000000; i++) out("line", i);
JS

best_of_5() { # command...
  local best=""
  for _ in 1 2 3 4 5; do
    local start end ms
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

printf '%-8s %12s %10s %10s\n' engine "start-up ms" "cpu ms" "print ms"
run() { # name, command prefix...
  local name=$1; shift
  command -v "$1" > /dev/null 2>&1 || [ -x "$1" ] || { printf '%-8s (not installed)\n' "$name"; return; }
  printf '%-8s %12s %10s %10s\n' "$name" \
    "$(best_of_5 "$@" "$work/empty.js")" "$(best_of_5 "$@" "$work/cpu.js")" "$(best_of_5 "$@" "$work/print.js")"
}
run qdjs "$qdjs"
run gjs gjs
run node node
