#!/usr/bin/env bash
# The sanitizer runs of CI, each in a build folder of its own (ccache shared with build/):
#   asan  every test under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   tsan  the tests of the threaded folders under ThreadSanitizer (build-tsan/); the GUI
#         folders stay out (Qt is not built for ThreadSanitizer)
#   tools/sanitizers.sh [asan] [tsan]     (both when none is named)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
supp="$top/tools/sanitizers"

# The ctest labels (one per vel_unit folder) of the threaded folders.
tsan_labels='^(core_base|core_engines|pipeline|addin|mailhost_store|mailhost_app)$'
# The window-fit measurements of those folders open whole windows, whose pooled Qt threads
# race in Qt's own uninstrumented code; they test no threading of ours.
tsan_excluded='^ScreenFit\.'
tsan_targets=(core_base_tests core_engines_tests pipeline_tests addin_tests mailhost_store_tests
  mailhost_app_tests)

configure() {  # DIR SANITIZERS
  # -O1 with line tables only: quicker to build, still exact stack traces.
  cmake -S "$top" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DVELMORANT_SANITIZE="$2" -DVELMORANT_BENCH=OFF >/dev/null
}

run_asan() {
  local dir="$top/build-asan"
  configure "$dir" address,undefined
  cmake --build "$dir" -j"$jobs"
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test"
  (cd "$dir" &&
    ASAN_OPTIONS="detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1" \
    LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --output-on-failure -j"$jobs")
}

run_tsan() {
  local dir="$top/build-tsan"
  configure "$dir" thread
  cmake --build "$dir" -j"$jobs" --target "${tsan_targets[@]}"
  echo "== ThreadSanitizer: the threaded folders"
  (cd "$dir" &&
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp" \
    ctest --output-on-failure -j"$jobs" -L "$tsan_labels" -E "$tsan_excluded")
}

runs=("$@")
[ ${#runs[@]} -eq 0 ] && runs=(asan tsan)
for r in "${runs[@]}"; do
  case "$r" in
    asan) run_asan ;;
    tsan) run_tsan ;;
    *) echo "usage: tools/sanitizers.sh [asan] [tsan]" >&2; exit 2 ;;
  esac
done
