#!/usr/bin/env bash
# Source checks that need no build: the layout of every C++ file against .clang-format, and
# the includes against the folders' one-way order (tools/check_includes.py, after its self-test),
# the README's controls table against the controls file (tools/controls_table.py), and no text
# file left with a merge's conflict lines.
#   tools/check.sh            check, print the offending files and fail
#   tools/check.sh --fix      reformat the files in place
set -euo pipefail
cd "$(dirname "$0")/.."
# Tracked files and new ones not yet added (ignored ones, such as build folders, stay out).
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
status=0
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/brannoc-format.$$; then
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' /tmp/brannoc-format.$$ | cut -d: -f1 | sort -u | sed 's/^/check: not formatted: /' >&2
  echo "check: run 'bash tools/check.sh --fix'" >&2
  status=1
else
  echo "check: formatting holds (${#files[@]} files)"
fi
rm -f /tmp/brannoc-format.$$
python3 tools/check_includes.py --self-test || status=1
python3 tools/check_includes.py || status=1
if python3 tools/controls_table.py --check; then
  echo "check: the README's controls table is the controls file's"
else
  status=1
fi
# A merge's conflict lines left in a text file (a script, a data file, a source): binary files are
# skipped (-I).
if conflicted=$(git grep -I -l -E '^(<<<<<<<|>>>>>>>)( |$)' -- . 2>/dev/null) && [ -n "$conflicted" ]; then
  echo "$conflicted" | sed 's/^/check: conflict lines left in: /' >&2
  status=1
else
  echo "check: no conflict lines left in the tracked files"
fi
exit $status
