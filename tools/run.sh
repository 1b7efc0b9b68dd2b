#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds what the program needs (not the tests) and starts it; arguments go to it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOLTARI_BUILD_DIR:-$root/build}"
"$root/tools/build.sh" --run
exec "$build/bin/voltari" "$@"
