#!/usr/bin/env bash
# Starts one Windows program under Wine, for ctest and for test discovery.
#
# When Wine loses its own server while the program runs ("wine client
# error"), the outcome says nothing about the program: it is started once
# more, saying so. Any other failure is the program's own and stands.
set -uo pipefail
wine="$(command -v wine || command -v wine64)" || { echo "wine-run.sh: no wine" >&2; exit 127; }
err="$(mktemp)"
trap 'rm -f "$err"' EXIT

run() {
  "$wine" "$@" 2>"$err"
  local rc=$?
  cat "$err" >&2
  return $rc
}

run "$@"
rc=$?
if ((rc != 0)) && grep -q 'wine client error' "$err"; then
  echo "wine-run.sh: Wine lost its server while running $1 (exit $rc); starting it once more" >&2
  wineserver -p 2>/dev/null || true
  run "$@"
  rc=$?
fi
exit $rc
