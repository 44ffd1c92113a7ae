#!/usr/bin/env bash
# Source checks that need no build: the layout of every C++ file against .clang-format.
#   tools/check.sh            check, print the offending files and fail
#   tools/check.sh --fix      reformat the files in place
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/brannoc-format.$$; then
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' /tmp/brannoc-format.$$ | cut -d: -f1 | sort -u | sed 's/^/check: not formatted: /' >&2
  rm -f /tmp/brannoc-format.$$
  echo "check: run 'bash tools/check.sh --fix'" >&2
  exit 1
fi
rm -f /tmp/brannoc-format.$$
echo "check: formatting holds (${#files[@]} files)"
