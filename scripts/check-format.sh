#!/usr/bin/env bash
# Checks that every C++ file of ours is formatted as .clang-format says (CI runs it
# as the ctest check_format). Changes nothing; prints each deviation and fails.
# Without clang-format it says so and exits 77, which ctest counts as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

clangFormat=${CLANG_FORMAT:-clang-format}
if ! command -v "$clangFormat" >/dev/null 2>&1; then
  echo "check-format: $clangFormat is not installed (scripts/install-deps.sh installs it); skipped"
  exit 77
fi

# Our sources only: the files git knows, so no build folder, when there is a git;
# else every .cpp/.h outside the build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
if ((${#files[@]} == 0)); then
  echo "check-format: no C++ files found" >&2
  exit 1
fi

if "$clangFormat" --dry-run -Werror "${files[@]}"; then
  echo "check-format: ${#files[@]} files formatted as .clang-format says"
else
  echo "check-format: files above differ from .clang-format; run: $clangFormat -i <file>" >&2
  exit 1
fi
