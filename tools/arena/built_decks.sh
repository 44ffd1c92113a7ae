#!/bin/bash
# Built decks against our shipped decks: for each sealed pool seed given, the deck "Build for me"
# makes of that pool plays each shipped deck twice (once on each seat) through the arena, both
# seats with the same policy. Prints each pairing's result and the built decks' total.
#
#   tools/arena/built_decks.sh [--arena <path>] [--policy <p>] [--game-seed <n>] <pool seed>...
#
# At most two arena runs at once, two processes each.
set -euo pipefail
arena=build/tools/arena/arena
policy=search:1
gameSeed=1
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
    --arena) arena=$2; shift 2 ;;
    --policy) policy=$2; shift 2 ;;
    --game-seed) gameSeed=$2; shift 2 ;;
    *) echo "usage: $0 [--arena <path>] [--policy <p>] [--game-seed <n>] <pool seed>..." >&2; exit 2 ;;
    esac
done
[[ $# -gt 0 ]] || { echo "usage: $0 [--arena <path>] [--policy <p>] [--game-seed <n>] <pool seed>..." >&2; exit 2; }
shipped=(BRANNOC_SUNWARD BRANNOC_DUSKTIDE BRANNOC_EMBERGROVE)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() {
    local pool=$1 deck=$2 seed=$3
    "$arena" --decks "SEALED:$pool,$deck" --games 2 -j 2 --seed "$seed" --policies "$policy,$policy" --quiet \
        >"$out/$pool.$deck.txt" 2>&1 || { echo "arena failed for pool $pool against $deck" >&2; cat "$out/$pool.$deck.txt" >&2; return 1; }
}
n=0
for pool in "$@"; do
    for deck in "${shipped[@]}"; do
        run "$pool" "$deck" $((gameSeed + 2 * n)) &
        n=$((n + 1))
        if (( n % 2 == 0 )); then wait; fi
    done
done
wait
won=0
played=0
for pool in "$@"; do
    for deck in "${shipped[@]}"; do
        line=$(grep "^    deck BUILT_SEALED_$pool:" "$out/$pool.$deck.txt")
        result=$(sed -E 's/.*: ([0-9]+)\/([0-9]+) .*/\1 \2/' <<<"$line")
        read -r w g <<<"$result"
        echo "pool $pool against $deck: $w of $g"
        won=$((won + w))
        played=$((played + g))
    done
done
echo "built decks won $won of $played games ($(awk -v w="$won" -v g="$played" 'BEGIN { printf "%.1f", 100 * w / g }') %), policy $policy, game seeds from $gameSeed"
