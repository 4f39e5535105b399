#!/usr/bin/env bash
# Tests the Windows packages under Wine: builds them (scripts/package-windows.sh),
# then, in a Wine prefix made afresh for this test (build-windows/wine-package,
# with a home folder of its own, so that Wine's desktop and menus stay off
# this machine's):
#  - reads the installer's pages (norvane-installer-pages.exe) with Windows'
#    display language Russian, then English: the welcome page, the licence
#    (the GPL) and the parts, in that language, the PATH entry ticked and
#    the desktop shortcut not; cancelled, it installs nothing;
#  - installs an older version silently (/S, with /Desktop), then this one
#    over it: the files, the shortcuts, the registry keys and the
#    uninstaller are in place (reg query), in the older one's folder, with
#    the new version; a logger's default program for .adi stays; the
#    folder is on the user's PATH once, after the entries the user had, and
#    norvane-cli runs by name in a new console; both programs have their
#    App Paths; the upgrade's pages show its folder, fixed, and Install;
#  - runs the installed norvane-cli.exe --version and on a log;
#  - starts the installed window and closes it (norvane-start-close.exe):
#    its settings go to %APPDATA%\Norvane\norvane.ini, none beside it;
#  - installs once more over it;
#  - reads the uninstaller's pages: removing the settings is offered, not
#    ticked;
#  - uninstalls silently: no file, shortcut or key of the program stays,
#    the user's PATH is as it was, no copy of the uninstaller stays in
#    %TEMP%, and the user's settings and logs (one kept in the program's
#    folder too) survive;
#  - checks that the zip holds exactly its four files, with the guide for
#    Windows users, and that its window, unpacked, writes norvane.ini beside
#    itself;
#  - installs into a new folder of its own (/D=, whose parent is new too)
#    with /NoPath: the PATH stays as it was; uninstalls with
#    /RemoveSettings: the folder and its parent go, and so do the settings;
#  - installs for all users (/AllUsers): Program Files, the keys in HKLM,
#    the folder on the system's PATH; uninstalls it, leaving that PATH as
#    it was.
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
cmake --build "$build" --parallel 2 --target norvane-start-close norvane-installer-pages >/dev/null
closer="$build/bin/norvane-start-close.exe"
pages="$build/bin/norvane-installer-pages.exe"
# Wine takes Windows' display language from the locale: a Russian one, made
# here for these runs (nothing is installed).
bash "$root/scripts/setup.sh" locales
locales="$build/locales"
if [[ ! -d $locales/ru_RU.UTF-8 ]]; then
  mkdir -p "$locales"
  localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8"
fi
in_russian() { env LOCPATH="$locales" LC_ALL=ru_RU.UTF-8 LANGUAGE= "$@"; }

# An older version of the installer, from the same files, to upgrade from.
older="$build/norvane-0.0.1.0-setup.exe"
makensis -V1 -INPUTCHARSET UTF8 -DVERSION=0.0.1.0 -DSTAGE="$build/package-stage" -DICON="$root/resources/norvane.ico" \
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

