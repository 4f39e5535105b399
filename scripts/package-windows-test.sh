#!/usr/bin/env bash
# Tests the Windows packages under Wine: builds them (scripts/package-windows.sh),
# then, in a Wine prefix made afresh for this test (build-windows/wine-package,
# with a home folder of its own, so that Wine's desktop and menus stay off
# this machine's):
#  - installs an older version silently (/S, with /Desktop), then this one
#    over it: the files, the shortcuts, the registry keys and the
#    uninstaller are in place (reg query), in the older one's folder, with
#    the new version; a logger's default program for .adi stays;
#  - runs the installed norvane-cli.exe --version and on a log;
#  - starts the installed window and closes it (norvane-start-close.exe):
#    its settings go to %APPDATA%\Norvane\norvane.ini, none beside it;
#  - installs once more over it;
#  - uninstalls silently: no file, shortcut or key of the program stays,
#    and the user's settings and logs (one kept in the program's folder
#    too) survive;
#  - checks that the zip holds exactly its four files, and that its window,
#    unpacked, writes norvane.ini beside itself.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-windows"
step() { echo "== package-windows-test.sh: $* ($(date -u +%H:%M:%S))"; }
fail() {
  echo "package-windows-test.sh: $*" >&2
  exit 1
}

step "build the packages"
bash "$root/scripts/package-windows.sh" >/dev/null
version="$(sed -n 's/^project(Norvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
setup="$root/dist/windows/norvane-$version-setup.exe"
portable="$root/dist/windows/norvane-$version-portable.zip"
[[ -f $setup && -f $portable ]] || fail "no $setup or $portable"
[[ $(find "$root/dist/windows" -name 'norvane-*-setup.exe' -o -name 'norvane-*-portable.zip' | wc -l) -eq 2 ]] ||
  fail "more than one installer or zip in dist/windows/"
