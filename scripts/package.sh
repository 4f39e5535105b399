#!/usr/bin/env bash
# Builds the Debian package of Norvane and writes it to
# dist/norvane_<version>_<arch>.deb, the only package left there.
#
# Sets up the machine (scripts/setup.sh, with the packaging tools), then
# builds in Release for installing into build-package/: the programs keep
# their settings in the user's configuration folder, and carry Debian's
# hardening flags. The package is made by CPack; its library dependencies
# are computed from the binaries by dpkg-shlibdeps.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-package"
dist="$root/dist"

bash "$root/scripts/setup.sh" dpkg-dev file help2man librsvg2-bin gzip

if [[ ! -f $build/CMakeCache.txt ]]; then
  # Debian's flags for hardened binaries; CMake takes CPPFLAGS nowhere, so
  # they go with the compiler's.
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
  export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DNORVANE_INSTALLED_LAYOUT=ON -DNORVANE_BUILD_TESTS=OFF -DNORVANE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --parallel
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null)

packages=("$build"/package/norvane_*.deb)
if [[ ${#packages[@]} -ne 1 || ! -f ${packages[0]} ]]; then
  echo "package.sh: expected one package in $build/package, found: ${packages[*]}" >&2
  exit 1
fi
mkdir -p "$dist"
rm -f "$dist"/norvane_*.deb
cp "${packages[0]}" "$dist/"
echo "$dist/$(basename "${packages[0]}")"
