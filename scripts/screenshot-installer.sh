#!/usr/bin/env bash
# Starts the Windows installer under Wine on a virtual X display (Xvfb), in
# the system language given, and saves a picture of its first page (the
# welcome page) to docs/installer-<LANGUAGE>.png (or to the path given).
# Builds the installer first when it is missing (scripts/package-windows.sh).
# Wine takes its display language from the locale, which is made for this
# run in build-windows/locales (localedef; nothing is installed). The
# installer is ended afterwards: nothing is installed. The prefix is
# build-windows/wine-display, as for scripts/screenshot-windows.sh.
#   scripts/screenshot-installer.sh [ru|en] [OUT.png]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
language="${1:-ru}"
case "$language" in
  ru) locale=ru_RU title='Установка Norvane' ;;
  en) locale=en_US title='Norvane Setup' ;;
  *)
    echo "screenshot-installer: the language is ru or en, not '$language'" >&2
    exit 2
    ;;
esac
out="$(realpath -m "${2:-$root/docs/installer-$language.png}")"
bash "$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix wine64 wine googletest libcli11-dev \
  nsis zip fonts-wine xvfb x11-utils imagemagick locales
build="$root/build-windows"
version="$(sed -n 's/^project(Norvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
setup="$root/dist/windows/norvane-$version-setup.exe"
[[ -f $setup ]] || bash "$root/scripts/package-windows.sh" >&2

locales="$build/locales"
if [[ ! -d $locales/$locale.UTF-8 ]]; then
  mkdir -p "$locales"
  localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8"
fi

source "$root/scripts/wine-display.sh"
wine_display_start "$build" 96
# The Wine server keeps no locale: each program takes its own from these.
timeout 30 wineserver -k 2>/dev/null || true

cp "$setup" "$work/setup.exe"
(cd "$work" && exec env LOCPATH="$locales" LC_ALL="$locale.UTF-8" LANGUAGE= timeout 120 wine setup.exe \
  >/dev/null 2>&1) &

window=
for _ in $(seq 300); do
  window="$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$title\": (" 'index($0, t) { print $1; exit }')"
  [[ -n "$window" ]] && break
  sleep 0.1
done
if [[ -z "$window" ]]; then
  echo "screenshot-installer: the installer's window ($title) did not appear" >&2
  exit 1
fi
sleep 2  # let it paint
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "screenshot-installer: $out" >&2
