#!/usr/bin/env bash
# The demo in the mail host's windows (./run --gui), offscreen, end to end: the add-in judges
# the samples inside the windowed host (its timer and events run in Qt's loop), and SIGTERM
# quits the host cleanly.
#   guidemo_test.sh SOURCE_DIR BIN_DIR DEMO_DIR
set -euo pipefail
src=$1 bin=$2 demo=$3
export QT_QPA_PLATFORM=offscreen DEMO_GUI=1
# A demo folder of an earlier run goes first, so that only this run's spam is counted.
if [ -e "$demo/.velmorant-demo" ]; then rm -rf "$demo"; fi
"$src/tools/demo.sh" "$bin" "$demo" "$src/samples" > "$demo.out" 2>&1 &
job=$!
# demo.sh execs the host: the job is the host once its program is mailhost.
host() { [ "$(cat "/proc/$job/comm" 2>/dev/null)" = mailhost ] && echo "$job" || true; }
# Whatever happens, the windowed host this test started does not outlive it.
trap 'h=$(host); [ -z "$h" ] || kill -KILL "$h" 2>/dev/null || true' EXIT
spam=0
for _ in $(seq 1 240); do
  kill -0 "$job" 2>/dev/null || break
  if [ -n "$(host)" ] && [ -f "$demo/profile/mailhost.db" ]; then
    spam=$(XDG_DATA_HOME="$demo/data" XDG_CONFIG_HOME="$demo/config" \
           "$bin/mailhost" --profile "$demo/profile" dump "/Personal Folders/Spam" 2>/dev/null |
           grep -c 'Subject = "\[SPAM:' || true)
    [ "$spam" -ge 5 ] && break
  fi
  sleep 0.5
done
h=$(host)
if [ -z "$h" ]; then
  echo "guidemo: the windowed host is not running" >&2
  cat "$demo.out" >&2
  exit 1
fi
kill -TERM "$h"
rc=0
wait "$job" || rc=$?
cat "$demo.out"
echo "guidemo: $spam message(s) in the spam folder, exit code $rc"
[ "$spam" -ge 5 ] && [ "$rc" -eq 0 ]
