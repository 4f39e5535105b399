#!/usr/bin/env bash
# Tests the Debian package on this machine (as root, like CI): builds it
# (scripts/package.sh), checks it with lintian, desktop-file-validate and
# appstreamcli, installs it with apt-get, runs the installed norvane-cli on a
# small log, starts the installed window offscreen, closes it and looks
# where its settings went, and removes the package again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
step() { echo "== package-test.sh: $* ($(date -u +%H:%M:%S))"; }
fail() {
  echo "package-test.sh: $*" >&2
  exit 1
}
apt=(apt-get -o DPkg::Lock::Timeout=900 -y -qq)
[[ $(id -u) -eq 0 ]] || apt=(sudo "${apt[@]}")
export DEBIAN_FRONTEND=noninteractive

bash "$root/scripts/setup.sh" lintian desktop-file-utils appstream shared-mime-info

step "build the package"
bash "$root/scripts/package.sh" >/dev/null
version="$(sed -n 's/^project(Norvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
deb="$root/dist/norvane_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || fail "no $deb"
[[ $(find "$root/dist" -name '*.deb' | wc -l) -eq 1 ]] || fail "more than one package in dist/"

work="$(mktemp -d)"
installed=
cleanup() {
  if [[ -n $installed ]]; then "${apt[@]}" purge norvane >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

step "lintian, desktop-file-validate, appstreamcli validate"
lintian --fail-on error "$deb" || fail "lintian reports errors"
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work/tree/usr/share/applications/org.norvane.Norvane.desktop"
appstreamcli validate --no-net "$work/tree/usr/share/metainfo/org.norvane.Norvane.metainfo.xml"
for f in usr/bin/norvane usr/bin/norvane-cli usr/share/mime/packages/norvane.xml \
  usr/share/icons/hicolor/scalable/apps/norvane.svg usr/share/icons/hicolor/16x16/apps/norvane.png \
  usr/share/icons/hicolor/256x256/apps/norvane.png usr/share/man/man1/norvane.1.gz \
  usr/share/man/man1/norvane-cli.1.gz usr/share/doc/norvane/copyright \
  usr/share/doc/norvane/changelog.gz; do
  [[ -f $work/tree/$f ]] || fail "the package lacks /$f"
done
# The man page carries what --help says.
zcat "$work/tree/usr/share/man/man1/norvane-cli.1.gz" | grep -q -- 'only\\-new' ||
  fail "norvane-cli(1) lacks --only-new"
# ...and its Russian count line as it is, not as question marks.
zcat "$work/tree/usr/share/man/man1/norvane-cli.1.gz" | grep -q 'Всего обработано' ||
  fail "norvane-cli(1) lacks the count line's text"

step "install"
"${apt[@]}" install "$deb" >/dev/null
installed=1
[[ $(command -v norvane-cli) == /usr/bin/norvane-cli ]] || fail "norvane-cli is not on the path"
grep -q '^application/x-adif$' /usr/share/mime/types || fail "the MIME database lacks application/x-adif"
grep -q ':application/x-adif:\*\.adif$' /usr/share/mime/globs2 || fail "*.adif is not matched by name"

step "the installed norvane-cli"
IFS=. read -r major minor release build <<<"$version"
line="$(norvane-cli --version)"
[[ $line == "Версия $major.$minor.${release:-0} (сборка ${build:-0}) от "* ]] ||
  fail "norvane-cli --version printed: $line"
printf '%s\r\n' 'log' '<EOH>' '<CALL:4>K1AB <MODE:2>CW <EOR>' '<CALL:4>K2AB <MODE:3>SSB <EOR>' \
  >"$work/log.adi"
out="$(cd "$work" && norvane-cli --cw=5 --ssb=10 --digi=5 log.adi)"
[[ $out == "Всего обработано 2 записей." ]] || fail "norvane-cli printed: $out"
grep -q '<TX_PWR:1>5 <EOR>' "$work/log.adi" && grep -q '<TX_PWR:2>10 <EOR>' "$work/log.adi" ||
  fail "the log was not stamped"
[[ -f $work/log.bak ]] || fail "no backup"

# Starts the installed window with the log, in the environment changed by
# the arguments (as env takes them), waits until it runs (it handles SIGTERM
# from then on), closes it with SIGTERM and checks that it ended well.
run_window() {
  env "$@" QT_QPA_PLATFORM=offscreen norvane "$work/log.adi" >"$work/window.log" 2>&1 &
  local pid=$! mask=
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    mask="$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)"
    [[ -n $mask ]] && (((16#$mask >> 14) & 1)) && break
    mask=
    sleep 0.1
  done
  if [[ -z $mask ]]; then
    kill -KILL "$pid" 2>/dev/null || true
    cat "$work/window.log" >&2
    fail "the window did not start"
  fi
  kill -TERM "$pid"
  local code=0
  wait "$pid" || code=$?
  [[ $code -eq 0 ]] || { cat "$work/window.log" >&2; fail "the window ended with $code"; }
}

step "the installed window: settings under XDG_CONFIG_HOME"
run_window XDG_CONFIG_HOME="$work/config"
ini="$work/config/norvane/norvane.ini"
[[ -f $ini ]] || fail "no settings file at $ini"
grep -q '^CW=5' "$ini" || fail "$ini lacks CW=5"
[[ ! -e /usr/bin/norvane.ini ]] || fail "settings written beside the program"

step "the installed window: settings under ~/.config"
mkdir "$work/home"
run_window -u XDG_CONFIG_HOME HOME="$work/home"
[[ -f $work/home/.config/norvane/norvane.ini ]] || fail "no settings file under ~/.config"

step "remove"
"${apt[@]}" purge norvane >/dev/null
installed=
[[ ! -e /usr/bin/norvane && ! -e /usr/bin/norvane-cli ]] || fail "the programs are still there"
! dpkg-query -W -f='${Status}' norvane 2>/dev/null | grep -q installed || fail "still installed"
! grep -q '^application/x-adif$' /usr/share/mime/types || fail "the MIME type is still there"
step "package passed"
