#!/usr/bin/env bash
# Runs one test (and the service wrapper before it) with a home and XDG folders of
# its own, removed when it ends: no test writes into the real home (file-dialog
# history, D-Bus session files, settings, caches).
set -euo pipefail
home=$(mktemp -d "${TMPDIR:-/tmp}/zwtest-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
chmod 700 "$home"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
       XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
"$@"
