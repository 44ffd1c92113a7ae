#!/usr/bin/env bash
# Installs the Debian packages that Brannoc's build and tests need (only those missing),
# then configures and builds. Run as root on Debian 12.
#   tools/setup.sh [--sanitize] [--build-dir DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build pkg-config g++ git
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
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages need root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_dir=build
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) build_dir=build-asan; cmake_args+=(-DBRANNOC_SANITIZE=ON) ;;
    --build-dir) build_dir="$2"; shift ;;
    *) echo "setup: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

# CI (and anyone who sets BRANNOC_WERROR=1) builds with warnings as errors. Not the sanitizer
# build: GCC's flow warnings (-Wmaybe-uninitialized) misfire on instrumented code, inside the
# standard library too, so that build is for the run-time checks only.
if [ "$build_dir" = build ] && { [ "${CI:-}" = true ] || [ "${BRANNOC_WERROR:-0}" = 1 ]; }; then
  cmake_args+=(-DBRANNOC_WERROR=ON)
else
  cmake_args+=(-DBRANNOC_WERROR=OFF)
fi

cmake -S . -B "$build_dir" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
echo "$build_dir" > .last-build-dir
