#!/usr/bin/env bash
# Runs the suite of a sanitizer build one test suite per process (a process
# of the sanitizer build takes seconds to start), three at a time, under one
# Xvfb; the suites that start JACK servers or move the display's real pointer
# (a click would land on another suite's window) run one after another at the
# end.
# Usage: tools/sanitizers/run-suites.sh <build folder> [jobs] [suite pattern]
# (the pattern, an extended regular expression, picks the suites to run).
# Each suite's output goes to <build folder>/sanitizer-logs/<suite>.log and
# the test program's report of the tests it ran to <suite>.json beside it (a
# parameterised suite's "/" becomes "-"). A suite fails when a test fails,
# when a sanitizer report shows in its output, also one from a child process
# that wrote there, or when it ran fewer tests than the program lists for it
# (a test that ended the program with exit code 0, say), or when it runs past
# the time limit (TOVRANA_SUITE_TIMEOUT seconds, 900 unless set), which ends
# it and every process of its process group; the suites that failed are
# listed at the end. Each suite runs its tests once: the test program gets no
# gtest setting from the environment (GTEST_REPEAT would run them again).
# What appeared in the homes outside the tests' own during the run fails it
# too (TOVRANA_CHECK_OUTSIDE_HOMES=0 leaves that out).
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

# The caller's sanitizer options stay, but the ones the run needs come after
# them: of an option set twice the sanitizer takes the last setting. Whatever
# the caller set, a report fails its suite and lands in its log: the leak
# check runs at exit, a report ends the program with a signal (abort) or a
# non-zero exit code and goes to standard error, not to a file of its own.
# LeakSanitizer reads LSAN_OPTIONS after ASAN_OPTIONS, and its settings of
# the options both know hold for AddressSanitizer's reports too.
needed="detect_leaks=1:leak_check_at_exit=1:abort_on_error=1:exitcode=1:log_path=stderr"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}$needed"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}$needed"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1:exitcode=1:suppressions=$here/ubsan.supp"

# gtest reads its settings from GTEST_* variables too: a repeat (whose second
# round can end early after the first has written a whole report), shards,
# disabled tests run, a file of flags. The suites and the test programs their
# tests start take theirs from their command lines alone.
while read -r name; do unset "$name"; done < <(compgen -e | grep '^GTEST_')

timeLimit="${TOVRANA_SUITE_TIMEOUT:-900}"

# What appears in the homes outside the tests' own (the HOME the run started
# with and the account's) is compared once for the whole run, as in a CTest
# run: tests/support/outside_homes.py notes them now and names what is new at
# the end, which fails the run, though another program on the machine may
# have made it. TOVRANA_CHECK_OUTSIDE_HOMES=0 leaves the check out.
homes="$here/../../tests/support/outside_homes.py"
checkHomes="${TOVRANA_CHECK_OUTSIDE_HOMES:-1}"
if [ "$checkHomes" = 1 ] && ! python3 "$homes" note "$logs/outside-homes.json" >"$logs/outside-homes.log" 2>&1; then
  cat "$logs/outside-homes.log" >&2
  exit 1
fi

# Every suite the program lists: "Suite." and the parameterised "Prefix/Suite."
# (a typed suite's line goes on with a comment); the test names are indented.
# listed.txt holds each suite with its number of tests.
if ! "$tests" --gtest_list_tests >"$logs/list.txt"; then
  echo "the test program does not list its tests" >&2
  exit 1
fi
awk '/^[^ ]+\.( .*)?$/ { suite = $1; sub(/\.$/, "", suite); count[suite] = 0; order[++n] = suite; next }
     /^  [^ ]/ && suite != "" { ++count[suite] }
     END { for (i = 1; i <= n; ++i) print order[i], count[order[i]] }' "$logs/list.txt" >"$logs/listed.txt"
suites="$(cut -d' ' -f1 "$logs/listed.txt" | grep -E "^(${3:-.*})$")"
if [ -z "$suites" ]; then
  echo "no suite listed${3:+ matches $3}" >&2
  exit 1
fi

