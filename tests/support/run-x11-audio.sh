#!/usr/bin/env bash
# Runs one test on a private Xvfb display with a private PulseAudio rig, both ending
# with it: the voice window tests need real windows and real audio devices.
set -euo pipefail
here=$(dirname "$0")
exec bash "$here/run-audio.sh" bash "$here/run-x11.sh" "$@"