temp="$(unix "$(wine cmd /c echo %TEMP% | tr -d '\r')")"
[[ -d $temp ]] || fail "Wine gave no %TEMP%"
# What the uninstaller must leave in %TEMP%: what was there before it.
temp_is() {
  for _ in $(seq 60); do
    [[ "$(ls -A "$temp")" == "$1" ]] && return 0
    sleep 0.5
  done
  fail "the uninstaller left in %TEMP%: $(ls -A "$temp" | tr '\n' ' ')"
}
app_paths='HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths'
# The user's own PATH, which an install adds to and an uninstall restores.
user_path='C:\Tools\Logger;%USERPROFILE%\bin'
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$user_path" /f >/dev/null 2>&1
path_type() { wine reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' | awk '$1 == "Path" { print $2 }'; }

step "the installer's pages in the system's language"
setup_windows="$(winepath -w "$setup")"
in_russian wine "$pages" 4 "$setup_windows" >"$build/pages-ru.txt" || fail "the installer's pages (ru) failed"
wine "$pages" 4 "$setup_windows" >"$build/pages-en.txt" || fail "the installer's pages (en) failed"
shows() {
  grep -qF -- "$2" "$build/pages-$1.txt" || {
    cat "$build/pages-$1.txt" >&2
    fail "the pages read ($1) do not show: $2"
  }
}
# In Russian: the title, the welcome page, the licence and the parts.
for text in '== page 1: Установка Norvane' '1201 Static: Вас приветствует мастер установки Norvane' \
  'которая добавляет мощность передатчика (TX_PWR)' '1 Button: &Далее >' \
  '1037 Static: Лицензионное соглашение' 'GNU GENERAL PUBLIC LICENSE /' '1 Button: Принима&ю' \
  '1037 Static: Для кого установить Norvane' '&Только для меня (права администратора не нужны)' \
  '  2 norvane-cli в PATH (запуск по имени в консоли)' '  1 Ярлык на рабочем столе' \
  '  2 "Открыть с помощью Norvane" для .adi и .adif'; do
  shows ru "$text"
done
# In English, for every other language (Wine's C locale here).
for text in '== page 1: Norvane Setup' '1201 Static: Welcome to Norvane Setup' \
  'which adds the transmitter power (TX_PWR)' '1037 Static: License Agreement' \
  'GNU GENERAL PUBLIC LICENSE /' '1 Button: I &Agree' '1037 Static: Choose who uses Norvane' \
  '  2 norvane-cli on the PATH (runs by name in a console)' '  1 Desktop shortcut'; do
  shows en "$text"
done
! grep -q -E 'Установ|Далее' "$build/pages-en.txt" || fail "Russian texts in the English installer"
! has_key "$uninstall_key" && [[ ! -e $inst ]] || fail "the cancelled installer installed something"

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
  # Both programs start by name; norvane-cli also in a console, from the
  # user's PATH, after the entries the user had.
  for exe in norvane.exe norvane-cli.exe; do
    [[ $(value "$app_paths\\$exe" '(Default)') == "$instdir\\$exe" ]] || fail "no App Paths for $exe"
    [[ $(value "$app_paths\\$exe" Path) == "$instdir" ]] || fail "no folder in the App Paths of $exe"
  done
  [[ $(value 'HKCU\Environment' Path) == "$user_path;$instdir" ]] ||
    fail "the user's PATH is not theirs with the folder once: $(value 'HKCU\Environment' Path)"
  [[ $(path_type) == REG_EXPAND_SZ ]] || fail "the user's PATH lost its type"
  [[ $(wine cmd /c norvane-cli --version </dev/null | tr -d '\r') == "Версия "* ]] ||
    fail "norvane-cli does not run by name in a new console"
}
check_installed

step "the upgrade's pages: its folder, fixed, and Install"
in_russian wine "$pages" 5 "$setup_windows" >"$build/pages-ru.txt" || fail "the upgrade's pages failed"
for text in '1037 Static: Обновление Norvane' "1019 Edit read-only: $instdir" '1001 Button disabled: ' \
  '1 Button: &Установить'; do
  shows ru "$text"
done
sed -n '/== page 5/,$p' "$build/pages-ru.txt" | grep -qF '1 Button: &Установить' ||
  fail "the upgrade's folder page is not the one before Install"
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
# The log, its backup and the note an undo of that run reads.
installed+=(mylog.adi mylog.bak mylog.bak.undo)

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

step "the uninstaller's pages: the settings offered, not ticked"
in_russian wine "$pages" 2 "$instdir\\uninstall.exe" "_?=$instdir" >"$build/pages-ru.txt" ||
  fail "the uninstaller's pages failed"
for text in '== page 1: Удаление Norvane' '  1 Мои настройки (%APPDATA%\Norvane)'; do
  shows ru "$text"
done
wine "$pages" 2 "$instdir\\uninstall.exe" "_?=$instdir" >"$build/pages-en.txt" ||
  fail "the uninstaller's pages failed"
shows en '  1 My settings (%APPDATA%\Norvane)'
check_installed

step "a silent uninstall"
temp_before="$(ls -A "$temp")"
wine "$instdir\\uninstall.exe" /S || fail "the uninstaller failed"
# The uninstaller works from a copy of itself and returns at once.
for _ in $(seq 120); do
  [[ ! -e $inst/uninstall.exe ]] && ! has_key "$uninstall_key" && break
  sleep 0.5
done
left="$(cd "$inst" && find . -type f | sort | tr '\n' ' ')"
[[ $left == "./mylog.adi ./mylog.bak ./mylog.bak.undo " ]] || fail "the uninstall left or took files in $instdir: $left"
[[ ! -e $startmenu && ! -e $desktop/Norvane.lnk ]] || fail "a shortcut stayed"
for key in "$uninstall_key" "$classes\\Norvane.adif" "$classes\\Applications\\norvane.exe" \
  "$classes\\.adi\\OpenWithProgids" "$classes\\.adif"; do
  ! has_key "$key" || fail "$key stayed"
