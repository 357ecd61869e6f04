#!/usr/bin/env bash
# Makes the README's pictures from a real run: the demo door with a telnet caller, both in
# tmux. The sysop's terminal and the caller's telnet window are captured while the door waits
# at the pause in its message, turned back into the PC character set and rendered by ansilove
# into docs/caller.png and docs/sysop.png.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh ansilove telnet tmux
scripts/build.sh build/plain

work=$(mktemp -d)
session="lumbrack-pictures-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"' EXIT

# The demo BBS, with the caller on a line instead of at the local console.
mkdir -p "$work/BBS"
cp -r build/plain/demo/bbs/. "$work/BBS/"
build/plain/tools/lumbrack-records edit "$work/BBS/VQDOOR.1" localMode=false >/dev/null
port=$((20000 + $$ % 20000))

cat >"$work/sysop.sh" <<EOF
#!/usr/bin/env bash
cd "$work/BBS"
PC_DRIVE_C="$work" SYSTEM='C:\\BBS' PC_COM1=tcp-listen:127.0.0.1:$port \
  "$here/build/plain/lumbrack" 1 2>"$work/sysop.err"
echo \$? >"$work/exit-code"
sleep 600
EOF
chmod +x "$work/sysop.sh"

tmux new-session -d -s "$session" -x 80 -y 25 "$work/sysop.sh"
tmux set-option -t "$session" status off >/dev/null
for _ in $(seq 50); do grep -q waiting "$work/sysop.err" 2>/dev/null && break; sleep 0.1; done
tmux new-window -t "$session" -n caller "TERM=ansi telnet 127.0.0.1 $port; sleep 600"

# Wait for the pause prompt on the caller's screen.
for _ in $(seq 100); do
  tmux capture-pane -t "$session:caller" -p | grep -q 'Space to Resume' && break
  sleep 0.1
done
sleep 0.5

# tmux gives UTF-8 and aixterm's bright colours; ansilove wants the PC character set and bold
# for bright. Each row is placed by a cursor position, so a full 80-column row does not wrap
# into an empty one.
to_pc_ansi() {
  sed -E -e 's/\x1b\[9([0-7])m/\x1b[1;3\1m/g' -e 's/\x1b\[39m/\x1b[37m/g' \
    -e 's/\x1b\[49m/\x1b[40m/g' | awk '{ printf "\033[%d;1H%s", NR, $0 }' |
    iconv -f UTF-8 -t CP437//TRANSLIT
}
mkdir -p docs
tmux capture-pane -t "$session:0" -e -p | to_pc_ansi >"$work/sysop.ans"
tmux capture-pane -t "$session:caller" -e -p | to_pc_ansi >"$work/caller.ans"
ansilove -q -c 80 -o docs/sysop.png "$work/sysop.ans" >/dev/null
ansilove -q -c 80 -o docs/caller.png "$work/caller.ans" >/dev/null

# The caller answers the pause; the door ends on its own.
tmux send-keys -t "$session:caller" Enter
for _ in $(seq 100); do [ -s "$work/exit-code" ] && break; sleep 0.1; done
echo "door exit code: $(cat "$work/exit-code" 2>/dev/null || echo none)"
echo "wrote docs/caller.png and docs/sysop.png"
