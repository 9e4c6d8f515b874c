#!/usr/bin/env bash
# Runs tools/sanitizers/run-suites.sh on a made-up test program whose suites
# end in each way the runner must tell: all tests run, fewer run than listed,
# no report at all (a test that ended the program with exit code 0), a
# skipped and a disabled test, a sanitizer report, a failed test, a child's
# copied output with a summary of its own ahead of the program's, and a child
# that re-runs the test program and prints a whole summary of its one test,
# after which the suite ends with exit code 0 and no report. The runner is
# started with sanitizer options that go against the ones it needs, which a
# suite checks it sees overridden but kept.
# Usage: check_runner.sh <run-suites.sh>
set -uo pipefail

runner="${1:?run-suites.sh}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build/tests"
program="$work/build/tests/tovrana_tests"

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
      '  Case/1  # GetParam() = 2' WithChild. '  One' ChildOnly. '  One' Options. '  One' Failing. '  One'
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
    summary 1 1; report Options COMPLETED ;;
  --gtest_filter=Failing.\*) summary 1 0 0 1; report Failing COMPLETED; exit 1 ;;
  *) exit 2 ;;
esac
PROGRAM
chmod +x "$program"

output="$(DISPLAY="${DISPLAY:-:none}" ASAN_OPTIONS="detect_leaks=0:check_initialization_order=1:abort_on_error=0" \
  UBSAN_OPTIONS="halt_on_error=0:report_error_type=1:print_stacktrace=0" bash "$runner" "$work/build" 2)"
status=$?
echo "$output"

failures=0
expect() {
  if ! grep -qxF -- "$1" <<<"$output"; then
    echo "MISSING: $1"
    failures=$((failures + 1))
  fi
}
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
expect "suites run: 10"
expect "tests run: 13 (skipped: 1)"
if [ "$status" -eq 0 ]; then
  echo "the runner succeeded although suites failed"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
