#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything with warnings as errors and runs the tests.
#
# VOLTARI_SANITIZE=address,undefined tools/test.sh does the same in
# build-asan/ with clang, AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer; any report fails the test that made it. That
# tree also holds the fuzz targets (tools/fuzz.sh uses it), so CI builds
# the sanitized code once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sanitize="${VOLTARI_SANITIZE:-}"
config=(-DVOLTARI_WERROR=ON)
if [ -n "$sanitize" ]; then
  export VOLTARI_BUILD_DIR="${VOLTARI_BUILD_DIR:-$root/build-asan}"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
  # Line tables are all a sanitizer's report needs, and much cheaper to
  # compile than full debug information.
  config+=("-DVOLTARI_SANITIZE=$sanitize" -DCMAKE_CXX_COMPILER=clang++ -DVOLTARI_FUZZ=ON
           -DVOLTARI_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only")
fi
# VOLTARI_CXX_FLAGS replaces the optimisation and debug flags of a tree,
# such as "-O1 -DNDEBUG" where compile time matters more (CI).
if [ -n "${VOLTARI_CXX_FLAGS:-}" ]; then
  config+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$VOLTARI_CXX_FLAGS")
fi
build="${VOLTARI_BUILD_DIR:-$root/build}"
"$root/tools/build.sh" "${config[@]}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
