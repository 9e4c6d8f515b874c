#!/usr/bin/env bash
# Runs the suite of a sanitizer build one test suite per process (a process
# of the sanitizer build takes seconds to start), three at a time, under one
# Xvfb; the suites that start JACK servers or move the display's real pointer
# (a click would land on another suite's window) run one after another at the
# end.
# Usage: tools/sanitizers/run-suites.sh <build folder> [jobs] [suite pattern]
# (the pattern, an extended regular expression, picks the suites to run).
# Each suite's output goes to <build folder>/sanitizer-logs/<suite>.log (a
# parameterised suite's "/" becomes "-"). A suite fails when a test fails or
# when a sanitizer report shows in its output, also one from a child process
# that wrote there; the suites that failed are listed at the end.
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

# Every suite the program lists: "Suite." and the parameterised "Prefix/Suite."
# (a typed suite's line goes on with a comment); the test names are indented.
suites="$("$tests" --gtest_list_tests | sed -En 's/^([^ ]+)\.( .*)?$/\1/p' | grep -E "^(${3:-.*})$")"
if [ -z "$suites" ]; then
  echo "no suite listed${3:+ matches $3}" >&2
  exit 1
fi

# The start of a report of AddressSanitizer, LeakSanitizer or UBSan.
reports='==[0-9]+==ERROR: [A-Za-z]+Sanitizer|: runtime error: |^SUMMARY: [A-Za-z]+Sanitizer: '

run_suite() {
  local suite="$1" log="$logs/${1//\//-}.log"
  if ! "$tests" --gtest_filter="$suite.*" >"$log" 2>&1; then
    echo "FAILED $suite"
  elif grep -qE "$reports" "$log"; then
    echo "FAILED $suite (a sanitizer report)"
  else
    echo "ok     $suite"
  fi
}
alone='Jack|RealPointer'

export -f run_suite
export tests logs reports

{
  grep -vE "$alone" <<<"$suites" | xargs -P "$jobs" -I{} bash -c "run_suite {}"
  grep -E "$alone" <<<"$suites" | xargs -P 1 -I{} bash -c "run_suite {}"
} | tee "$logs/summary.txt"

echo "suites run: $(wc -l <"$logs/summary.txt")"
echo "tests run: $(grep -h '^\[  PASSED  \]\|^\[  FAILED  \] [0-9]' "$logs"/*.log | awk '{s += $4} END {print s + 0}')"
grep -lE "$reports" "$logs"/*.log || true
! grep -q '^FAILED' "$logs/summary.txt"
