#!/usr/bin/env bash
# Renders every window and control offscreen into build/screenshots/*.png.
#   tools/screenshots.sh [BUILD_DIR [OUT_DIR]]
# Without BUILD_DIR it builds first (tools/build.sh). Each GUI folder's test program renders
# its own screenshots when given `--screenshots DIR` (see controls/testsupport/guitestmain.h);
# a new GUI folder adds its program to the list below. CTest runs this as the Screenshots test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -ge 1 ]]; then
  build=$1
else
  "$top/tools/build.sh"
  build=$top/build
fi
out=${2:-$build/screenshots}
export QT_QPA_PLATFORM=offscreen

programs=(
  controls/controls_tests
  dialogs/dialogs_tests
  mailhost/gui/mailhost_gui_tests
  addin/addin_tests
)

mkdir -p "$out"
for p in "${programs[@]}"; do
  "$build/$p" --screenshots "$out"
done
