#!/usr/bin/env bash
# Builds and starts the program; arguments go to it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOLTARI_BUILD_DIR:-$root/build}"
"$root/tools/build.sh"
if [ -x "$build/bin/voltari" ]; then
  exec "$build/bin/voltari" "$@"
fi
# Until the window exists the command-line tool is what runs.
if [ $# -eq 0 ]; then
  exec "$build/bin/voltari-cli" dump "$root/tests/data/sample.mas"
fi
exec "$build/bin/voltari-cli" "$@"
