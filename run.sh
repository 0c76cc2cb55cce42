#!/usr/bin/env bash
# Installs what is missing, builds, then starts the server and one client from the
# program folder build/bin. The server ends (and writes its log) with the client.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
cd build/bin
./ZWT9Server &
server=$!
trap 'kill -TERM "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
./Zwatter
