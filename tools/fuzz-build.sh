#!/usr/bin/env bash
# Configures the tree with the fuzz option and clang into build-fuzz/ and builds every
# libFuzzer target (no fuzzing), so that none of them stops compiling or linking. Then checks
# that every static library of this tree a target links carries the fuzzer's instrumentation
# (__sanitizer_cov symbols in each of its objects that has code): a library built without it
# would leave the fuzzer blind to the code it tests.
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
# The targets by name (not CMake's helper targets "cmake_object_order_depends_target_...").
mapfile -t targets < <(ninja -C "$dir" -t targets all |
  sed -n 's/^\([A-Za-z0-9_]*_fuzz\|fuzz_[A-Za-z0-9_]*\): .*/\1/p' | grep -v '^cmake_' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-build: no fuzz target configured" >&2
  exit 1
fi
echo "== fuzz targets: ${#targets[@]}"
cmake --build "$dir" -j"${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"

# Objects of a static library that define code but call no coverage hook: printed, one a line.
uninstrumented() {
  nm -A "$1" 2>/dev/null | awk '
    { split($1, p, ":"); obj = p[2] }
    $(NF-1) ~ /^[TtW]$/ { code[obj] = 1 }
    $NF ~ /^__sanitizer_cov/ { cov[obj] = 1 }
    END { for (o in code) if (!(o in cov)) print o }'
}

bad=0
for t in "${targets[@]}"; do
  # The static libraries of this tree on the target's link line.
  mapfile -t libs < <(ninja -C "$dir" -t commands "$t" | tail -n 1 | tr ' ' '\n' |
    grep '\.a$' | grep -v '^/' | sort -u)
  for lib in "${libs[@]}"; do
    missing=$(uninstrumented "$dir/$lib")
    if [ -n "$missing" ]; then
      echo "fuzz-build: $t links $lib without the fuzzer's instrumentation:" $missing >&2
      bad=1
    fi
  done
done
[ $bad -eq 0 ] || exit 1
echo "== every library the fuzz targets link is instrumented"
