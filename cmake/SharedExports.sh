#!/bin/sh
# Fails when two of our shared libraries export the same strong symbol. A static link took one
# definition from whichever archive object a program reached first, or refused the pair; shared
# libraries load side by side and the first one loaded answers every caller, silently.
#   SharedExports.sh <nm> <library>...
# Weak and vague definitions (inline functions, templates, type information) are merged by
# design and stay out, as do the symbols the linker itself gives every library.
set -eu
nm=$1
shift
for lib in "$@"; do
  "$nm" -D --defined-only "$lib" | awk -v lib="$(basename "$lib")" '
    $2 ~ /^[TDBRG]$/ && $3 !~ /^(_init|_fini|_edata|_end|__bss_start)$/ { print $3, lib }'
done | sort > "${TMPDIR:-/tmp}/brannoc-exports.$$"
status=0
dups=$(cut -d' ' -f1 "${TMPDIR:-/tmp}/brannoc-exports.$$" | uniq -d)
if [ -n "$dups" ]; then
  echo "$dups" | while read -r sym; do
    libs=$(grep "^$sym " "${TMPDIR:-/tmp}/brannoc-exports.$$" | cut -d' ' -f2 | tr '\n' ' ')
    echo "exported twice: $sym ($libs)"
  done
  status=1
else
  echo "$# libraries, $(wc -l < "${TMPDIR:-/tmp}/brannoc-exports.$$") exported definitions, none twice"
fi
rm -f "${TMPDIR:-/tmp}/brannoc-exports.$$"
exit $status
