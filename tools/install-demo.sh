#!/usr/bin/env bash
# The install check of CTest: installs BUILD_DIR into PREFIX (made afresh) and runs the demo
# from there. logs/ beside the installed add-in is blocked by a file, so the add-in must log
# to the state folder ($XDG_STATE_HOME/velmorant ol/logs/, inside the demo folder).
#   tools/install-demo.sh BUILD_DIR PREFIX FILE.eml... | FOLDER
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: tools/install-demo.sh BUILD_DIR PREFIX FILE.eml..." >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$1
prefix=$2
shift 2
# Made afresh, but only a folder this script made before is removed.
if [ -e "$prefix" ]; then
  if [ ! -e "$prefix/.velmorant-install-test" ]; then
    echo "install-demo: $prefix exists and is no install test folder; not touching it" >&2
    exit 2
  fi
  rm -rf "$prefix"
fi
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
: > "$prefix/.velmorant-install-test"
cmake --install "$build" --prefix "$prefix" >/dev/null

addin=$(dirname "$(find "$prefix" -name velmorant.so -print -quit)")
for f in "$prefix/bin/mailhost" "$prefix/bin/velmorant-demo" "$prefix/bin/velmorant-blasttrain" \
  "$addin/filter.dat" "$addin/tld.txt" "$addin/languages.def" "$addin/cp1251/languages.def"; do
  [ -e "$f" ] || { echo "install-demo: $f was not installed" >&2; exit 1; }
done
: > "$addin/logs"

ADDIN_DIR="$addin" "$here/demo.sh" "$prefix/bin" "$prefix/demo" "$@"
shopt -s nullglob
logs=("$prefix/demo/state/velmorant ol/logs/"*.txt)
if [ ${#logs[@]} -eq 0 ] || [ ! -s "${logs[0]}" ]; then
  echo "install-demo: no log in the state folder" >&2
  exit 1
fi
echo "log: ${logs[0]}"
