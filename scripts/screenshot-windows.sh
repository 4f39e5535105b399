#!/usr/bin/env bash
# Starts the Windows window, norvane.exe, under Wine on a virtual X display
# (Xvfb) with a small sample log and saves a picture of it to
# docs/window-windows.png (or to the path given), at the DPI given (96 by
# default; 144 is 150 %). Cross-builds norvane.exe first when it is missing
# (scripts/windows.sh builds and tests it). Wine draws the window's frame
# itself here, as Windows would, in a prefix of its own
# (build-windows/wine-display) that uses the X11 driver.
# A locale given (LANG, such as C.UTF-8 for the Russian window or
# en_US.UTF-8 for the English one) chooses the window's language; with
# "conditions" last, the picture is of the conditions dialog, opened from
# the File menu by the keyboard (docs/conditions-windows*.png). The settings
# file beside the program holds the conditions of a field day (its dates and
# two bands), so that their line shows; NORVANE_SHOT_CONDITIONS gives other
# settings lines.
#   scripts/screenshot-windows.sh [OUT.png] [DPI] [LOCALE] [window|conditions]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs/window-windows.png}")"
dpi="${2:-96}"
locale="${3:-}"
what="${4:-window}"
if ! [[ "$dpi" =~ ^[0-9]+$ ]] || ((dpi < 96 || dpi > 384)); then
  echo "screenshot-windows: the DPI must be a whole number from 96 to 384, not '$dpi'" >&2
  exit 2
fi
bash "$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix wine64 wine googletest libcli11-dev \
  fonts-wine xvfb x11-utils imagemagick xdotool
build="$root/build-windows"
exe="$build/bin/norvane.exe"
if [[ ! -f $exe ]]; then
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DNORVANE_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" --parallel 2 --target norvane >&2
fi

source "$root/scripts/wine-display.sh"
wine_display_start "$build" "$dpi"

# The program in a folder of its own (its settings file goes beside it),
# with a sample log named as a user's would be.
cp "$exe" "$work/norvane.exe"
printf '%s\r\n' 'Sample log' '<ADIF_VER:5>3.1.4 <EOH>' \
  '<CALL:5>DL1AB <QSO_DATE:8>20240601 <MODE:2>CW <EOR>' >"$work/field-day.adi"
printf '[Default]\r\n%b\r\n' "${NORVANE_SHOT_CONDITIONS:-DateFrom=2024-06-01\r\nDateTo=2024-06-02\r\nBands=20m,40m}" \
  >"$work/norvane.ini"
if [[ -n "$locale" ]]; then export LC_ALL= LC_MESSAGES= LANG="$locale"; fi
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
if [[ "$what" == conditions ]]; then
  # The menu bar (F10), File opened on its first item, down to Conditions
  # past Choose and Apply.
  xdotool windowfocus --sync "$((window))" 2>/dev/null || true
  xdotool key F10 Down Down Down Return
  window=
  for _ in $(seq 100); do
    window="$(xwininfo -root -tree 2>/dev/null | awk '/"(Условия|Conditions)": \(/ { print $1; exit }')"
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  if [[ -z "$window" ]]; then
    xwininfo -root -tree | grep '"' | head -20 >&2
    echo "screenshot-windows: the conditions dialog did not appear" >&2
    exit 1
  fi
  sleep 2
fi
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "screenshot-windows: $out" >&2
