#!/usr/bin/env bash
# Runs tools/sanitizers/run-suites.sh on a made-up test program whose suites
# end in each way the runner must tell: all tests run, fewer run than listed,
# no report at all (a test that ended the program with exit code 0), a
# skipped and a disabled test, a sanitizer report, a failed test, a child's
# copied output with a summary of its own ahead of the program's, a child
# that re-runs the test program and prints a whole summary of its one test,
# after which the suite ends with exit code 0 and no report, a suite whose
# second round (GTEST_REPEAT) ends early with exit code 0, one that hangs
# with a child that ignores SIGTERM, and one that leaks, for real: a small
# program built with the sanitizers. The runner is started with sanitizer
# and gtest settings that go against the ones it needs, which a suite checks
# it sees overridden but kept; then, one at a time, with each setting that
# alone would hide the leak's report.
# Usage: check_runner.sh <run-suites.sh>
set -uo pipefail

runner="${1:?run-suites.sh}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build/tests"
program="$work/build/tests/tovrana_tests"

# Leaks blocks and ends with exit code 0: only the sanitizer's check at exit
# can tell. Many blocks, as a stale copy of the last pointer left on the stack
# or in a register can keep one block reachable.
if ! "${CXX:-c++}" -fsanitize=address,undefined -g -O0 -x c++ -o "$work/leaker" - <<'LEAKER'
#include <cstdlib>
void* volatile kept;
int main()
{
    for (int i = 0; i < 1000; ++i)
        kept = std::malloc (64);
    kept = nullptr;
    return 0;
}
LEAKER
then
  echo "no C++ compiler that builds with the sanitizers (${CXX:-c++})"
  exit 1
fi

# Like the real program, it writes its report to the file that
# --gtest_output=json:<file> names or, without that, that GTEST_OUTPUT does.
cat >"$program" <<'PROGRAM'
#!/usr/bin/env bash
output="${GTEST_OUTPUT:-}"
for argument; do
  case "$argument" in --gtest_output=*) output="${argument#--gtest_output=}" ;; esac
done
summary() { # ran passed [skipped failed]
  echo "[==========] $1 test$([ "$1" = 1 ] || echo s) from 1 test suite ran. (3 ms total)"
  echo "[  PASSED  ] $2 test$([ "$2" = 1 ] || echo s)."
  [ "${3:-0}" = 0 ] || { echo "[  SKIPPED ] $3 test, listed below:"; echo "[  SKIPPED ] Skipping.Two"; }
  [ "${4:-0}" = 0 ] || { echo "[  FAILED  ] $4 test, listed below:"; echo "[  FAILED  ] Failing.One"; echo; echo " 1 FAILED TEST"; }
}
report() { # suite, then each test's result: COMPLETED, SKIPPED or SUPPRESSED (disabled)
  case "$output" in json:?*) ;; *) return ;; esac
  local suite="$1" result separator=""
  shift
  {
    echo "{\"tests\": $#, \"name\": \"AllTests\", \"testsuites\": [{\"name\": \"$suite\", \"tests\": $#, \"testsuite\": ["
    for result; do
      echo "$separator{\"name\": \"T\", \"status\": \"$([ "$result" = SUPPRESSED ] && echo NOTRUN || echo RUN)\", \"result\": \"$result\"}"
      separator=","
    done
    echo "]}]}"
  } >"${output#json:}"
}
last() { # the setting an option string gives an option: its last one
  local setting="" part
  IFS=: read -ra parts <<<"$1"
  for part in "${parts[@]}"; do [[ "$part" == "$2="* ]] && setting="${part#*=}"; done
  echo "$setting"
}
case "$1" in
  --gtest_list_tests)
    printf '%s\n' Whole. '  One' '  Two' Short. '  One' '  Two' '  Three' Silent. '  One' \
      Skipping. '  One' '  Two' '  DISABLED_Three' Reporting. '  One' Ways/Param. '  Case/0  # GetParam() = 1' \
      '  Case/1  # GetParam() = 2' WithChild. '  One' ChildOnly. '  One' Options. '  One' Failing. '  One' \
      Repeated. '  One' '  Two' Hanging. '  One' Leaking. '  One' Planting. '  One'
    ;;
  --gtest_filter=Whole.\*) summary 2 2; report Whole COMPLETED COMPLETED ;;
  --gtest_filter=Short.\*) summary 2 2; report Short COMPLETED COMPLETED ;;
  --gtest_filter=Silent.\*) echo "[ RUN      ] Silent.One" ;;
  --gtest_filter=Skipping.\*)
    summary 2 1 1; echo; echo "  YOU HAVE 1 DISABLED TEST"; report Skipping COMPLETED SKIPPED SUPPRESSED ;;
  --gtest_filter=Reporting.\*)
    echo "==4321==ERROR: LeakSanitizer: detected memory leaks" >&2; summary 1 1; report Reporting COMPLETED ;;
  --gtest_filter=Ways/Param.\*) summary 2 2; report Ways/Param COMPLETED COMPLETED ;;
  --gtest_filter=WithChild.\*)
    echo "--- output of a child ---"; summary 5 5; echo "--- end of its output ---"
    summary 1 1; report WithChild COMPLETED ;;
  --gtest_filter=ChildOnly.\*)
    echo "[ RUN      ] ChildOnly.One"; "$0" --gtest_filter=ChildOnly.One 2>&1 ;;
  --gtest_filter=ChildOnly.One) summary 1 1; report ChildOnly COMPLETED ;;
  --gtest_filter=Options.\*)
    echo "ASAN_OPTIONS=${ASAN_OPTIONS:-}"; echo "UBSAN_OPTIONS=${UBSAN_OPTIONS:-}"
    [ "$(last "${ASAN_OPTIONS:-}" detect_leaks)$(last "${ASAN_OPTIONS:-}" abort_on_error)" = 11 ] &&
      [ "$(last "${UBSAN_OPTIONS:-}" print_stacktrace)$(last "${UBSAN_OPTIONS:-}" halt_on_error)" = 11 ] &&
      [ -n "$(last "${UBSAN_OPTIONS:-}" suppressions)" ] &&
      [ "$(last "${ASAN_OPTIONS:-}" check_initialization_order)" = 1 ] &&
      [ "$(last "${UBSAN_OPTIONS:-}" report_error_type)" = 1 ] || exit 1
    if env | grep '^GTEST_'; then exit 1; fi
    summary 1 1; report Options COMPLETED ;;
  --gtest_filter=Failing.\*) summary 1 0 0 1; report Failing COMPLETED; exit 1 ;;
  --gtest_filter=Repeated.\*) # as gtest does: the report is rewritten after each round
    rounds="${GTEST_REPEAT:-1}"
    for ((round = 1; round <= rounds; ++round)); do
      [ "$rounds" = 1 ] || echo "Repeating all tests (iteration $round) . . ."
      [ "$round" = 1 ] || { echo "[ RUN      ] Repeated.One"; exit 0; }
      summary 2 2; report Repeated COMPLETED COMPLETED
    done ;;
  --gtest_filter=Hanging.\*)
    echo "[ RUN      ] Hanging.One"
    (trap '' TERM; exec sleep 600) &
    echo $! >"$(dirname "$0")/../hanging-child.pid"
    sleep 600 ;;
  --gtest_filter=Leaking.\*) summary 1 1; report Leaking COMPLETED; exec "$(dirname "$0")/../../leaker" ;;
  --gtest_filter=Planting.\*) # leaves a folder in the home it was given
    [ -z "${PLANT:-}" ] || mkdir -p "$HOME/.cache/planted by a suite"
    summary 1 1; report Planting COMPLETED ;;
  *) exit 2 ;;
