#!/usr/bin/env bash
# Sets up, builds, and starts the Norvane window, with the log file if one
# is given.
#   scripts/run.sh [LOG.adi]
# The command-line program stays available as build/bin/norvane-cli.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh" >&2
exec "$root/build/bin/norvane" "$@"
