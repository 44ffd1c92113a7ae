#!/usr/bin/env bash
# Autoplayed duels between two netduel processes on 127.0.0.1 whose seats answer their choices of
# targets from seeds of their own (--choices random:<seed> on each peer), one duel after another:
# each line gives the duel's seed, whether both peers ended on the same final line, their
# resynchronisations and how many answers differed from the defaults; the last line sums them up.
#   tools/netduel/choices_soak.sh <netduel binary> <count> <first seed>
# The choice seeds derive from the duel's seed, so a first seed nobody used before gives duels
# nobody tuned for.
set -uo pipefail
netduel=${1:?netduel binary}
count=${2:-10}
first=${3:-1000}
work=$(mktemp -d /tmp/choices-soak-XXXXXX)
trap 'rm -rf "$work"' EXIT
same=0 resynced=0 failed=0
for ((i = 0; i < count; ++i)); do
  seed=$((first + i))
  dir="$work/$seed"
  mkdir -p "$dir"
  "$netduel" --storefront "$dir" --user a.conf --host --autoplay --seed "$seed" --deadline 150 \
    --choices "random:$((seed * 7 + 1))" >"$dir/a.log" 2>&1 &
  host=$!
  for ((w = 0; w < 200; ++w)); do grep -qs "^LOBBY " "$dir/a.log" && break; sleep 0.1; done
  "$netduel" --storefront "$dir" --user b.conf --join-first --autoplay --deadline 150 --search 30 \
    --choices "random:$((seed * 13 + 5))" >"$dir/b.log" 2>&1
  joiner=$?
  wait "$host"
  hostCode=$?
  fa=$(grep '^FINAL ' "$dir/a.log") fb=$(grep '^FINAL ' "$dir/b.log")
  ra=$(grep '^RESYNCS ' "$dir/a.log" | cut -d' ' -f2) rb=$(grep '^RESYNCS ' "$dir/b.log" | cut -d' ' -f2)
  na=$(grep -o 'ANSWERED otherwise=[0-9]*' "$dir/a.log" | cut -d= -f2) nb=$(grep -o 'ANSWERED otherwise=[0-9]*' "$dir/b.log" | cut -d= -f2)
  verdict=parted
  if [ "$joiner" -ne 0 ] || [ "$hostCode" -ne 0 ] || [ -z "$fa" ]; then
    verdict=failed
    failed=$((failed + 1))
  elif [ "$fa" = "$fb" ]; then
    verdict=same
    same=$((same + 1))
  fi
  [ "${ra:-0}" != 0 ] || [ "${rb:-0}" != 0 ] && resynced=$((resynced + 1))
  echo "seed $seed $verdict resyncs=${ra:-?},${rb:-?} answered=${na:-0},${nb:-0}"
done
echo "duels=$count same=$same resynced=$resynced failed=$failed"
