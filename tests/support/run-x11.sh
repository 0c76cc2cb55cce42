#!/usr/bin/env bash
# Runs one test on a private Xvfb display that ends with it.
set -euo pipefail
export QT_QPA_PLATFORM=xcb
exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp" "$@"
