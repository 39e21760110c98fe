#!/usr/bin/env bash
# The demo behind ./run: a fresh demo profile and data folder in DEMO_DIR, the add-in
# registered with the mail host, a working configuration, BLAST trained, the mails delivered
# into the Inbox and one line per message as the worker judges them, then a summary.
#   tools/demo.sh BIN_DIR DEMO_DIR [--learn-spam MAIL] [--learn-ham MAIL] MAIL...
# MAIL: a message file, a folder of .eml files, a Maildir or an mbox file. Without
# --learn-spam/--learn-ham BLAST learns the shipped samples/training.
# Exit code: that of velmorant-demo (0 every message judged, 1 not, or some could not be
# delivered, or nothing to deliver, 2 usage, 130/143 signal); velmorant-demo says why, and
# where the add-in's log is when messages were not judged.
# With DEMO_GUI=1 the mail host opens its windows instead (mailhost gui) and the table is not
# printed.
# velmorant.so and its data lie in BIN_DIR, or in $ADDIN_DIR when set (an installed tree).
set -euo pipefail
usage() { echo "usage: tools/demo.sh BIN_DIR DEMO_DIR [--learn-spam MAIL] [--learn-ham MAIL] MAIL..." >&2; exit 2; }
[ $# -ge 3 ] || usage
bin=$(cd "$1" && pwd)
addin=$(cd "${ADDIN_DIR:-$bin}" && pwd)
# Absolute: relative XDG folders are ignored (the user's own folders would be used).
mkdir -p "$(dirname "$2")"
demo="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
shift 2
learn=()
mails=()
while [ $# -gt 0 ]; do
  case "$1" in
    --learn-spam|--learn-ham)
      [ $# -ge 2 ] || usage
      learn+=("--${1#--learn-}" "$(realpath -m -- "$2")")
      shift 2 ;;
    *) mails+=("$(realpath -m -- "$1")"); shift ;;
  esac
done
[ ${#mails[@]} -gt 0 ] || usage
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

# A working configuration (tools/demo-user.ini, also read by bench/road_bench): spam is tagged
# with its detector, marked read and moved to the spam folder; rules, lists, duplicates, BLAST
# and languages on; DNS blocklists off (no outside DNS here).
crlf() { sed 's/$/\r/'; }
crlf < "$(dirname "$0")/demo-user.ini" > "$data/user.ini"
printf 'alice.martin@northwind-labs.example\n' | crlf > "$data/whitelist.on"
printf 'deals@bulkmail-promo.example\n' | crlf > "$data/blacklist.on"
: > "$data/lists.wbd"
cp "$addin/filter.dat" "$data/filter.dat"
# BLAST starts from the user's own judged mail, or from the few shipped samples (it learns
# from every checked message afterwards).
if [ ${#learn[@]} -eq 0 ]; then
  training="$(cd "$(dirname "$0")/.." && pwd)/samples/training"
  learn=(--spam "$training/spam" --ham "$training/ham")
fi
"$bin/velmorant-blasttrain" "${learn[@]}"

# DEMO_GUI=1: the same in the mail host's windows (the mails arrive once they are open).
if [ "${DEMO_GUI:-0}" = 1 ]; then
  exec "$bin/mailhost" --profile "$profile" gui "${mails[@]}"
fi
echo "sender | subject | verdict | detector | reason | folder"
exec "$bin/velmorant-demo" --profile "$profile" --spamtag "[SPAM:" \
  --spamfolder "/Personal Folders/Spam" "${mails[@]}"
