# Shared by tools/setup.sh and tools/test.sh (sourced, not run): each step's full output goes
# to a log in the build folder; the terminal sees one progress line that rewrites itself (or,
# when the output is not a terminal, one summary line a step), and a failing step's log in full.

# quiet_tty: true when standard output is a terminal that can rewrite a line.
quiet_tty() { [ -t 1 ] && [ "${TERM:-dumb}" != dumb ]; }

# quiet_duration <seconds>: "42s" or "3m07s".
quiet_duration() {
  if [ "$1" -ge 60 ]; then printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); else printf '%ds' "$1"; fi
}

# quiet_run <label> <log> <command...>: runs the command with its output in the log; on failure
# prints the whole log and returns the command's status.
quiet_run() {
  local label=$1 log=$2 status=0
  shift 2
  "$@" >"$log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    echo "$label: failed (exit $status); its output ($log):" >&2
    cat "$log" >&2
  fi
  return $status
}

# quiet_progress <label> <log>: reads a tool's output on standard input, writes all of it to the
# log and, at a terminal, shows each "[done/total] what" line of Ninja (or "n/m Test #k: name"
# of CTest) in place on one line, cut to the terminal's width.
quiet_progress() {
  local label=$1 log=$2 width=80
  if quiet_tty; then
    width=$(tput cols 2>/dev/null || echo 80)
    awk -v label="$label" -v width="$width" -v logfile="$log" '
      { print > logfile; fflush(logfile) }
      /^\[[0-9]+\/[0-9]+\] / || /^ *[0-9]+\/[0-9]+ Test +#/ {
        line = $0; sub(/^ +/, "", line); line = label ": " line
        printf "\r\033[K%s", substr(line, 1, width - 1); fflush()
      }
      END { printf "\r\033[K"; fflush() }'
  else
    cat >"$log"
  fi
}
