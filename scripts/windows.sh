#!/usr/bin/env bash
# Windows: cross-builds the core, the window norvane.exe, norvane-cli and
# their tests with MinGW-w64 into build-windows/, runs the tests under Wine,
# and copies the two standalone programs to dist/windows/. Installs what it
# needs first (as scripts/setup.sh does). Wine gets a prefix of its own in
# build-windows/, with its display-less graphics driver: the window's tests
# make real windows and message boxes, and need no X display.
#
# The console test runs on a terminal (script, from util-linux).
#
# A small full drive for the full-disk tests: a tmpfs mounted on
# build-windows/full and mapped as drive N: (needs the right to mount; the
# tests that need it are skipped, saying so, when it cannot be had).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build-windows"
step() { echo "== windows.sh: $* ($(date -u +%H:%M:%S))"; }

step "packages"
bash "$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix wine64 wine googletest libcli11-dev \
  fonts-wine

step "cross-build"
if [[ ! -f $out/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DNORVANE_BUILD_BENCH=OFF >/dev/null
fi

# Wine's own prefix, made without questions and without a display.
export WINEPREFIX="$out/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  step "Wine prefix"
  wineboot -i >/dev/null 2>&1
fi
# The fonts the window is designed with, as Windows has them: Tahoma and
# MS Sans Serif (Debian's fonts-wine), where Wine's programs find them.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp -u /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/"
# Windows made without a display: Wine's null graphics driver.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -p || true  # stays up between the tests' starts (2: already up)
trap 'wineserver -k 2>/dev/null || true' EXIT
# Wine's own services start with the first program and stay: started here,
# they hold no test's output open (ctest would wait for them).
wine cmd.exe /c exit </dev/null >/dev/null 2>&1

cmake --build "$out" --parallel 2

# Each program is one file that needs no DLL beyond Windows' own.
for exe in "$out/bin/norvane-cli.exe" "$out/bin/norvane.exe"; do
  name="$(basename "$exe")"
  step "$name stands alone"
  imports="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
  echo "imports:" $imports
  for dll in $imports; do
    case $dll in
      kernel32.dll | user32.dll | gdi32.dll | shell32.dll | comctl32.dll | comdlg32.dll | \
        version.dll | advapi32.dll | msvcrt.dll | api-ms-win-crt-*.dll | ws2_32.dll | ole32.dll | \
        shlwapi.dll) ;;
      *) echo "windows.sh: $name needs $dll, which Windows does not bring" >&2; exit 1 ;;
    esac
  done
done
if [[ "$(x86_64-w64-mingw32-objdump -p "$out/bin/norvane.exe")" != *"(Windows GUI)"* ]]; then
  echo "windows.sh: norvane.exe is not a GUI program" >&2
  exit 1
fi

step "a full drive for the full-disk tests"
full="$out/full"
mkdir -p "$full"
if mountpoint -q "$full" || mount -t tmpfs -o size=256k,mode=1777 norvane-full "$full" 2>/dev/null; then
  ln -sfn "$full" "$WINEPREFIX/dosdevices/n:"
  export NORVANE_FULL_DRIVE='N:\'
  trap 'wineserver -k 2>/dev/null || true; umount "$full" 2>/dev/null || true' EXIT
else
  echo "windows.sh: cannot mount a tmpfs here: the full-disk tests are skipped" >&2
fi

step "tests under Wine"
# The full-drive tests share one small drive: they run one at a time.
(cd "$out" && ctest --output-on-failure --parallel 2 --timeout 300 -E '^FullDrive\.')
(cd "$out" && ctest --output-on-failure --timeout 300 -R '^FullDrive\.')

step "console text under Wine's console"
# Wine gives a program a console only on a terminal: the console test runs
# on one (script), and fails rather than skips without it.
(cd "$out/bin" && NORVANE_REQUIRE_CONSOLE=1 script -qec \
  "wine norvane-tests.exe --gtest_filter='WindowsConsole.*'" /dev/null </dev/null >"$out/console-test.log" 2>&1) || {
  echo "windows.sh: the console test failed; its screen is in $out/console-test.log" >&2
  exit 1
}

mkdir -p "$root/dist/windows"
cp "$out/bin/norvane-cli.exe" "$out/bin/norvane.exe" "$root/dist/windows/"
step "passed: dist/windows/norvane.exe, dist/windows/norvane-cli.exe"