esac
PROGRAM
chmod +x "$program"

# Runs the runner with the settings given ("NAME=value") and the arguments
# after "--"; sets output and status. A runner that waits for a hung suite
# is ended after two minutes.
run() {
  local settings=()
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  output="$(env DISPLAY="${DISPLAY:-:none}" TOVRANA_SUITE_TIMEOUT=5 TOVRANA_CHECK_OUTSIDE_HOMES=0 "${settings[@]}" \
    timeout 120 bash "$runner" "$work/build" "$@")"
  status=$?
  echo "$output"
}

failures=0
fail() {
  echo "MISSING: $1"
  failures=$((failures + 1))
}
expect() {
  grep -qxF -- "$1" <<<"$output" || fail "$1"
}
logs="$work/build/sanitizer-logs"

run ASAN_OPTIONS="detect_leaks=0:check_initialization_order=1:abort_on_error=0:exitcode=0" \
  LSAN_OPTIONS="detect_leaks=0:exitcode=0" UBSAN_OPTIONS="halt_on_error=0:report_error_type=1:print_stacktrace=0" \
  GTEST_REPEAT=2 GTEST_ALSO_RUN_DISABLED_TESTS=1 GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=1 -- 2
expect "ok     Whole"
expect "FAILED Short (ran 2 of 3 tests listed)"
expect "FAILED Silent (no whole summary of the tests run)"
expect "ok     Skipping"
expect "FAILED Reporting (a sanitizer report)"
expect "ok     Ways/Param"
expect "ok     WithChild"
expect "FAILED ChildOnly (no whole summary of the tests run)"
expect "ok     Options"
expect "FAILED Failing"
expect "ok     Repeated"
grep -q "iteration 2" "$logs/Repeated.log" && fail "Repeated ran its tests once"
expect "FAILED Hanging (still running after 5 s, ended)"
grep -q "ended this suite" "$logs/Hanging.log" || fail "Hanging's log says it was ended"
# Its child ignores SIGTERM: only the kill of the suite's process group ends it.
child="$(cat "$work/build/hanging-child.pid")"
alive() { ps -o stat= -p "$child" | grep -qv '^Z'; }
for ((tries = 0; tries < 100; ++tries)); do alive && sleep 0.1; done
alive && { kill -KILL "$child"; fail "Hanging's child ended"; }
expect "FAILED Leaking"
expect "suites run: 14"
expect "tests run: 17 (skipped: 1)"
[ "$status" -eq 0 ] && fail "the runner fails when suites failed"

# Each setting that alone would keep the leak's report out of the log or
# have the leaking program end with exit code 0.
for setting in LSAN_OPTIONS=detect_leaks=0 ASAN_OPTIONS=leak_check_at_exit=0 LSAN_OPTIONS=leak_check_at_exit=0 \
  "ASAN_OPTIONS=exitcode=0:log_path=$work/elsewhere" "LSAN_OPTIONS=exitcode=0:log_path=$work/elsewhere"; do
  run "$setting" -- 1 Leaking
  expect "FAILED Leaking"
  grep -q "ERROR: LeakSanitizer" "$logs/Leaking.log" || fail "the leak's report in the log under $setting"
  ! ls "$work"/elsewhere* >/dev/null 2>&1 || fail "no report elsewhere under $setting"
done
# The run's check of the homes outside the tests' own names what a suite
# left there, and the run fails, though every suite passed.
mkdir -p "$work/home"
run TOVRANA_CHECK_OUTSIDE_HOMES=1 HOME="$work/home" PLANT=1 -- 1 Planting
expect "ok     Planting"
grep -qF "planted by a suite" <<<"$output" || fail "the homes check names what a suite left in the home"
[ "$status" -eq 0 ] && fail "the runner fails when something appeared in the homes outside"

[ "$failures" -eq 0 ]
