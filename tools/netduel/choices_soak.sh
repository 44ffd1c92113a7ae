#!/usr/bin/env bash
# Autoplayed duels between two netduel processes on 127.0.0.1 whose seats answer their choices of
# targets from seeds of their own (--choices random:<seed> on each peer), one duel after another:
# each line gives the duel's seed, whether both peers ended on the same final line, their
# resynchronisations and how many answers differed from the defaults; the last line sums them up.
#   tools/netduel/choices_soak.sh <netduel binary> <count> <first seed> [<netpeer binary>]
# Given the transport tests' netpeer, every duel goes through its impairment relay (10 % loss each
# way, 50 ms plus up to 200 ms of delay, 1 % duplicates, 5 % reordered; the relay's seed is the
# duel's), the deadline 240 s instead of 150 s.
# The choice seeds derive from the duel's seed, so a first seed nobody used before gives duels
# nobody tuned for.
set -uo pipefail
netduel=${1:?netduel binary}
count=${2:-10}
first=${3:-1000}
netpeer=${4:-}
deadline=150
[ -n "$netpeer" ] && deadline=240
work=$(mktemp -d /tmp/choices-soak-XXXXXX)
trap 'rm -rf "$work"' EXIT
same=0 resynced=0 failed=0
for ((i = 0; i < count; ++i)); do
  seed=$((first + i))
  dir="$work/$seed"
  mkdir -p "$dir"
  hostEnv=() joinerEnv=() relay=
  if [ -n "$netpeer" ]; then
    mkfifo "$dir/relay.in"
    NETPEER_DEADLINE_MS=$(((deadline + 60) * 1000)) "$netpeer" relay --loss 0.1 --delay 50 --jitter 200 --dup 0.01 \
      --reorder 0.05 --seed "$seed" <"$dir/relay.in" >"$dir/relay.log" 2>&1 &
    relay=$!
    exec {toRelay}>"$dir/relay.in"
    for ((w = 0; w < 100; ++w)); do grep -qs "^RELAY " "$dir/relay.log" && break; sleep 0.1; done
    read -r _ near far < <(grep "^RELAY " "$dir/relay.log")
    hostEnv=("BRANNOC_STOREFRONT_RELAY_PORT=$near") joinerEnv=("BRANNOC_STOREFRONT_RELAY_PORT=$far")
  fi
  env "${hostEnv[@]}" "$netduel" --storefront "$dir" --user a.conf --host --autoplay --seed "$seed" --deadline "$deadline" \
    --choices "random:$((seed * 7 + 1))" >"$dir/a.log" 2>&1 &
  host=$!
  for ((w = 0; w < 200; ++w)); do grep -qs "^LOBBY " "$dir/a.log" && break; sleep 0.1; done
  if [ -n "$relay" ]; then
    for ((w = 0; w < 200; ++w)); do grep -qs "^PORT " "$dir/a.log" && break; sleep 0.1; done
    grep "^PORT " "$dir/a.log" | cut -d' ' -f2 >&"$toRelay"
  fi
  env "${joinerEnv[@]}" "$netduel" --storefront "$dir" --user b.conf --join-first --autoplay --deadline "$deadline" --search 30 \
    --choices "random:$((seed * 13 + 5))" >"$dir/b.log" 2>&1
  joiner=$?
  wait "$host"
  hostCode=$?
  dropped=
  if [ -n "$relay" ]; then
    exec {toRelay}>&-
    wait "$relay"
    dropped=" relay_dropped=$(grep "^RELAYED " "$dir/relay.log" | cut -d' ' -f3)"
  fi
  fa=$(grep '^FINAL ' "$dir/a.log") fb=$(grep '^FINAL ' "$dir/b.log")
  ra=$(grep '^RESYNCS ' "$dir/a.log" | cut -d' ' -f2) rb=$(grep '^RESYNCS ' "$dir/b.log" | cut -d' ' -f2)
  na=$(grep -o 'ANSWERED otherwise=[0-9]*' "$dir/a.log" | cut -d= -f2) nb=$(grep -o 'ANSWERED otherwise=[0-9]*' "$dir/b.log" | cut -d= -f2)
  verdict=parted
  if [ "$joiner" -ne 0 ] || [ "$hostCode" -ne 0 ] || [ -z "$fa" ]; then
    verdict=failed
    failed=$((failed + 1))
    # A failed duel's logs stay for a look.
    cp -r "$dir" "/tmp/choices-soak-failed-$seed"
  elif [ "$fa" = "$fb" ]; then
    verdict=same
    same=$((same + 1))
  fi
  [ "${ra:-0}" != 0 ] || [ "${rb:-0}" != 0 ] && resynced=$((resynced + 1))
  echo "seed $seed $verdict resyncs=${ra:-?},${rb:-?} answered=${na:-0},${nb:-0}$dropped"
done
echo "duels=$count same=$same resynced=$resynced failed=$failed"
