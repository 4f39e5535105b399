# Sourced by the screenshot scripts: a virtual display (Xvfb) and a Wine
# prefix of their own on it (build-windows/wine-display), as a Windows
# desktop at the given DPI, with the fonts the window is designed with and
# no window manager. Sets WINEPREFIX, DISPLAY and $work (a scratch folder
# removed on exit, with the display and Wine's server).
#   wine_display_start BUILD_DIR DPI
wine_display_start() {
  local build="$1" dpi="$2"
  work="$(mktemp -d)"
  xvfb_pid=
  export WINEPREFIX="$build/wine-display"
  export WINEDEBUG=-all
  # No Mono or Gecko questions, and no menu entries made on this machine.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  trap wine_display_stop EXIT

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
}

wine_display_stop() {
  timeout 20 wineserver -k 2>/dev/null || true
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