# The start of a report of AddressSanitizer, LeakSanitizer or UBSan.
reports='==[0-9]+==ERROR: [A-Za-z]+Sanitizer|: runtime error: |^SUMMARY: [A-Za-z]+Sanitizer: '

# The tests a suite ran, from the report that the test program writes once
# every test has ended (--gtest_output=json:<file>). The log cannot tell: a
# child's output copied into it carries a summary of its own, which is all
# there is when the suite ends early. The file is named on the suite's
# command line, so the children the tests start (the test program again,
# with "--child=..." or a filter of its own) neither get it nor write it, as
# they would an environment variable. Every test in the report counts, a
# skipped one and a disabled one (listed, never run) too. Prints their number
# and the skipped ones, or nothing without a whole report.
tests_ran() {
  python3 -c '
import json, sys
try:
    with open(sys.argv[1]) as file:
        tests = [test for suite in json.load(file)["testsuites"] for test in suite["testsuite"]]
    print(len(tests), sum(test["result"] == "SKIPPED" for test in tests))
except (OSError, ValueError, LookupError, TypeError):
    pass' "$1"
}

# A suite runs in a process group of its own (timeout makes one), so that
# running past the time limit ends all of it, the programs its tests started
# too: timeout sends SIGTERM to the group, and whatever of it outlives the
# suite's process is killed. An interrupted run ends the suites it started.
run_suite() {
  local suite="$1" log="$logs/${1//\//-}.log" report="$logs/${1//\//-}.json" listed ran group status
  listed="$(awk -v s="$suite" '$1 == s { print $2 }' "$logs/listed.txt")"
  SECONDS=0
  timeout --kill-after=20 "$timeLimit" "$tests" --gtest_filter="$suite.*" --gtest_output="json:$report" >"$log" 2>&1 &
  group=$!
  trap 'kill -TERM -- "-$group" 2>/dev/null; wait "$group"; kill -KILL -- "-$group" 2>/dev/null; exit 130' INT TERM HUP
  wait "$group"
  status=$?
  # 124: ended by SIGTERM after the limit; 137: by SIGKILL, after the limit
  # only if it was timeout's.
  if [ "$status" -eq 124 ] || { [ "$status" -eq 137 ] && [ "$SECONDS" -ge "$timeLimit" ]; }; then
    kill -KILL -- "-$group" 2>/dev/null
    echo "[ the sanitizer run ended this suite: still running after $timeLimit s ]" >>"$log"
    echo "FAILED $suite (still running after $timeLimit s, ended)"
  elif [ "$status" -ne 0 ]; then
    echo "FAILED $suite"
  elif grep -qE "$reports" "$log"; then
    echo "FAILED $suite (a sanitizer report)"
  elif ran="$(tests_ran "$report" | cut -d' ' -f1)"; [ -z "$ran" ]; then
    echo "FAILED $suite (no whole summary of the tests run)"
  elif [ "$ran" != "$listed" ]; then
    echo "FAILED $suite (ran $ran of $listed tests listed)"
  else
    echo "ok     $suite"
  fi
}
alone='Jack|RealPointer'

export -f run_suite tests_ran
export tests logs reports timeLimit

{
  grep -vE "$alone" <<<"$suites" | xargs -P "$jobs" -I{} bash -c "run_suite {}"
  grep -E "$alone" <<<"$suites" | xargs -P 1 -I{} bash -c "run_suite {}"
} | tee "$logs/summary.txt"

echo "suites run: $(wc -l <"$logs/summary.txt")"
for report in "$logs"/*.json; do tests_ran "$report"; done |
  awk '{ ran += $1; skipped += $2 } END { print "tests run: " ran + 0 " (skipped: " skipped + 0 ")" }'
grep -lE "$reports" "$logs"/*.log || true
homesFailed=0
if [ "$checkHomes" = 1 ] && ! python3 "$homes" compare "$logs/outside-homes.json" >>"$logs/outside-homes.log" 2>&1; then
  homesFailed=1
fi
[ "$checkHomes" = 1 ] && cat "$logs/outside-homes.log"
! grep -q '^FAILED' "$logs/summary.txt" && [ "$homesFailed" -eq 0 ]
