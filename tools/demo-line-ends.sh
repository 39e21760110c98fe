#!/usr/bin/env bash
# The demo on mails whose files end lines in LF must print the table of their CR LF
# originals: the mail host stores transport headers with CR LF whatever the file used.
#   tools/demo-line-ends.sh BIN_DIR WORK_DIR SAMPLES_DIR
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: tools/demo-line-ends.sh BIN_DIR WORK_DIR SAMPLES_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
work=$2
samples=$3
mkdir -p "$work"
rm -rf "$work/lf"
mkdir -p "$work/lf"
for f in "$samples"/*.eml; do
  tr -d '\r' < "$f" > "$work/lf/$(basename "$f")"
done
# The table rows only (the lines with the column separator).
"$here/demo.sh" "$bin" "$work/demo-crlf" "$samples" | grep ' | ' > "$work/crlf.txt"
"$here/demo.sh" "$bin" "$work/demo-lf" "$work/lf" | grep ' | ' > "$work/lf.txt"
if ! diff -u "$work/crlf.txt" "$work/lf.txt"; then
  echo "demo-line-ends: the LF copies were judged differently" >&2
  exit 1
fi
echo "demo-line-ends: $(($(wc -l < "$work/crlf.txt") - 1)) message(s), same table for CR LF and LF"
