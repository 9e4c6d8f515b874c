#!/usr/bin/env bash
# Builds and runs the libFuzzer targets of fuzz/ with AddressSanitizer and
# UBSan, compiled by Debian's clang into build-fuzz/.
#
#   tools/fuzz.sh build                       build every target
#   tools/fuzz.sh run [SECONDS] [TARGET...]   fuzz each target for SECONDS (default 300),
#                                             TOVRANA_JOBS targets at a time (default 3)
#   tools/fuzz.sh replay [TARGET...]          run the committed corpus once through each target
#
# A run starts from fuzz/corpus/<target>/ and keeps what it grows in
# build-fuzz/work/<target>/; crashes, hangs and leaks are written to
# build-fuzz/findings/<target>/ and the last lines of each log are printed.
# Add an input that found a fault to fuzz/corpus/<target>/ (named after the
# fault) once it is mended: the ordinary test suite replays that folder.
set -euo pipefail

mode="${1:-}"
shift || true
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TOVRANA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${TOVRANA_JOBS:-3}"

all_targets() {
  sed -n 's/^  \([a-z_0-9]*\)$/\1/p' "$root/fuzz/targets.cmake"
}

build_targets() {
  for p in clang libclang-rt-14-dev xvfb xauth; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || {
      echo "Installing $p"; apt-get install -y -qq --no-install-recommends "$p"; }
  done
  export CCACHE_BASEDIR="$root"
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release -DTOVRANA_FUZZ=ON -DTOVRANA_BUILD_TESTS=OFF -DTOVRANA_BUILD_BENCH=OFF \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
  fi
  local names=()
  for t in $(all_targets); do names+=("tovrana_fuzz_$t"); done
  cmake --build "$build" --parallel "$jobs" --target "${names[@]}"
}

# LeakSanitizer stays on: a parser that leaks on bad input is a finding.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  local target="$1" seconds="$2"
  local work="$build/work/$target" findings="$build/findings/$target" log="$build/logs/$target.log"
  mkdir -p "$work" "$findings" "$build/logs"
  "$build/fuzz/tovrana_fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "$root/fuzz/corpus/$target" >"$log" 2>&1 || true
  local execs
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  echo "$target: ${execs:-?} executions, $(ls "$findings" | wc -l) findings (log $log)"
}

case "$mode" in
  build)
    build_targets
    ;;
  run)
    seconds="${1:-300}"
    shift || true
    targets=("$@")
    [ "${#targets[@]}" -gt 0 ] || mapfile -t targets < <(all_targets)
    build_targets
    # One display for every target: the widgets and the UI engine need one.
    printf '%s\n' "${targets[@]}" |
      xvfb-run -a -s "-screen 0 1280x1024x24" xargs -P "$jobs" -I{} bash "$0" one {} "$seconds"
    ;;
  one)
    run_one "$1" "$2"
    ;;
  replay)
    targets=("$@")
    [ "${#targets[@]}" -gt 0 ] || mapfile -t targets < <(all_targets)
    build_targets
    status=0
    for t in "${targets[@]}"; do
      files=("$root/fuzz/corpus/$t"/*)
      if xvfb-run -a "$build/fuzz/tovrana_fuzz_$t" -timeout=10 "${files[@]}" >"$build/replay-$t.log" 2>&1; then
        echo "$t: ${#files[@]} inputs clean"
      else
        echo "$t: FAILED (see $build/replay-$t.log)"; status=1
      fi
    done
    exit "$status"
    ;;
  *)
    echo "usage: $0 build | run [SECONDS] [TARGET...] | replay [TARGET...]" >&2
    exit 2
    ;;
esac
