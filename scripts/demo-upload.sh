#!/usr/bin/env bash
# The main demonstration: starts the loopback test server (native protocol,
# one store for its lifetime), uploads the example web tree examples/web with
# qdupload, lists what arrived with a qdjs script reading the server's log,
# and stops the server.
#   bash scripts/demo-upload.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=$(mktemp -d /tmp/qd-demo-XXXXXX)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT

# The server ends when its standard input closes: this script holds it open.
mkfifo "$work/server-input"
python3 tests/server/testserver.py --log "$work/server.log" --port-file "$work/port" \
  --lifetime 300 native --shared-store --dcache < "$work/server-input" > /dev/null &
exec 3> "$work/server-input"
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

echo "== qdupload of examples/web to the test server on port $port"
"$build/src/tools/qdupload/qdupload" -qdport "$port" -basedir examples/web -statistics < /dev/null

echo "== what arrived (examples/list_upload.js over the server's log)"
"$build/src/api/javascript/qdjs" examples/list_upload.js < "$work/server.log"

exec 3>&-
wait
