#!/usr/bin/env bash
# Builds the libFuzzer target for the main window's handlers with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it headless for a while.
#
#   scripts/fuzz.sh [SECONDS] [LIBFUZZER FLAGS...]      SECONDS defaults to 600
#
# Everything lives under build/fuzz (QEX_FUZZ_DIR to put it elsewhere): the CMake tree in
# build/fuzz/tree (build/fuzz itself is the fuzz/ folder of a top-level build in build/), the
# growing corpus in build/fuzz/corpus (seeded from fuzz/corpus-seed), crashing inputs in
# build/fuzz/artifacts and the log in build/fuzz/fuzz.log. A crashing input replays with
#   QT_QPA_PLATFORM=offscreen QEX_FUZZ_VERBOSE=1 build/fuzz/tree/fuzz/qex_fuzz_mainwindow FILE
# and belongs in fuzz/regressions/ once understood.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
[ $# -gt 0 ] && shift
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS] [LIBFUZZER FLAGS...]" >&2; exit 2 ;; esac

. scripts/fuzz-common.sh
out=${QEX_FUZZ_DIR:-build/fuzz}
tree=$out/tree
fuzz_build "$tree" qex_fuzz_mainwindow fuzz/corpus-seed "$out/corpus" "$out/artifacts"

export QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES='qt.qpa.*=false'
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
# Caches of the font libraries below Qt, which LeakSanitizer cannot trace.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# A round takes a few dozen bytes of events: inputs may be long from the start.
echo "Fuzzing for $seconds s; log in $out/fuzz.log"
set +e
"$tree/fuzz/qex_fuzz_mainwindow" "$out/corpus" \
  -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
  -max_len=1024 -len_control=0 -artifact_prefix="$out/artifacts/" "$@" 2>&1 |
  tee "$out/fuzz.log" |
  awk '/^#[0-9]+.*(pulse|DONE)/ || /^SUMMARY:/ || /^==[0-9]+==.*ERROR/ { print; fflush() }
       /^\*\*\* qex fuzz:/ { n = 3 } n > 0 { print; fflush(); n-- }'

status=${PIPESTATUS[0]}
set -e

fuzz_figures "$out/fuzz.log"
echo "executions: ${execs:-?} (${rate:-?} per second); coverage: cov ${cov:-?}, ft ${ft:-?}; corpus ${corpus:-?}"
if [ "$status" -ne 0 ]; then
  echo "The fuzzer stopped on a finding (exit $status); inputs in $out/artifacts:" >&2
  ls -1 "$out/artifacts" >&2
fi
exit "$status"