done
[[ $(value "$classes\\.adi" '(Default)') == Logger.adi ]] || fail "the logger's .adi key went"
cmp -s "$settings" "$build/settings-before" || fail "the uninstall changed or removed the settings"
for exe in norvane.exe norvane-cli.exe; do
  ! has_key "$app_paths\\$exe" || fail "the App Paths of $exe stayed"
done
[[ $(value 'HKCU\Environment' Path) == "$user_path" && $(path_type) == REG_EXPAND_SZ ]] ||
  fail "the user's PATH is not as it was: $(value 'HKCU\Environment' Path)"
temp_is "$temp_before"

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
step "a folder of its own (/D=) without the PATH entry, uninstalled with the settings"
own='C:\RadioTools\Norvane'
[[ ! -e $(unix 'C:\RadioTools') ]] || fail "C:\RadioTools is there already"
wine "$setup" /S /NoPath "/D=$own" || fail "the installer failed with /NoPath /D="
[[ -f $(unix "$own")/norvane-cli.exe ]] || fail "nothing in $own"
[[ $(value "$uninstall_key" InstallLocation) == "$own" ]] || fail "InstallLocation is not $own"
[[ $(value 'HKCU\Environment' Path) == "$user_path" ]] || fail "/NoPath changed the PATH"
[[ $(value "$app_paths\\norvane-cli.exe" Path) == "$own" ]] || fail "no App Paths in $own"
temp_before="$(ls -A "$temp")"
wine "$own\\uninstall.exe" /S /RemoveSettings || fail "the uninstaller failed with /RemoveSettings"
for _ in $(seq 120); do
  [[ ! -e $(unix 'C:\RadioTools') ]] && ! has_key "$uninstall_key" && break
  sleep 0.5
done
[[ ! -e $(unix 'C:\RadioTools') ]] || fail "the uninstall left $(find "$(unix 'C:\RadioTools')")"
[[ ! -e $(dirname "$settings") ]] || fail "/RemoveSettings left $(ls -A "$(dirname "$settings")")"
[[ $(value 'HKCU\Environment' Path) == "$user_path" ]] || fail "the uninstall changed the PATH"
temp_is "$temp_before"

step "for all users (/AllUsers): Program Files, HKLM, the system's PATH"
# Wine's user has administrator rights, as an administrator's deployment does.
system_env='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
system_path="$(value "$system_env" Path)"
[[ -n $system_path ]] || fail "Wine has no system PATH"
all_dir="$(wine cmd /c echo %ProgramFiles% | tr -d '\r')\Norvane"
all_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvane'
all_paths='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths'
wine "$setup" /S /AllUsers || fail "the installer failed with /AllUsers"
[[ -f $(unix "$all_dir")/norvane-cli.exe ]] || fail "nothing in $all_dir"
[[ $(value "$all_key" UninstallString) == "\"$all_dir\\uninstall.exe\" /AllUsers" ]] ||
  fail "no uninstall entry for all users"
! has_key "$uninstall_key" || fail "an all-users install made a per-user entry"
for exe in norvane.exe norvane-cli.exe; do
  [[ $(value "$all_paths\\$exe" '(Default)') == "$all_dir\\$exe" ]] || fail "no App Paths for $exe in HKLM"
done
[[ $(value "$system_env" Path) == "$system_path;$all_dir" ]] ||
  fail "the system's PATH is not as it was with the folder once: $(value "$system_env" Path)"
[[ $(value 'HKCU\Environment' Path) == "$user_path" ]] || fail "an all-users install changed the user's PATH"
[[ $(wine cmd /c norvane-cli --version </dev/null | tr -d '\r') == "Версия "* ]] ||
  fail "norvane-cli does not run by name in a new console after an all-users install"
temp_before="$(ls -A "$temp")"
wine "$all_dir\\uninstall.exe" /S /AllUsers || fail "the uninstaller failed with /AllUsers"
for _ in $(seq 120); do
  [[ ! -e $(unix "$all_dir") ]] && ! has_key "$all_key" && break
  sleep 0.5
done
[[ ! -e $(unix "$all_dir") ]] || fail "the uninstall left $all_dir"
for key in "$all_key" "$all_paths\\norvane.exe" "$all_paths\\norvane-cli.exe"; do
  ! has_key "$key" || fail "$key stayed"
done
[[ $(value "$system_env" Path) == "$system_path" ]] || fail "the system's PATH is not as it was"
temp_is "$temp_before"
step "Windows packages passed"
