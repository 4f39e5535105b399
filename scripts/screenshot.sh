#!/usr/bin/env bash
# Starts the window on a virtual X display (Xvfb) with a small sample log
# and saves a picture of it to docs/window.png (or to the path given), at
# the display scale given (1 by default; 2 as on a 4K screen at 200 %), in
# the language of the locale given (C.UTF-8 by default: the Russian window;
# en_US.UTF-8 the English one, as in docs/window-en.png). With "conditions"
# last, the picture is of the conditions dialog, opened from the File menu
# (docs/conditions.png, docs/conditions-en.png). The settings are a fresh
# file's with the conditions of a field day (its dates and two bands), so
# that their line shows; NORVANE_SHOT_CONDITIONS gives other settings lines.
#   scripts/screenshot.sh [OUT.png] [SCALE] [LOCALE] [window|conditions]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs/window.png}")"
scale="${2:-1}"
locale="${3:-C.UTF-8}"
what="${4:-window}"
if ! [[ "$scale" =~ ^[0-9]+(\.[0-9]+)?$ ]] || awk -v s="$scale" 'BEGIN { exit !(s < 1 || s > 4) }'; then
  echo "screenshot: the scale must be a number from 1 to 4, not '$scale'" >&2
  exit 2
fi
bash "$root/scripts/setup.sh" xvfb x11-utils imagemagick xdotool
bash "$root/scripts/build.sh" >&2

work="$(mktemp -d)"
xvfb_pid=
app_pid=
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A sample log, named as a user's would be.
printf '%s\r\n' 'Sample log' '<ADIF_VER:5>3.1.4 <EOH>' \
  '<CALL:5>DL1AB <QSO_DATE:8>20240601 <MODE:2>CW <EOR>' >"$work/field-day.adi"

# The program in the folder too, with settings of its own beside it (a
# build keeps them there), holding the field day's conditions.
cp "$root/build/bin/norvane" "$work/norvane"
printf '[Default]\n%b\n' "${NORVANE_SHOT_CONDITIONS:-DateFrom=2024-06-01\nDateTo=2024-06-02\nBands=20m,40m}" \
  >"$work/norvane.ini"

# Xvfb picks a free display and writes its number to fd 3.
exec 3>"$work/display"
screen="$(awk -v s="$scale" 'BEGIN { printf "%dx%dx24", 1024 * s, 640 * s }')"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
exec 3>&-
display=":$(head -n1 "$work/display")"

cd "$work"
DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
  LC_ALL= LANGUAGE= LC_MESSAGES= LANG="$locale" \
  ./norvane field-day.adi &
app_pid=$!

window=
for _ in $(seq 100); do
  window="$(DISPLAY="$display" xwininfo -root -tree 2>/dev/null |
    awk '/"Norvane": \("norvane"/ { print $1; exit }')"
  [[ -n "$window" ]] && break
  sleep 0.1
done
if [[ -z "$window" ]]; then
  echo "screenshot: the window did not appear" >&2
  exit 1
fi
sleep 1  # let it paint
if [[ "$what" == conditions ]]; then
  # File (the menu bar's first title), then its first two enabled items
  # down: Apply, then Conditions.
  DISPLAY="$display" xdotool mousemove --window "$((window))" 12 10 click 1
  sleep 0.5
  DISPLAY="$display" xdotool key Down Down Return
  window=
  for _ in $(seq 50); do
    window="$(DISPLAY="$display" xwininfo -root -tree 2>/dev/null |
      awk '/"(Условия|Conditions)( — Norvane)?": \("norvane"/ { print $1; exit }')"
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  if [[ -z "$window" ]]; then
    DISPLAY="$display" xwininfo -root -tree | grep -i norvane >&2
    echo "screenshot: the conditions dialog did not appear" >&2
    exit 1
  fi
  sleep 1
fi
mkdir -p "$(dirname "$out")"
DISPLAY="$display" import -window "$window" "$out"
echo "screenshot: $out" >&2
