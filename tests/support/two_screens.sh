#!/usr/bin/env bash
# Runs a command under an X server of two screens joined by Xinerama:
# 1024x768 and 800x600. With Xorg's dummy driver installed they lie side by
# side (the second at x 1024), so a window's place on the second screen can
# be checked; otherwise (or when Xorg cannot start here) under Xvfb, whose
# screens both start at 0,0.
set -u

xorg=/usr/lib/xorg/Xorg
dummy=/usr/lib/xorg/modules/drivers/dummy_drv.so

run_under_xorg() {
  local dir conf n pid rc tries fd
  dir="$(mktemp -d)"
  conf="$dir/xorg.conf"
  mkdir "$dir/conf.d"
  cat >"$conf" <<'CONF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
    Option "Xinerama" "true"
EndSection
Section "Device"
    Identifier "Card0"
    Driver "dummy"
    VideoRam 16384
EndSection
Section "Device"
    Identifier "Card1"
    Driver "dummy"
    VideoRam 16384
EndSection
Section "Monitor"
    Identifier "Monitor0"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
EndSection
Section "Monitor"
    Identifier "Monitor1"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
EndSection
Section "Screen"
    Identifier "Screen0"
    Device "Card0"
    Monitor "Monitor0"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1024x768"
        Virtual 1024 768
    EndSubSection
EndSection
Section "Screen"
    Identifier "Screen1"
    Device "Card1"
    Monitor "Monitor1"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "800x600"
        Virtual 800 600
    EndSubSection
EndSection
Section "ServerLayout"
    Identifier "Layout"
    Screen 0 "Screen0" 0 0
    Screen 1 "Screen1" RightOf "Screen0"
EndSection
CONF

  # The server picks a free display number itself and writes it when ready.
  exec {fd}>"$dir/display"
  "$xorg" -displayfd "$fd" -noreset -nolisten tcp -config "$conf" -configdir "$dir/conf.d" \
    -logfile "$dir/Xorg.log" >/dev/null 2>&1 &
  pid=$!
  exec {fd}>&-
  tries=0
  while ! grep -q . "$dir/display" 2>/dev/null && kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 200 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  n="$(head -n 1 "$dir/display" 2>/dev/null)"
  if [ -n "$n" ] && kill -0 "$pid" 2>/dev/null; then
    DISPLAY=":$n" "$@"
    rc=$?
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -rf "$dir"
    exit "$rc"
  fi
  # Xorg cannot run here (not allowed, no such device): Xvfb instead.
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -rf "$dir"
}

if [ -x "$xorg" ] && [ -f "$dummy" ]; then
  run_under_xorg "$@"
fi
exec xvfb-run -a -s "-screen 0 1024x768x24 -screen 1 800x600x24 +xinerama" "$@"
