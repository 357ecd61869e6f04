#!/bin/sh
# lumbrack-door: runs the door for one caller of a BBS of today, as a native door.
#
#   lumbrack-door [--node N] [--format door.sys|door32.sys|dorinfo] [--message FILE]
#                 [--telnet | --raw] [--line VALUE] [--keep] DROPFILE
#
# The BBS runs it with the drop file it wrote (DOOR.SYS, DOOR32.SYS or DORINFOn.DEF). It
# makes a private folder (mode 700) that the door sees as drive C:, with the door's records
# for the node in C:\BBS (converted from the drop file by lumbrack-records) and the message
# file kelvo.src; runs the door there with SYSTEM=C:\BBS and the caller's line behind COM1;
# passes the door's exit code on; and removes the folder however it ends (unless --keep).
#
# The line: a DOOR32.SYS socket or serial handle becomes PC_COM1=fd:N, raw by default since
# the BBS has already negotiated telnet on it (--telnet when it has not); a remote DOOR.SYS or
# DORINFO caller is taken on standard input and output (PC_COM1=stdio); --line sets any
# PC_COM1 value instead (tty:/dev/ttyS0 for a modem). A local caller gets no line.
#
# The node comes from the drop file (DORINFOn.DEF: from its name) unless --node is given.
# The message is --message FILE, else kelvo.src in the current directory when there is one,
# else the message bundled beside this script.
#
# Nothing is written back to the BBS's drop file: the door's own drop record, with the time
# left, lives and dies in the private folder.
#
# Exit codes: the door's; 2 when the launcher cannot start it (the reason on standard error).
set -u

me=lumbrack-door
die() {
  printf '%s: %s\n' "$me" "$*" >&2
  exit 2
}
usage() {
  die "usage: $me [--node N] [--format door.sys|door32.sys|dorinfo] [--message FILE]" \
    "[--telnet|--raw] [--line VALUE] [--keep] DROPFILE"
}

here=$(cd "$(dirname "$0")" && pwd) || die "cannot find the folder this script lies in"
door=$here/lumbrack
records=$here/lumbrack-records
[ -x "$records" ] || records=$here/tools/lumbrack-records
[ -x "$door" ] || die "no door program at $door"
[ -x "$records" ] || die "no lumbrack-records beside $door"

node='' format='' message='' telnet='' line='' keep=no
while [ $# -gt 0 ]; do
  case $1 in
    --node) [ $# -ge 2 ] || usage; node=$2; shift 2 ;;
    --format) [ $# -ge 2 ] || usage; format=$2; shift 2 ;;
    --message) [ $# -ge 2 ] || usage; message=$2; shift 2 ;;
    --line) [ $# -ge 2 ] || usage; line=$2; shift 2 ;;
    --telnet) telnet=yes; shift ;;
    --raw) telnet=; shift ;;
    --keep) keep=yes; shift ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || usage
drop=$1

case $node in
  '') ;;
  *[!0-9]*) die "--node $node is not a node number" ;;
esac

# The format from the drop file's name, when not given.
if [ -z "$format" ]; then
  case $(basename "$drop" | tr '[:upper:]' '[:lower:]') in
    door32.sys) format=door32.sys ;;
    door.sys) format=door.sys ;;
    dorinfo*.def) format=dorinfo ;;
    *) die "cannot tell the format of $drop from its name; give --format" ;;
  esac
fi
case $format in
  door.sys | door32.sys | dorinfo) ;;
  *) die "--format $format is not door.sys, door32.sys or dorinfo" ;;
esac

# A relative name must not be read as an option by the record tool.
case $drop in
  /*) ;;
  *) drop=./$drop ;;
esac
[ -f "$drop" ] || die "no drop file $drop"

if [ -z "$message" ]; then
  if [ -f ./kelvo.src ]; then message=./kelvo.src; else message=$here/kelvo.src; fi
fi
[ -f "$message" ] || die "no message file $message"

work=$(mktemp -d "${TMPDIR:-/tmp}/lumbrack.XXXXXX") || die "cannot make a private folder"
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  if [ "$keep" = yes ]; then
    printf '%s: the folder is kept: %s\n' "$me" "$work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
{ chmod 700 "$work" && mkdir "$work/BBS"; } || die "cannot lay out $work"
cp "$message" "$work/BBS/kelvo.src" || die "cannot copy $message"

set -- convert "$format" "$drop" --out "$work/BBS"
[ -n "$node" ] && set -- "$@" --node "$node"
[ -n "$telnet" ] && set -- "$@" --telnet
# The tool's notes (a name cut to fit, ...) must not reach a caller on standard error, which
# under inetd is the caller's connection; its reasons for refusing are shown in any case.
if ! found=$("$records" "$@" 2>"$work/notes"); then
  cat "$work/notes" >&2
  exit 2
fi

# The tool prints node=N and PC_COM1=VALUE; both are checked again before use.
node='' com1=''
while IFS='=' read -r key value; do
  case $key in
    node) node=$value ;;
    PC_COM1) com1=$value ;;
  esac
done <<FOUND
$found
FOUND
case $node in
  '' | *[!0-9]*) die "the record tool gave no node" ;;
esac
case $com1 in
  none | stdio | stdio,telnet | fd:[0-9]* ) ;;
  *) die "the record tool gave no line" ;;
esac

[ -n "$line" ] && com1=$line
case $com1 in
  stdio*) ;;
  *) cat "$work/notes" >&2 ;;
esac
if [ "$com1" = none ]; then
  unset PC_COM1
else
  PC_COM1=$com1
  export PC_COM1
fi
SYSTEM='C:\BBS'
PC_DRIVE_C=$work
export SYSTEM PC_DRIVE_C
cd "$work/BBS" || die "cannot enter $work/BBS"

# The door runs as a child so that a hang-up or a stop from the BBS reaches it and the folder
# is still removed after it has ended. A signal that comes while the door is being started is
# passed on as soon as it has a process number.
child='' pending=''
# shellcheck disable=SC2317  # run by the traps
pass_on() {
  if [ -n "$child" ]; then kill -"$1" "$child" 2>/dev/null; else pending=$1; fi
}
trap 'pass_on TERM' TERM INT
trap 'pass_on HUP' HUP
# A shell gives a child it does not wait for /dev/null as its standard input, so the real one
# is kept on a spare descriptor and put back; the spare is one the caller's line does not use.
case $com1 in
  fd:9 | fd:9,*)
    exec 8<&0
    "$door" "$node" <&8 8<&- &
    child=$!
    exec 8<&-
    ;;
  *)
    exec 9<&0
    "$door" "$node" <&9 9<&- &
    child=$!
    exec 9<&-
    ;;
esac
[ -n "$pending" ] && kill -"$pending" "$child" 2>/dev/null
status=0
wait "$child" || status=$?
# A signal interrupts the wait; wait on until the door itself has ended.
while kill -0 "$child" 2>/dev/null; do
  status=0
  wait "$child" || status=$?
done
exit "$status"
