#!/usr/bin/env bash
# Builds the door and runs it for node 1 of the bundled demo BBS at this terminal: in local
# mode, or with --telnet [PORT] for a telnet caller on 127.0.0.1:PORT (default 2323). The demo
# PC's drive C: is laid out afresh in build/demo-pc each time, with the BBS in C:\BBS, as a
# BBS on a real PC would have it. One demo runs at a time.
#
# Only what the demo needs is built (the door, the record tool, the sysop's console for
# PC_CONSOLE=socket:PATH and the demo BBS), in build/plain, with the build's progress shown and
# its whole log in build/demo-build.log; LUMBRACK_JOBS sets how many compilers run at once
# (default: every core).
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
build=$here/build/plain
drive=$here/build/demo-pc
bbs=$drive/BBS

# The lock is held until this script and the door have ended, so a second demo neither wipes
# the folder of a running one nor rebuilds the door under it.
mkdir -p build
exec 9>build/demo.lock
if ! flock -n 9; then
  echo "Another demo is running (it uses $drive); let it end first." >&2
  exit 1
fi

scripts/setup.sh
log=$here/build/demo-build.log
# Every line of the build goes to the log; what shows is the build tool's counter, on one line
# that it rewrites at a terminal, else at every tenth.
progress() {
  local terminal=0
  [ -t 1 ] && terminal=1
  awk -v logFile="$log" -v terminal="$terminal" '
    { print > logFile; fflush(logFile) }
    /^-- Configuring done/ { print "  configured" }
    match($0, /^\[ *[0-9]+%\]/) { done = substr($0, RSTART + 1, RLENGTH - 2) + 0 }
    match($0, /^\[[0-9]+\/[0-9]+\]/) {
      split(substr($0, RSTART + 1, RLENGTH - 2), count, "/")
      done = int(100 * count[1] / count[2])
    }
    done != "" && done != shown && (terminal || int(done / 10) != int(shown / 10) || shown == "") {
      shown = done
      if (terminal) { printf "\r  %3d%%", done } else { printf "  %d%%\n", done }
      fflush()
    }
    END { if (terminal && shown != "") print "" }'
}
echo "Building the door, the record tool, the sysop's console and the demo BBS in $build:"
if ! { cmake -S "$here" -B "$build" &&
  cmake --build "$build" -j "${LUMBRACK_JOBS:-$(nproc)}" \
    --target demo; } 2>&1 | progress; then
  tail -n 30 "$log" >&2
  echo "The build failed; the whole log is in $log." >&2
  exit 1
fi
records=$build/tools/lumbrack-records

rm -rf "$drive"
mkdir -p "$drive"
cp -r "$build/demo/bbs" "$bbs"
if [ -n "$telnetPort" ]; then
  # The caller comes in over COM1, whose line is a telnet listener.
  "$records" edit "$bbs/VQDOOR.1" localMode=false >/dev/null
  export PC_COM1="tcp-listen:127.0.0.1:$telnetPort"
  echo "Let the caller in with: telnet 127.0.0.1 $telnetPort"
fi
# What the drop file was, to tell afterwards whether the door wrote it back and what changed.
cp "$bbs/VQDOOR.1" "$drive/VQDOOR.1.before"
dropStamp() { stat -c '%i %y %s' "$bbs/VQDOOR.1" 2>/dev/null || echo none; }
stampBefore=$(dropStamp)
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
"$build/lumbrack" 1 || status=$?

# At a terminal the door's last screen stays on it, as on a PC; elsewhere show the dump.
if [ -f "$PC_SCREEN_DUMP" ]; then
  [ -t 1 ] || cat "$PC_SCREEN_DUMP"
  echo "The sysop's screen at the end is in $PC_SCREEN_DUMP."
fi
echo "The door ended with exit code $status."
[ -f "$bbs/VQCAP1.CAP" ] && echo "What the caller was sent is in $bbs/VQCAP1.CAP."
if [ "$(dropStamp)" = "$stampBefore" ]; then
  echo "The drop file C:\\BBS\\VQDOOR.1 is as the BBS wrote it: the door did not write it back."
elif cmp -s "$drive/VQDOOR.1.before" "$bbs/VQDOOR.1"; then
  echo "The door wrote the drop file C:\\BBS\\VQDOOR.1 back with nothing changed."
else
  echo "The door wrote the drop file back, C:\\BBS\\VQDOOR.1; what changed:"
  diff <("$records" dump drop "$drive/VQDOOR.1.before") <("$records" dump drop "$bbs/VQDOOR.1") |
    sed -n 's/^> /    /p'
fi
exit $status
