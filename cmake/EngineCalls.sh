#!/bin/sh
# Fails when one of the engine's shared libraries calls into a library above it (the menus, the
# rules, the computer opponent, the game): the engine is the bottom of the one-way order, so
# every symbol it leaves undefined must come from the engine itself, the platform layers or the
# system. The include check sees what a file names; this sees what the linked code calls.
#   EngineCalls.sh <nm> <library>...
set -eu
nm=$1
shift
above="${TMPDIR:-/tmp}/brannoc-above.$$"
: > "$above"
for lib in "$@"; do
  case "$(basename "$lib")" in
    libengine_*|libplatform_*|libbrannoc_lua*) ;;
    *) "$nm" -D --defined-only "$lib" | awk -v lib="$(basename "$lib")" '$2 ~ /^[TDBRG]$/ { print $3, lib }' >> "$above" ;;
  esac
done
sort -o "$above" "$above"
status=0
engines=0
for lib in "$@"; do
  case "$(basename "$lib")" in
    libengine_*) ;;
    *) continue ;;
  esac
  engines=$((engines + 1))
  "$nm" -D --undefined-only "$lib" | awk '{ print $NF }' | sort -u | join - "$above" | while read -r sym from; do
    echo "$(basename "$lib") calls $sym of $from"
    echo x >> "$above.fail"
  done
done
if [ -e "$above.fail" ]; then
  status=1
  rm -f "$above.fail"
else
  echo "$engines engine libraries call nothing of the menus, the rules, the opponent or the game"
fi
rm -f "$above"
exit $status
