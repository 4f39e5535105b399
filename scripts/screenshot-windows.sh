#!/usr/bin/env bash
# Starts the Windows window, norvane.exe, under Wine on a virtual X display
# (Xvfb) with a small sample log and saves a picture of it to
# docs/window-windows.png (or to the path given), at the DPI given (96 by
# default; 144 is 150 %). Cross-builds norvane.exe first when it is missing
# (scripts/windows.sh builds and tests it). Wine draws the window's frame
# itself here, as Windows would, in a prefix of its own
# (build-windows/wine-display) that uses the X11 driver.
#   scripts/screenshot-windows.sh [OUT.png] [DPI]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs/window-windows.png}")"
dpi="${2:-96}"
if ! [[ "$dpi" =~ ^[0-9]+$ ]] || ((dpi < 96 || dpi > 384)); then
  echo "screenshot-windows: the DPI must be a whole number from 96 to 384, not '$dpi'" >&2
  exit 2
fi
bash "$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix wine64 wine googletest libcli11-dev \
  fonts-wine xvfb x11-utils imagemagick
build="$root/build-windows"
exe="$build/bin/norvane.exe"
if [[ ! -f $exe ]]; then
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DNORVANE_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" --parallel 2 --target norvane >&2
fi

work="$(mktemp -d)"
xvfb_pid=
export WINEPREFIX="$build/wine-display"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  timeout 20 wineserver -k 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
exec 3>&-
export DISPLAY=":$(head -n1 "$work/display")"

if [[ ! -f $WINEPREFIX/system.reg ]]; then
  timeout 300 wineboot -i >/dev/null 2>&1
fi
# The fonts the window is designed with, as Windows has them.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp -u /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/"
# No window manager here: Wine draws the frames and title bars itself.
timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
  >/dev/null 2>&1

# The program in a folder of its own (its settings file goes beside it),
# with a sample log named as a user's would be.
cp "$exe" "$work/norvane.exe"
printf '%s\r\n' 'Sample log' '<ADIF_VER:5>3.1.4 <EOH>' \
  '<CALL:5>DL1AB <QSO_DATE:8>20240601 <MODE:2>CW <EOR>' >"$work/field-day.adi"
(cd "$work" && exec timeout 120 wine norvane.exe 'field-day.adi' >/dev/null 2>&1) &

window=
for _ in $(seq 300); do
  window="$(xwininfo -root -tree 2>/dev/null | awk '/"Norvane": \(/ { print $1; exit }')"
  [[ -n "$window" ]] && break
  sleep 0.1
done
if [[ -z "$window" ]]; then
  echo "screenshot-windows: the window did not appear" >&2
  exit 1
fi
sleep 2  # let it paint
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "screenshot-windows: $out" >&2
