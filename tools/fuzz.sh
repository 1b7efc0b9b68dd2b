#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-asan/, the tree the sanitized tests
# use too (tools/test.sh with VOLTARI_SANITIZE), and runs each one for SECONDS
# (default 10), starting from its seeds in fuzz/corpus/<target>/.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]     e.g. tools/fuzz.sh 600 fuzz_framer
#
# New inputs go to build-asan/corpus/<target>/, kept between runs; the seeds
# are only read. A failing input is saved as build-asan/artifacts/<target>-*
# and the script stops with status 1; replay it with
#   build-asan/bin/<target> build-asan/artifacts/<target>-...
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOLTARI_FUZZ_BUILD_DIR:-$root/build-asan}"
seconds="${1:-10}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_framer fuzz_logfile fuzz_journal fuzz_cdlg fuzz_pagerange fuzz_workbook fuzz_readingmessage
  fuzz_mqttpacket fuzz_mqttsubscriber fuzz_sequenceledger)

"$root/tools/install-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DVOLTARI_FUZZ=ON -DVOLTARI_SANITIZE=address,undefined \
    -DVOLTARI_WERROR=ON -DVOLTARI_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" >/dev/null
fi
cmake --build "$build" --target fuzzers --parallel "$(nproc)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
mkdir -p "$build/artifacts"
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  mkdir -p "$work"
  echo "== $t: ${seconds}s"
  log="$build/artifacts/$t.log"
  if ! "$build/bin/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
      "$work" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$t FAILED; the input is in $build/artifacts/" >&2
    exit 1
  fi
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+ +DONE" "$log" || true
done
echo "fuzz: ${#targets[@]} passed, 0 failed"
