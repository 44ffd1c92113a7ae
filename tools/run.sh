#!/usr/bin/env bash
# Sets up, builds and starts Brannoc: the game in its window when there is a display to open one
# on, otherwise (or with --headless) a headless duel of the shipped decks between two computer
# players, printed turn by turn.
#   tools/run.sh [--headless] [arguments for the game, or for tools/duelrun when headless]
set -euo pipefail
cd "$(dirname "$0")/.."

headless=0
if [ "${1:-}" = "--headless" ]; then
  headless=1
  shift
fi

# A display a window can be opened on: an X server's socket for a local DISPLAY (":0",
# ":1.0"), any other DISPLAY (a remote or forwarded one) as it is, or a Wayland compositor's
# socket.
has_display() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    local socket=$WAYLAND_DISPLAY
    case "$socket" in /*) ;; *) socket=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket ;; esac
    [ -S "$socket" ] && return 0
  fi
  if [ -n "${DISPLAY:-}" ]; then
    case "$DISPLAY" in
      :*)
        local number=${DISPLAY#:}
        number=${number%%.*}
        [ -S "/tmp/.X11-unix/X$number" ] && return 0
        ;;
      *) return 0 ;;
    esac
  fi
  return 1
}

bash tools/setup.sh
if [ $headless -eq 0 ]; then
  if has_display; then
    exec ./build/Brannoc "$@"
  fi
  echo "run: no display to open a window on (DISPLAY and WAYLAND_DISPLAY name none); playing a headless duel between two computer players instead (--headless to ask for it)"
fi
exec ./build/tools/duelrun/duelrun "$@"
