#!/usr/bin/env bash
# Builds the libFuzzer target for the site's parsers and handler with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs it for a fixed time (scripts/test.sh runs 30 s).
#
#   scripts/fuzz-site.sh [SECONDS] [LIBFUZZER FLAGS...]      SECONDS defaults to 30
#
# Everything lives under build/fuzz-site (QEX_FUZZ_SITE_DIR to put it elsewhere): the CMake
# tree in tree/, the corpus in corpus/ (seeded from fuzz/site-seed), crashing inputs in
# artifacts/ and the log in fuzz.log. A crashing input replays with
#   build/fuzz-site/tree/fuzz/qex_fuzz_site FILE
# and belongs in fuzz/site-regressions/ once understood.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
[ $# -gt 0 ] && shift
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS] [LIBFUZZER FLAGS...]" >&2; exit 2 ;; esac

. scripts/fuzz-common.sh
out=${QEX_FUZZ_SITE_DIR:-build/fuzz-site}
tree=$out/tree
fuzz_build "$tree" qex_fuzz_site fuzz/site-seed "$out/corpus" "$out/artifacts"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "Fuzzing the site's parsers for $seconds s; log in $out/fuzz.log"
set +e
"$tree/fuzz/qex_fuzz_site" "$out/corpus" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$out/artifacts/" "$@" >"$out/fuzz.log" 2>&1
status=$?
set -e
grep -E '^(SUMMARY:|\*\*\* qex site fuzz:|==[0-9]+==.*ERROR)' -A2 "$out/fuzz.log" || true

fuzz_figures "$out/fuzz.log"
echo "site fuzzing: ${execs:-?} executions (${rate:-?} per second), coverage ${cov:-?}"
if [ "$status" -ne 0 ]; then
  echo "The site fuzzer stopped on a finding (exit $status); inputs in $out/artifacts:" >&2
  ls -1 "$out/artifacts" >&2
fi
exit "$status"
