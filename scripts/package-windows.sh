#!/usr/bin/env bash
# Builds Norvane's Windows packages and writes exactly these to dist/windows/:
#   norvane-<version>-setup.exe     the installer (makensis on
#                                   packaging/windows/norvane.nsi)
#   norvane-<version>-portable.zip  norvane.exe, norvane-cli.exe, README.txt
#                                   (packaging/windows/README.txt, the
#                                   guide for Windows users), LICENSE.txt
#   SHA256SUMS                      the two files' SHA-256 sums
# Older versions' installers and zips there go. The programs come from the
# MinGW-w64 cross-build in build-windows/ (as scripts/windows.sh makes it;
# only the two programs are built here), stripped.
#
# Installs what it needs first (scripts/setup.sh: the cross compiler, CLI11,
# nsis, zip). Prints the paths it wrote.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-windows"
dist="$root/dist/windows"

bash "$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  libcli11-dev wine64 wine googletest nsis zip

version="$(sed -n 's/^project(Norvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[[ -n $version ]] || { echo "package-windows.sh: no version in CMakeLists.txt" >&2; exit 1; }
# The installer's version record wants four numbers.
IFS=. read -r -a parts <<<"$version"
while ((${#parts[@]} < 4)); do parts+=(0); done
version4="$(IFS=.; echo "${parts[*]:0:4}")"

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DNORVANE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --parallel 2 --target norvane norvane-cli >/dev/null

stage="$build/package-stage"
rm -rf "$stage"
mkdir -p "$stage"
for exe in norvane.exe norvane-cli.exe; do
  x86_64-w64-mingw32-strip -o "$stage/$exe" "$build/bin/$exe"
done
# Texts as Windows' Notepad shows them: CR LF line ends; the guide for
# Windows users, which holds Cyrillic, with a UTF-8 byte-order mark so that
# every Notepad reads it as UTF-8.
{ printf '\xef\xbb\xbf'; sed 's/\r*$/\r/' "$root/packaging/windows/README.txt"; } >"$stage/README.txt"
sed 's/\r*$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
# One time stamp for every file, so the same sources make the same zip.
stamp="$(git -C "$root" log -1 --format=%cd --date=format:%Y%m%d%H%M.%S 2>/dev/null || echo 202601010000.00)"
touch -t "$stamp" "$stage"/*

setup="norvane-$version-setup.exe"
portable="norvane-$version-portable.zip"
mkdir -p "$dist"
rm -f "$dist"/norvane-*-setup.exe "$dist"/norvane-*-portable.zip "$dist/SHA256SUMS"

makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version4" -DSTAGE="$stage" -DICON="$root/resources/norvane.ico" \
  -DOUTFILE="$dist/$setup" "$root/packaging/windows/norvane.nsi" >/dev/null
(cd "$stage" && TZ=UTC zip -q -X -D "$dist/$portable" norvane.exe norvane-cli.exe README.txt LICENSE.txt)
(cd "$dist" && sha256sum "$setup" "$portable" >SHA256SUMS)

echo "$dist/$setup"
echo "$dist/$portable"
echo "$dist/SHA256SUMS"
