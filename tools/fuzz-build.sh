#!/usr/bin/env bash
# Configures the tree with the fuzz option and clang into build-fuzz/ and builds every
# libFuzzer target (no fuzzing), so that none of them stops compiling or linking.
# Installs clang and its runtime libraries when they are missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
dir="$top/build-fuzz"

probe() {  # builds an empty fuzz target: clang with the fuzzer runtime is there
  local tmp
  tmp=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$tmp/probe.cpp"
  clang++ -fsanitize=fuzzer,address "$tmp/probe.cpp" -o "$tmp/probe" >/dev/null 2>&1
  local rc=$?
  rm -rf "$tmp"
  return $rc
}

if ! command -v clang++ >/dev/null || ! probe; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: clang libclang-rt-dev"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
  probe || { echo "fuzz-build: clang cannot build a libFuzzer target" >&2; exit 1; }
fi

CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORANT_FUZZ=ON -DVELMORANT_BENCH=ON >/dev/null
mapfile -t targets < <(ninja -C "$dir" -t targets all |
  sed -n 's/^\([A-Za-z0-9_]*_fuzz\|fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-build: no fuzz target configured" >&2
  exit 1
fi
echo "== fuzz targets: ${#targets[@]}"
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
