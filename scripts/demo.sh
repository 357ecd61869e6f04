#!/usr/bin/env bash
# Builds the door and runs it for node 1 of the bundled demo BBS at this terminal: in local
# mode, or with --telnet [PORT] for a telnet caller on 127.0.0.1:PORT (default 2323). The demo
# PC's drive C: is laid out afresh in build/demo-pc each time, with the BBS in C:\BBS, as a
# BBS on a real PC would have it.
set -euo pipefail
telnetPort=""
case "${1:-}" in
  "") ;;
  --telnet) telnetPort=${2:-2323} ;;
  *)
    echo "usage: scripts/demo.sh [--telnet [PORT]]" >&2
    exit 2
    ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh
scripts/build.sh build/plain

drive=$here/build/demo-pc
bbs=$drive/BBS
rm -rf "$drive"
mkdir -p "$drive"
cp -r build/plain/demo/bbs "$bbs"
if [ -n "$telnetPort" ]; then
  # The caller comes in over COM1, whose line is a telnet listener.
  build/plain/tools/lumbrack-records edit "$bbs/VQDOOR.1" localMode=false >/dev/null
  export PC_COM1="tcp-listen:127.0.0.1:$telnetPort"
  echo "Let the caller in with: telnet 127.0.0.1 $telnetPort"
fi
cd "$bbs"  # kelvo.src is read from the current directory
export PC_DRIVE_C="$drive"
export SYSTEM='C:\BBS'
export PC_SCREEN_DUMP="$drive/screen.txt"
# The message holds a pause: at the terminal the sysop presses Enter (or tries the sysop keys
# first); elsewhere a key script presses it.
if ! [ -t 0 ] || ! [ -t 1 ]; then
  printf 'Enter\n' >"$drive/keys"
  export PC_KEYS="$drive/keys"
fi
status=0
"$here/build/plain/lumbrack" 1 || status=$?

# At a terminal the door's last screen stays on it, as on a PC; elsewhere show the dump.
[ -t 1 ] || cat "$PC_SCREEN_DUMP"
echo "The door ended with exit code $status."
echo "The sysop's screen at the end is in $PC_SCREEN_DUMP, the caller's in $bbs/VQCAP1.CAP."
echo "The drop file written back, C:\\BBS\\VQDOOR.1:"
"$here/build/plain/tools/lumbrack-records" dump drop "$bbs/VQDOOR.1" | sed 's/^/    /'
exit $status
