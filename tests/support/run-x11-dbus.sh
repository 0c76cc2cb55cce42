#!/usr/bin/env bash
# Runs one test on a private Xvfb display and a private D-Bus session bus, both of
# which end with it (the tray tests: the notification area's protocols run there).
# The bus starts no services on demand.
set -euo pipefail
export QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS
exec dbus-run-session --config-file="$(dirname "$0")/private-bus.conf" -- \
    xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp" "$@"
