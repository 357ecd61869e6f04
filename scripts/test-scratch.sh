#!/usr/bin/env bash
# The tests' temporary folder: every test of a build runs with TMPDIR set to one folder of its
# own, made empty before the tests and checked and removed after them, so a test that leaves
# something behind (or was killed before it could clean up) fails the run with what it left,
# and the machine's temporary folder keeps nothing of the tests.
#
#   scripts/test-scratch.sh prepare DIR    makes DIR anew, open to all as /tmp is (sticky), so
#                                          a test's other users reach their own folders
#   scripts/test-scratch.sh check DIR      fails, listing them, when files are left in DIR;
#                                          removes DIR either way
set -euo pipefail
action=${1:-}
dir=${2:-}
[[ -n $dir ]] || { echo "usage: $0 prepare|check DIR" >&2; exit 2; }
case $action in
  prepare)
    rm -rf -- "$dir"
    mkdir -m 1777 -- "$dir"
    ;;
  check)
    [[ -d $dir ]] || exit 0  # checked already (ctest --repeat runs this again)
    # Read-only leftovers are removed too.
    left=$(find "$dir" -mindepth 1 -maxdepth 2 | sed "s|^$dir/||" | head -20)
    chmod -R u+rwx -- "$dir" 2>/dev/null || true
    rm -rf -- "$dir"
    if [[ -n $left ]]; then
      echo "the tests left these in their temporary folder:"
      printf '%s\n' "$left" | sed 's/^/  /'
      exit 1
    fi
    ;;
  *)
    echo "usage: $0 prepare|check DIR" >&2
    exit 2
    ;;
esac
