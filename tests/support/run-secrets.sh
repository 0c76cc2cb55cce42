#!/usr/bin/env bash
# Runs one test against a real secret service: a private D-Bus session with its own
# gnome-keyring, unlocked, in a temporary home that ends with the test. The user's
# own keyring and bus are never touched.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
chmod 700 "$home"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
       XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
# The keyring daemon is unlocked with a throw-away password and leaves with the bus.
exec dbus-run-session -- bash -c '
    printf "zwtest" | gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null
    exec "$@"
' run-secrets "$@"
