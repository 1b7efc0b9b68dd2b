#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds into build/ (or $VOLTARI_BUILD_DIR); installs the
# Debian packages it needs first.
#
#   tools/build.sh [CMAKE-OPTION...]         everything: program, tests, benchmarks
#   tools/build.sh --run [CMAKE-OPTION...]   only what the program needs to run:
#                                            voltari, voltari-cli, the chart control
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOLTARI_BUILD_DIR:-$root/build}"
deps=()
targets=()
if [ "${1:-}" = --run ]; then
  shift
  deps=(--run)
  targets=(--target voltari voltari-cli plotwick)
fi
"$root/tools/install-deps.sh" "${deps[@]}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
elif [ $# -gt 0 ]; then
  cmake "$build" "$@" >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
