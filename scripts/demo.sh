#!/usr/bin/env bash
# Builds the door and runs it for node 1 of the bundled demo BBS, in local mode, at this
# terminal. The demo PC's drive C: is laid out afresh in build/demo-pc each time, with the BBS
# in C:\BBS, as a BBS on a real PC would have it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh
scripts/build.sh build/plain

drive=$here/build/demo-pc
bbs=$drive/BBS
rm -rf "$drive"
mkdir -p "$drive"
cp -r build/plain/demo/bbs "$bbs"
cd "$bbs"  # kelvo.src is read from the current directory
export PC_DRIVE_C="$drive"
export SYSTEM='C:\BBS'
export PC_SCREEN_DUMP="$drive/screen.txt"
status=0
"$here/build/plain/lumbrack" 1 || status=$?

# The door itself is over in a moment; show what it left behind.
if [ -f "$bbs/VQCAP1.CAP" ]; then
  # The caller's screen as the caller's terminal drew it (an ANSI-BBS terminal homes the
  # cursor on a clear; this one is told to).
  printf '\e[H'
  cat "$bbs/VQCAP1.CAP"
  printf '\e[0m\e[9;1H'
fi
echo "The door ended with exit code $status."
echo "The sysop's screen at the end is in $PC_SCREEN_DUMP, the caller's in $bbs/VQCAP1.CAP."
echo "The drop file written back, C:\\BBS\\VQDOOR.1:"
"$here/build/plain/tools/lumbrack-records" dump drop "$bbs/VQDOOR.1" | sed 's/^/    /'
exit $status
