#!/usr/bin/env bash
# Builds and starts the program; arguments go to it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOLTARI_BUILD_DIR:-$root/build}"
"$root/tools/build.sh"
exec "$build/bin/voltari" "$@"
