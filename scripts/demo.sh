#!/usr/bin/env bash
# Builds the door and runs it for node 1 of the bundled demo BBS, in local mode, at this
# terminal. The demo BBS is laid out afresh in build/demo-bbs each time.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh
scripts/build.sh build/plain

bbs=$here/build/demo-bbs
rm -rf "$bbs"
cp -r build/plain/demo/bbs "$bbs"
cd "$bbs"
export SYSTEM="$bbs"
export PC_SCREEN_DUMP="$bbs/screen.txt"
status=0
"$here/build/plain/lumbrack" 1 || status=$?
echo "The door ended with exit code $status. The sysop's screen at the end:"
cat "$PC_SCREEN_DUMP"
echo "The drop file written back (VQDOOR.1):"
"$here/build/plain/tools/lumbrack-records" dump drop "$bbs/VQDOOR.1"
exit $status
