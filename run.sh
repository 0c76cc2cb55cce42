#!/usr/bin/env bash
# Installs what is missing, builds, then starts a local demo from the program folder
# build/bin: the server on a high port (so no root is needed) and one client whose
# login dialog points at it. With no user yet it asks for a first one on the
# terminal; without a terminal it takes ZWATTER_FIRST_USER and ZWATTER_FIRST_PASSWORD
# from the environment, or stops before starting anything. The server ends (and
# writes its log) with the client.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
cd build/bin

port=${ZWATTER_DEMO_PORT:-8181}

users=$(./ZWT9Server --list-users) # refuses, and so ends here, while a server runs on this folder
if [[ -z "$users" ]]; then
  if [[ -t 0 ]]; then
    echo
    echo "Im Programmordner build/bin ist noch kein Benutzer registriert."
    echo "Legen Sie den ersten an; er bekommt feste Administratorrechte."
    while true; do
      read -r -p "Benutzername: " name
      [[ -n "$name" ]] || continue
      ./ZWT9Server --add-user "$name" --admin && break
      echo "Bitte noch einmal."
    done
    echo "Melden Sie sich im Zwatter mit dem Benutzernamen \"$name\" und diesem Passwort an."
  elif [[ -n "${ZWATTER_FIRST_USER:-}" && -n "${ZWATTER_FIRST_PASSWORD:-}" ]]; then
    printf '%s\n' "$ZWATTER_FIRST_PASSWORD" | ./ZWT9Server --add-user "$ZWATTER_FIRST_USER" --admin
  else
    echo "Im Programmordner build/bin ist noch kein Benutzer registriert, und es gibt kein Terminal," >&2
    echo "um nach einem zu fragen. Legen Sie den ersten an (das Passwort kommt von der Standardeingabe)" >&2
    echo "und starten Sie dann ./run.sh noch einmal:" >&2
    echo "  echo PASSWORT | build/bin/ZWT9Server --add-user NAME --admin" >&2
    echo "oder geben Sie ihn ./run.sh mit:" >&2
    echo "  ZWATTER_FIRST_USER=NAME ZWATTER_FIRST_PASSWORD=PASSWORT ./run.sh" >&2
    exit 1
  fi
else
  echo "Registrierte Benutzer (Name, Administrator):"
  echo "$users"
fi
echo "Server auf Port $port; der Anmeldedialog zeigt auf localhost:$port."

./ZWT9Server --port "$port" &
server=$!
trap 'kill -TERM "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
# The port travels in the server field, as a user would type it.
ZWATTER_SERVER=localhost:$port ./Zwatter
