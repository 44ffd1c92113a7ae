#!/usr/bin/env bash
# Installs the Debian packages that Brannoc's build and tests need (only those missing,
# upgrading nothing already installed), then configures and builds. Run as root on Debian 12.
#   tools/setup.sh [--sanitize] [--build-dir DIR] [--packages-only]
# Each step's full output goes to a log in the build folder (setup.log, configure.log,
# build.log); the terminal sees one line a step, and a failing step's output in full.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source tools/quiet.sh

packages=(
  cmake ninja-build pkg-config g++ git ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev liblua5.1-0-dev libexpat1-dev zlib1g-dev libssl-dev
  libeigen3-dev xvfb xauth clang-format
  python3
  libgl-dev libgl1-mesa-dri libegl1 glslang-dev glslang-tools libspirv-cross-c-shared-dev libpng-dev
  libgl1
  libxtst-dev
  libopenal-dev libsndfile1-dev libopus-dev libsqlite3-dev
  libbullet-dev libode-dev
  libjpeg62-turbo-dev libsquish-dev libfreetype-dev fonts-dejavu-core
  libdeflate-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  libmeshoptimizer-dev
  libassimp-dev
  libcurl4-openssl-dev openssl
)

build_dir=build
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
packages_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) build_dir=build-asan; cmake_args+=(-DBRANNOC_SANITIZE=ON) ;;
    --build-dir) build_dir="$2"; shift ;;
    --packages-only) packages_only=1 ;;
    *) echo "setup: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$build_dir"

missing=()
# One query for all of them (a package dpkg has never heard of is not listed at all).
# dpkg-query exits 1 when any of them is unknown to it (a fresh machine's case): its list of the
# others is still whole, so its status is not the script's.
installed=" $({ dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  awk '$NF == "installed" && $(NF-1) == "ok" { sub(/:.*/, "", $1); printf "%s ", $1 }')"
for p in "${packages[@]}"; do
  case "$installed" in *" $p "*) ;; *) missing+=("$p") ;; esac
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages need root: ${missing[*]}" >&2
    exit 1
  fi
  log=$build_dir/setup.log
  echo "setup: installing ${#missing[@]} packages (${missing[*]}); full log: $log"
  # --no-upgrade: a package already installed stays at its version; apt-get upgrades another
  # one only where a new package's dependencies demand it (the log's summary line says so).
  install_missing() {
    DEBIAN_FRONTEND=noninteractive apt-get -q -o Dpkg::Use-Pty=0 update &&
      DEBIAN_FRONTEND=noninteractive apt-get -q -y -o Dpkg::Use-Pty=0 \
        --no-install-recommends --no-upgrade install "${missing[@]}"
  }
  quiet_run "setup: installing packages" "$log" install_missing
  summary=$(grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$log" | tail -n 1 || true)
  echo "setup: packages installed${summary:+ ($summary)}"
fi
if [ $packages_only = 1 ]; then
  exit 0
fi

# The compiler cache lives outside the checkout (ccache's own default, ~/.cache/ccache, or the
# machine's configured cache_dir), so a fresh clone in any folder reuses it. Paths under the
# checkout are hashed relative to the build folder (base_dir), and the build folder itself is
# mapped out of the debug information (CMakeLists.txt), so two clones share every entry.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  case "$(ccache -k cache_dir)/" in
    "$root"/*) export CCACHE_DIR=/var/tmp/brannoc-ccache ;;
  esac
  # ccache's default 5 GB holds about one plain and one sanitizer build; keep a wider margin
  # unless the machine has chosen a size.
  if ccache -p | grep -q '^(default) max_size '; then
    export CCACHE_MAXSIZE=20G
  fi
  case "$build_dir" in
    /*) export CCACHE_STATSLOG=$build_dir/ccache-stats.log ;;
    *) export CCACHE_STATSLOG=$root/$build_dir/ccache-stats.log ;;
  esac
  rm -f "$CCACHE_STATSLOG"
fi

# CI (and anyone who sets BRANNOC_WERROR=1) builds with warnings as errors. Not the sanitizer
# build: GCC's flow warnings (-Wmaybe-uninitialized) misfire on instrumented code, inside the
# standard library too, so that build is for the run-time checks only.
if [ "$build_dir" = build ] && { [ "${CI:-}" = true ] || [ "${BRANNOC_WERROR:-0}" = 1 ]; }; then
  cmake_args+=(-DBRANNOC_WERROR=ON)
else
  cmake_args+=(-DBRANNOC_WERROR=OFF)
fi

# A build folder already configured with these options is left to Ninja, which runs CMake again
# by itself when a CMake list changes: a start of the built game then waits for no configure.
configured_alike() {
  local cache=$build_dir/CMakeCache.txt arg name value
  [ -f "$build_dir/build.ninja" ] && [ -f "$cache" ] || return 1
  grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache" || return 1
  for arg in "${cmake_args[@]}"; do
    case "$arg" in
      -D*=*)
        name=${arg#-D}
        value=${name#*=}
        name=${name%%=*}
        grep -qxF -e "$name:BOOL=$value" -e "$name:STRING=$value" -e "$name:UNINITIALIZED=$value" "$cache" || return 1
        ;;
    esac
  done
}
if ! configured_alike; then
  quiet_run "setup: configure" "$build_dir/configure.log" cmake -S . -B "$build_dir" "${cmake_args[@]}"
fi

log=$build_dir/build.log
# The build writes a log of its own first: a run with nothing to compile or link (the tests' own
# set-up after a build, say) keeps the log, and the warnings, of the build before it.
new_log=$build_dir/build.log.new
start=$SECONDS
status=0
cmake --build "$build_dir" --parallel "${BRANNOC_JOBS:-$(nproc)}" 2>&1 | quiet_progress build "$new_log" || status=$?
took=$(quiet_duration $((SECONDS - start)))
if [ $status -ne 0 ]; then
  mv "$new_log" "$log"
  echo "build: failed (exit $status) after $took; the failing steps' output (full log: $log):" >&2
  if grep -q '^FAILED: ' "$log"; then
    sed -n '/^FAILED: /,$p' "$log" >&2
  else
    cat "$log" >&2
  fi
  exit $status
fi
# Ninja re-checks the globbed source folders and rewrites Version.txt every time; a build that
# compiled and linked nothing is up to date.
if ! grep -qE '^\[[0-9]+/[0-9]+\] (Building|Linking)' "$new_log"; then
  rm -f "$new_log"
  echo "build: $build_dir is up to date"
else
  mv "$new_log" "$log"
  steps=$(grep -oE '^\[[0-9]+/[0-9]+\]' "$log" | tail -n 1 | sed -E 's/^\[[0-9]+\/([0-9]+)\]$/\1/' || true)
  warnings=$(grep -c 'warning: ' "$log" || true)
  cache=
  if [ -n "${CCACHE_STATSLOG:-}" ] && [ -f "$CCACHE_STATSLOG" ]; then
    hits=$(grep -cE '^(direct|preprocessed)_cache_hit$' "$CCACHE_STATSLOG" || true)
    misses=$(grep -cE '^cache_miss$' "$CCACHE_STATSLOG" || true)
    cache=", $hits of $((hits + misses)) compilations from the compiler cache"
  fi
  echo "build: $steps steps in $took ($warnings warnings$cache); full log: $log"
fi
echo "$build_dir" > .last-build-dir
