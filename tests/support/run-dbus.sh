#!/usr/bin/env bash
# Runs one test on a private D-Bus session bus of its own that ends with it; the
# user's own bus is never touched, and the bus starts no services on demand.
set -euo pipefail
unset DBUS_SESSION_BUS_ADDRESS
exec dbus-run-session --config-file="$(dirname "$0")/private-bus.conf" -- "$@"
