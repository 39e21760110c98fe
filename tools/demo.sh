#!/usr/bin/env bash
# The demo behind ./run: a fresh demo profile and data folder in DEMO_DIR, the add-in
# registered with the mail host, a working configuration, the mails delivered into the Inbox
# and one line per message once the worker has checked them all.
#   tools/demo.sh BIN_DIR DEMO_DIR FILE.eml... | FOLDER
# velmorant.so and its data lie in BIN_DIR, or in $ADDIN_DIR when set (an installed tree).
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: tools/demo.sh BIN_DIR DEMO_DIR FILE.eml..." >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
addin=$(cd "${ADDIN_DIR:-$bin}" && pwd)
# Absolute: relative XDG folders are ignored (the user's own folders would be used).
mkdir -p "$(dirname "$2")"
demo="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
shift 2
files=("$@")
if [ $# -eq 1 ] && [ -d "$1" ]; then
  shopt -s nullglob
  files=("$1"/*.eml)
fi
# Made afresh, but only a folder this script made before is removed.
if [ -e "$demo" ]; then
  if [ ! -e "$demo/.velmorant-demo" ]; then
    echo "demo: $demo exists and is no demo folder; not touching it" >&2
    exit 2
  fi
  rm -rf "$demo"
fi
mkdir -p "$demo"
: > "$demo/.velmorant-demo"
# The demo's own data folder and mail-host registry, apart from the user's.
export XDG_DATA_HOME="$demo/data"
export XDG_CONFIG_HOME="$demo/config"
export XDG_STATE_HOME="$demo/state"
profile="$demo/profile"
data="$XDG_DATA_HOME/velmorant ol"
mkdir -p "$data"

# Register the add-in with the mail host (CLSID, ProgID and the Outlook add-in key).
"$bin/mailhost" --profile "$profile" regsvr "$addin/velmorant.so"

# A working configuration: spam is tagged with its detector, marked read and moved to the
# spam folder; rules, lists, duplicates, BLAST and languages on; DNS blocklists off (no
# outside DNS here).
crlf() { sed 's/$/\r/'; }
crlf > "$data/user.ini" <<'INI'
[drv]
version=2
[usermain]
enabled=1
marksubject=1
spamid=[SPAM:$spamdetector]
markread=1
movetofolder=1
targetfolder=/Personal Folders/Spam
[extraoption]
checkdelay=0
rudeprocesskill=1
[searchexpre]
enabled=1
[scoring]
enabled=1
negativscore=-5
positivescore=3
[whitelist]
enabled=1
doautowhite=1
doautowhitesend=1
[blacklist]
enabled=1
[dupechecker]
enabled=1
[tsalb]
enabled=1
minamount=3
[languagecheck]
enabled=1
scoreperhit=0
Portuguese=Portuguese
[dnsbl]
enabled=0
INI
printf 'alice.martin@northwind-labs.example\n' | crlf > "$data/whitelist.on"
printf 'deals@bulkmail-promo.example\n' | crlf > "$data/blacklist.on"
: > "$data/lists.wbd"
cp "$addin/filter.dat" "$data/filter.dat"
# BLAST starts with a few learned mails (it learns from every checked message afterwards).
training="$(cd "$(dirname "$0")/.." && pwd)/samples/training"
"$bin/velmorant-blasttrain" "$training/spam" "$training/ham"

echo "Delivering ${#files[@]} message(s) into the demo Inbox..."
log="$addin/logs/$(date +%Y%m%d).txt"
dropped_before=$(grep -c "no message check, dropped=" "$log" 2>/dev/null || true)
echo "sender | subject | verdict | detector | reason | folder"
set +e
"$bin/velmorant-demo" --profile "$profile" --timeout 90 --spamtag "[SPAM:" \
  --spamfolder "/Personal Folders/Spam" "${files[@]}"
rc=$?
set -e
if [ $rc -ne 0 ]; then
  dropped_after=$(grep -c "no message check, dropped=" "$log" 2>/dev/null || true)
  if [ "${dropped_after:-0}" != "${dropped_before:-0}" ]; then
    echo "run: the add-in started, watched the Inbox and handed every message to the worker," >&2
    echo "run: but this build has no message check yet, so the worker could not judge them." >&2
  else
    echo "run: not every message was checked; the log is in $addin/logs/" >&2
  fi
fi
exit $rc
