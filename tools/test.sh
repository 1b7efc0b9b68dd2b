#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOLTARI_BUILD_DIR:-$root/build}"
"$root/tools/build.sh" -DVOLTARI_WERROR=ON
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
