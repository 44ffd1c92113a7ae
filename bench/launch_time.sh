#!/usr/bin/env bash
# Times the launch of the game to its main menu, started as build/Brannoc and as tools/run.sh (which
# first runs tools/setup.sh on the built tree), interleaved, each under an X server of its own with a
# fresh home and a shader cache warmed by one start before the runs. A run's time is from the start
# of the command to the first line of the program's observe file (-observe) that names the main menu,
# or the profile's name screen that a first start (a fresh home) shows in its place.
#   bench/launch_time.sh [RUNS]     (default 5; needs Xvfb and a built tree)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cache"

# launch_once COMMAND...: prints the seconds to the main menu, or "timeout" after 30 s.
launch_once() {
  local display=$((300 + RANDOM % 600)) home
  home=$(mktemp -d -p "$work")
  Xvfb ":$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
  local server=$!
  for _ in $(seq 200); do [ -S "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
  local observe=$home/observe.jsonl start seconds=timeout
  start=$(date +%s.%N)
  HOME=$home XDG_CACHE_HOME=$work/cache DISPLAY=:$display setsid "$@" -observe "$observe" >"$home/log" 2>&1 &
  local game=$!
  for _ in $(seq 3000); do
    if [ -f "$observe" ] && grep -qE '"screen":"menus.frontend.(main_menu|profile_name)"' "$observe"; then
      seconds=$(echo "$(date +%s.%N) - $start" | bc)
      break
    fi
    sleep 0.01
  done
  kill -- -"$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  echo "$seconds"
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

launch_once ./build/Brannoc >/dev/null
: >"$work/game" ; : >"$work/run"
for run in $(seq "$runs"); do
  game=$(launch_once ./build/Brannoc)
  script=$(launch_once bash tools/run.sh)
  echo "run $run: build/Brannoc $game s, tools/run.sh $script s (load $(cut -d' ' -f1 /proc/loadavg))"
  echo "$game" >>"$work/game"; echo "$script" >>"$work/run"
done
echo "median: build/Brannoc $(median <"$work/game") s, tools/run.sh $(median <"$work/run") s"
