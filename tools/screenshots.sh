#!/usr/bin/env bash
# Renders every window and control offscreen on a 1280x900 screen into build/screenshots/*.png
# (scale 1) and build/screenshots/scale2/*.png (QT_SCALE_FACTOR=2: 640x450 logical pixels),
# and measures every window and page at both scales into build/screenshots/fit.tsv: one row
# per window, page and scale with the columns window, scale, width, height, fits (yes/no),
# scroll bar shown (yes/no) and cut controls (count).
#   tools/screenshots.sh [BUILD_DIR [OUT_DIR]]
# Without BUILD_DIR it builds first (tools/build.sh). Each GUI folder's test program renders
# its own screenshots when given `--screenshots DIR --fit-report FILE` (see
# controls/testsupport/guitestmain.h); a new GUI folder adds its program to the list below.
# CTest runs this as the Screenshots test: it fails when a window could not be rendered or
# opened, or when a row of fit.tsv does not fit, cuts a control or shows a scroll bar at
# scale 1 (the rows are listed).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -ge 1 ]]; then
  build=$1
else
  "$top/tools/build.sh"
  build=$top/build
fi
out=${2:-$build/screenshots}
export QT_QPA_PLATFORM="offscreen:configfile=$top/controls/testsupport/screen-1280x900.json"

programs=(
  controls/controls_tests
  dialogs/dialogs_tests
  mailhost/gui/mailhost_gui_tests
  addin/addin_tests
)

mkdir -p "$out" "$out/scale2"
fit=$out/fit.tsv
printf 'window\tscale\twidth\theight\tfits\tscroll bar shown\tcut controls\n' > "$fit"
for p in "${programs[@]}"; do
  QT_SCALE_FACTOR=1 "$build/$p" --screenshots "$out" --fit-report "$fit"
  QT_SCALE_FACTOR=2 "$build/$p" --screenshots "$out/scale2" --fit-report "$fit"
done
# The rows of windows that do not fit, cut a control or show a scroll bar at scale 1 (the
# ScreenFit tests fail on them too); a report without rows fails as well.
awk -F'\t' 'NR > 1 {
  rows++
  if ($5 != "yes" || $7 != 0 || ($2 == 1 && $6 != "no")) { bad++; print "does not fit: " $0 }
} END {
  printf "fit.tsv: %d rows, %d that do not fit\n", rows, bad + 0
  exit (bad > 0 || rows == 0)
}' "$fit"
