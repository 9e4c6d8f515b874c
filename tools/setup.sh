#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tovrana 2 and then either starts
# the application ("run") or runs every test ("test"). Both reuse one build
# folder, so a second run only rebuilds what changed.
set -euo pipefail

mode="${1:-}"
case "$mode" in
  run|test|build) ;;
  *) echo "usage: $0 run|test|build" >&2; exit 2 ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TOVRANA_BUILD_DIR:-$root/build}"

packages=(
  build-essential cmake ninja-build ccache pkg-config python3
  juce-modules-source libflac-dev libvorbis-dev libogg-dev
  libgtest-dev libgmock-dev libpugixml-dev libmpg123-dev libhwy-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  xvfb xauth jackd2 libjack-jackd2-dev
  fonts-noto-mono fonts-dseg
  timgm6mb-soundfont
  lame  # the tests encode the MP3 files they decode
  python3-numpy  # tools/show.py measures the show's recording
  zlib1g-dev zip unzip  # zip packages; the tests check them against zip, unzip and Python
  xdotool imagemagick  # the end-to-end test and tools/screenshots.py drive and capture the window
  xserver-xorg-core xserver-xorg-video-dummy  # two screens side by side for the external-window tests
  desktop-file-utils  # desktop-file-validate checks the installed desktop entry
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# One build job and one test per core this process may use: nproc follows
# the CPU affinity, and a container's CPU quota (cgroup v2 or v1) lowers it.
cores() {
  local n quota period
  n="$(nproc)"
  if [ -r /sys/fs/cgroup/cpu.max ]; then
    read -r quota period < /sys/fs/cgroup/cpu.max || true
  elif [ -r /sys/fs/cgroup/cpu/cpu.cfs_quota_us ] && [ -r /sys/fs/cgroup/cpu/cpu.cfs_period_us ]; then
    quota="$(cat /sys/fs/cgroup/cpu/cpu.cfs_quota_us)"
    period="$(cat /sys/fs/cgroup/cpu/cpu.cfs_period_us)"
  fi
  if [[ "${quota:-}" =~ ^[0-9]+$ && "${period:-}" =~ ^[0-9]+$ && "$period" -gt 0 ]]; then
    local allowed=$(( (quota + period - 1) / period ))
    [ "$allowed" -ge 1 ] && [ "$allowed" -lt "$n" ] && n="$allowed"
  fi
  echo "$n"
}
jobs="${TOVRANA_JOBS:-$(cores)}"
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
cmake --build "$build" --parallel "$jobs"

case "$mode" in
  build) ;;
  run)
    exec "$build/Source/Tovrana2"
    ;;
  test)
    # GUI tests need a display: one Xvfb for the whole run.
    cd "$build"
    xvfb-run -a -s "-screen 0 1920x1080x24" \
      ctest --output-on-failure --no-tests=error --parallel "$jobs" --timeout 300
    ;;
esac
