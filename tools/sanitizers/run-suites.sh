#!/usr/bin/env bash
# Runs the suite of a sanitizer build one test suite per process (a process
# of the sanitizer build takes seconds to start), three at a time, under one
# Xvfb; the suites that start JACK servers run one after another at the end.
# Usage: tools/sanitizers/run-suites.sh <build folder> [jobs] [suite pattern]
# (the pattern, an extended regular expression, picks the suites to run).
# Each suite's output goes to <build folder>/sanitizer-logs/<suite>.log; the
# suites that failed are listed at the end.
set -uo pipefail

# One Xvfb for the whole run.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

build="$(cd "${1:?build folder}" && pwd)"
jobs="${2:-3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tests="$build/tests/tovrana_tests"
logs="$build/sanitizer-logs"
rm -rf "$logs" && mkdir -p "$logs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}:suppressions=$here/ubsan.supp"

suites="$("$tests" --gtest_list_tests | sed -n 's/^\([A-Za-z0-9_]*\)\.$/\1/p' | grep -E "^(${3:-.*})$")"

run_suite() {
  local suite="$1"
  if "$tests" --gtest_filter="$suite.*" >"$logs/$suite.log" 2>&1; then
    echo "ok     $suite"
  else
    echo "FAILED $suite"
  fi
}
export -f run_suite
export tests logs

{
  grep -v Jack <<<"$suites" | xargs -P "$jobs" -I{} bash -c "run_suite {}"
  grep Jack <<<"$suites" | xargs -P 1 -I{} bash -c "run_suite {}"
} | tee "$logs/summary.txt"

echo "tests run: $(grep -h '^\[  PASSED  \]\|^\[  FAILED  \] [0-9]' "$logs"/*.log | awk '{s += $4} END {print s + 0}')"
grep -l "ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:" "$logs"/*.log || true
! grep -q '^FAILED' "$logs/summary.txt"