(cd "$root/dist/windows" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
[[ $(wc -l <"$root/dist/windows/SHA256SUMS") -eq 2 ]] || fail "SHA256SUMS does not list exactly the two files"
cmake --build "$build" --parallel 2 --target norvane-start-close >/dev/null
closer="$build/bin/norvane-start-close.exe"

# An older version of the installer, from the same files, to upgrade from.
older="$build/norvane-0.0.1.0-setup.exe"
makensis -V1 -DVERSION=0.0.1.0 -DSTAGE="$build/package-stage" -DICON="$root/resources/norvane.ico" \
  -DOUTFILE="$older" "$root/packaging/windows/norvane.nsi" >/dev/null

step "a Wine prefix of its own"
export WINEPREFIX="$build/wine-package"
export HOME="$build/wine-package-home"
export WINEDEBUG=-all
# No Mono or Gecko questions, and no menu entries on this machine for the
# shortcuts the installer makes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$HOME"
mkdir -p "$HOME"
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
# Wine's desktop started with the prefix, before it had a graphics driver,
# and cannot make windows: it starts again, with the null driver.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p || true  # stays up between the starts (2: already up)
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd.exe /c exit </dev/null >/dev/null 2>&1

# A Windows folder as Wine's drive_c holds it.
unix() { winepath -u "$1" 2>/dev/null; }
local_appdata="$(wine cmd /c echo %LOCALAPPDATA% | tr -d '\r')"
appdata="$(wine cmd /c echo %APPDATA% | tr -d '\r')"
desktop="$(unix "$(wine cmd /c echo %USERPROFILE% | tr -d '\r')\\Desktop")"
instdir="$local_appdata\\Programs\\Norvane"
inst="$(unix "$instdir")"
settings="$(unix "$appdata\\Norvane\\norvane.ini")"
startmenu="$(unix "$appdata\\Microsoft\\Windows\\Start Menu\\Programs")/Norvane.lnk"
[[ -n $inst && -n $settings && -n $desktop ]] || fail "Wine gave no user folders"

# The value of a registry value as reg query shows it ("" when the key or
# the value is missing; reg query's own exit code says which).
value() {
  if [[ $2 == '(Default)' ]]; then
    wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_[A-Z_]* *//p'
  else
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
  fi
}
has_key() { wine reg query "$1" >/dev/null 2>&1; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvane'
classes='HKCU\Software\Classes'

# The user's logger owns .adi: its default program must stay.
wine reg add "$classes\\.adi" /ve /d Logger.adi /f >/dev/null 2>&1

step "a silent install of an older version, then this one over it"
wine "$older" /S /Desktop || fail "the older installer failed"
[[ $(value "$uninstall_key" DisplayVersion) == 0.0.1.0 ]] || fail "the older version is not registered"
wine "$setup" /S || fail "the installer failed over the older version"

installed=(norvane.exe norvane-cli.exe README.txt LICENSE.txt norvane.installed uninstall.exe)
check_installed() {
  for f in "${installed[@]}"; do [[ -f $inst/$f ]] || fail "no $instdir\\$f"; done
  [[ $(find "$inst" -type f | wc -l) -eq ${#installed[@]} ]] ||
    fail "other files in $instdir: $(ls "$inst")"
  cmp -s "$inst/norvane.exe" "$build/package-stage/norvane.exe" || fail "norvane.exe is not this version's"
  [[ -f $startmenu ]] || fail "no Start-menu shortcut"
  [[ -f $desktop/Norvane.lnk ]] || fail "the desktop shortcut chosen before is gone"
  # Apps & features.
  [[ $(value "$uninstall_key" DisplayName) == Norvane ]] || fail "no DisplayName"
  [[ $(value "$uninstall_key" DisplayVersion) == "$version" ]] || fail "DisplayVersion is not $version"
  [[ $(value "$uninstall_key" Publisher) == "Norvane developers" ]] || fail "no Publisher"
  [[ $(value "$uninstall_key" DisplayIcon) == "$instdir\\norvane.exe,0" ]] || fail "no DisplayIcon"
  [[ $(value "$uninstall_key" InstallLocation) == "$instdir" ]] || fail "InstallLocation is not $instdir"
  [[ $(value "$uninstall_key" UninstallString) == "\"$instdir\\uninstall.exe\"" ]] || fail "no UninstallString"
  [[ $(value "$uninstall_key" QuietUninstallString) == "\"$instdir\\uninstall.exe\" /S" ]] ||
    fail "no QuietUninstallString"
  local size
  size="$(value "$uninstall_key" EstimatedSize)"
  [[ $size == 0x* ]] && (($(printf '%d' "$size") * 1024 >= $(stat -c %s "$inst/norvane.exe"))) ||
    fail "EstimatedSize $size is not the folder's size"
  # "Open with" for both extensions; the default stays the logger's.
  for ext in .adi .adif; do
    wine reg query "$classes\\$ext\\OpenWithProgids" /v Norvane.adif >/dev/null 2>&1 ||
      fail "$ext does not offer Norvane in Open with"
  done
  [[ $(value "$classes\\.adi" '(Default)') == Logger.adi ]] || fail "the default program of .adi changed"
  [[ $(value "$classes\\.adif" '(Default)') == '(value not set)' ]] || fail ".adif got a default program"
  [[ $(value "$classes\\Norvane.adif\\shell\\open\\command" '(Default)') == "\"$instdir\\norvane.exe\" \"%1\"" ]] ||
    fail "no open command for Norvane.adif"
  [[ $(value "$classes\\Applications\\norvane.exe\\shell\\open\\command" '(Default)') == \
    "\"$instdir\\norvane.exe\" \"%1\"" ]] || fail "no open command for norvane.exe"
}
check_installed
[[ $(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' | tr -d '\r' |
  grep -c 'Norvane$') -eq 1 ]] || fail "more than one Norvane in Apps & features"

step "the installed norvane-cli.exe"
IFS=. read -r major minor release build_number <<<"$version"
line="$(wine "$instdir\\norvane-cli.exe" --version | tr -d '\r')"
[[ $line == "Версия $major.$minor.${release:-0} (сборка ${build_number:-0}) от "* ]] ||
  fail "norvane-cli.exe --version printed: $line"
# A log of the user's, in the program's folder (it must survive the uninstall).
printf '%s\r\n' 'log' '<EOH>' '<CALL:4>K1AB <MODE:2>CW <EOR>' >"$inst/mylog.adi"
wine "$instdir\\norvane-cli.exe" --cw=5 --ssb=10 --digi=5 "$instdir\\mylog.adi" >/dev/null ||
  fail "norvane-cli.exe failed on a log"
grep -q '<TX_PWR:1>5 <EOR>' "$inst/mylog.adi" || fail "the log was not stamped"
installed+=(mylog.adi mylog.bak)

step "the installed window keeps its settings under %APPDATA%\\Norvane"
[[ ! -e $settings ]] || fail "settings before the first start"
wine "$closer" "$instdir\\norvane.exe" || fail "the installed window did not start and close"
[[ -f $settings ]] || fail "no settings file at $appdata\\Norvane\\norvane.ini"
grep -q '^CW=5' "$settings" || fail "the settings file lacks CW=5"
[[ ! -e $inst/norvane.ini ]] || fail "settings written beside the installed program"
# The user's own settings, which no install or uninstall may touch.
sed -i 's/^CW=5/CW=7/' "$settings"
cp "$settings" "$build/settings-before"

step "installing again over it"
wine "$setup" /S || fail "the installer failed over itself"
check_installed
inst_readme="$build/installed-README.txt"
cp "$inst/README.txt" "$inst_readme"
cmp -s "$settings" "$build/settings-before" || fail "the reinstall changed the settings"
wine "$closer" "$instdir\\norvane.exe" || fail "the reinstalled window did not start and close"
grep -q '^CW=7' "$settings" || fail "the reinstalled window did not load the settings"

step "a silent uninstall"
wine "$instdir\\uninstall.exe" /S || fail "the uninstaller failed"
# The uninstaller works from a copy of itself and returns at once.
for _ in $(seq 120); do
  [[ ! -e $inst/uninstall.exe ]] && ! has_key "$uninstall_key" && break
  sleep 0.5
done
left="$(cd "$inst" && find . -type f | sort | tr '\n' ' ')"
[[ $left == "./mylog.adi ./mylog.bak " ]] || fail "the uninstall left or took files in $instdir: $left"
[[ ! -e $startmenu && ! -e $desktop/Norvane.lnk ]] || fail "a shortcut stayed"
for key in "$uninstall_key" "$classes\\Norvane.adif" "$classes\\Applications\\norvane.exe" \
  "$classes\\.adi\\OpenWithProgids" "$classes\\.adif"; do
  ! has_key "$key" || fail "$key stayed"
done
[[ $(value "$classes\\.adi" '(Default)') == Logger.adi ]] || fail "the logger's .adi key went"
cmp -s "$settings" "$build/settings-before" || fail "the uninstall changed or removed the settings"

step "the portable zip"
listing="$(unzip -Z1 "$portable" | sort | tr '\n' ' ')"
[[ $listing == "LICENSE.txt README.txt norvane-cli.exe norvane.exe " ]] ||
  fail "the zip holds: $listing"
unpacked="$(unix 'C:\Portable Norvane')"
mkdir -p "$unpacked"
unzip -q "$portable" -d "$unpacked"
# The guide for Windows users, as Notepad reads it: UTF-8 with its mark, a
# CR LF after every line, no Markdown.
[[ $(head -c 23 "$unpacked/README.txt") == $'\xef\xbb\xbfNorvane for Windows\r' ]] ||
  fail "README.txt is not the guide for Windows users, with its UTF-8 mark"
[[ $(tr -d '\r' <"$unpacked/README.txt" | wc -l) -eq $(grep -c $'\r$' "$unpacked/README.txt") ]] ||
  fail "README.txt has a line without CR LF"
! grep -q -E '^#|```' "$unpacked/README.txt" || fail "README.txt holds Markdown"
cmp -s "$unpacked/README.txt" "$inst_readme" || fail "the zip's README.txt is not the installed one"
wine "$closer" 'C:\Portable Norvane\norvane.exe' || fail "the portable window did not start and close"
[[ -f $unpacked/norvane.ini ]] || fail "the portable window wrote no norvane.ini beside itself"
grep -q '^CW=5' "$unpacked/norvane.ini" || fail "the portable settings lack CW=5"
cmp -s "$settings" "$build/settings-before" || fail "the portable window touched the installed one's settings"
step "Windows packages passed"
