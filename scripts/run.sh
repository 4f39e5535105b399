#!/usr/bin/env bash
# Sets up, builds, and stamps the given ADIF logs with norvane-cli.
#   scripts/run.sh [norvane-cli options] LOG.adi...
# Without arguments it prints norvane-cli's help.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh" >&2
if (($# == 0)); then
  exec "$root/build/bin/norvane-cli" --help
fi
exec "$root/build/bin/norvane-cli" "$@"
