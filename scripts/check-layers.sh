#!/usr/bin/env bash
# Checks the layering: every #include of a committed source file must follow an arrow of the
# table below. Prints each include that does not, with its file and line, and ends with
# status 1 when there is one.
#
#   scripts/check-layers.sh [FILE...]    (default: every committed .h, .cpp and .in file)
set -euo pipefail

# Each room (a folder; the longest match wins) and what its files may include besides their
# own room: other rooms, `-` for nothing of the project, `*` for anything. An arrow written
# `~room` is allowed for now but printed as a note, to be taken away. `host` lets the room
# include host headers (anything outside the C++ standard library); `curses` lets it include
# the curses library. The hardware models have no `host`: they reach the host only through
# pc/host's plumbing.
rooms=(
  "door         kit platform"
  "kit          serial screen platform"
  "serial       platform chips"
  "screen       platform"
  "platform     chips"
  "chips        -"
  "pc/base      -"
  "pc/charset   pc/base host"
  "pc/host      pc/base host"
  "pc/hardware  pc/base pc/charset pc/host platform chips"
  "pc/dos       pc/base pc/charset platform chips host"
  "pc/lines     pc/base pc/hardware pc/host pc/charset chips host"
  "pc/console   pc/base pc/hardware pc/host pc/charset chips host"
  "pc/terminal  pc/base pc/hardware pc/host pc/charset chips host curses"
  "pc           pc/base pc/charset pc/host pc/hardware pc/dos pc/lines pc/terminal pc/console platform chips host"
  "tools        kit platform host"
  "tools/console pc/base pc/console pc/terminal pc/hardware pc/charset host"
  "tests        * host curses"
  "bench        * host curses"
  "packaging    -"
)

here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.in')
fi
((${#files[@]})) || exit 0

# The C++ standard library's headers: the only <...> includes of a room without `host`.
standard="algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
ctime cuchar cwchar cwctype deque exception execution expected filesystem format
forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
iterator latch limits list locale map memory memory_resource mutex new numbers numeric
optional ostream queue random ranges ratio regex scoped_allocator semaphore set
shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version"

printf '%s\n' "${rooms[@]}" | awk -v standard="$standard" '
  # The table: the room names, longest first when a file is placed.
  FILENAME == "-" {
    room = $1
    names[++count] = room
    for (i = 2; i <= NF; ++i) {
      if ($i == "host") host[room] = 1
      else if ($i == "curses") curses[room] = 1
      else if ($i == "*") any[room] = 1
      else if ($i == "-") continue
      else if (substr($i, 1, 1) == "~") { allowed[room, substr($i, 2)] = 1; temporary[room, substr($i, 2)] = 1 }
      else allowed[room, $i] = 1
    }
    next
  }
  FNR == 1 {
    if (!ready) {
      split(standard, list, /[ \n]+/)
      for (i in list) isStandard[list[i]] = 1
      ready = 1
    }
    own = RoomOf(FILENAME)
    if (own == "") {
      printf "%s: in no room of scripts/check-layers.sh; add its folder to the table\n", FILENAME
      failed = 1
    }
    folder = FILENAME
    sub(/\/[^\/]*$/, "", folder)
  }
  own == "" { next }
  /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
    line = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
    quote = substr(line, 1, 1)
    name = substr(line, 2)
    sub(/[">].*$/, "", name)
    if (quote == "\"" && (name ~ /^(door|kit|serial|screen|platform|chips|pc|tools|tests|bench)\// || Exists(folder "/" name))) {
      target = name ~ /\// && !Exists(folder "/" name) ? RoomOf(name) : RoomOf(folder "/" name)
      Arrow(own, target, name)
    } else {
      System(own, name)
    }
  }
  function Exists(path,   ignored) {
    if (path in seen) return seen[path]
    seen[path] = (getline ignored < path) >= 0
    close(path)
    return seen[path]
  }
  function RoomOf(path,   i, best) {
    best = ""
    for (i = 1; i <= count; ++i) {
      if ((path ~ ("^" names[i] "/")) && length(names[i]) > length(best)) best = names[i]
    }
    return best
  }
  function Arrow(from, to, name) {
    if (to == from || any[from] || (from, to) in allowed) {
      if ((from, to) in temporary) {
        printf "note: %s:%d: %s includes %s (%s -> %s is allowed for now, to be taken away)\n", FILENAME, FNR, from, name, from, to
      }
      return
    }
    printf "%s:%d: %s may not include %s (%s -> %s)\n", FILENAME, FNR, from, name, from, (to == "" ? "no room" : to)
    failed = 1
  }
  function System(from, name,   base) {
    if (name ~ /(^|\/)n?curses(w)?(\.h)?$|^ncursesw?\// || name ~ /^(term|panel|menu|form)\.h$/) {
      if (!curses[from]) {
        printf "%s:%d: %s may not include the curses header <%s> (only pc/terminal draws on the terminal)\n", FILENAME, FNR, from, name
        failed = 1
      }
      return
    }
    if (host[from] || isStandard[name]) return
    printf "%s:%d: %s may not include the host header <%s> (only the C++ standard library)\n", FILENAME, FNR, from, name
    failed = 1
  }
  END { exit failed }
' - "${files[@]}" && status=0 || status=$?

if ((status)); then
  echo "layering check failed: the arrows are in scripts/check-layers.sh" >&2
fi
exit $status
