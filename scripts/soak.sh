#!/usr/bin/env bash
# A long soak: NODES doors at once (default 64) for SECONDS (default 300), callers drawn from
# SEED (default the time), built in build/soak unless SOAK_BUILD names another build folder.
# Further arguments go to lumbrack-soak (for example --pace sometimes, --deadline 90). A failed
# run keeps its work folder and says where.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
nodes=${1:-64}
seconds=${2:-300}
seed=${3:-$(date +%s)}
shift $(($# < 3 ? $# : 3))
build=${SOAK_BUILD:-$here/build/soak}
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target lumbrack lumbrack-records lumbrack-soak >/dev/null
# The run uses copies, so a rebuild meanwhile cannot leave a door without its program.
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
cp "$build/lumbrack" "$build/tools/lumbrack-records" "$build/tests/soak/lumbrack-soak" "$bin/"
# Each door holds a few descriptors and threads; make room for many at once.
ulimit -n 8192 2>/dev/null || true
"$bin/lumbrack-soak" --door "$bin/lumbrack" --records "$bin/lumbrack-records" \
  --nodes "$nodes" --seconds "$seconds" --seed "$seed" --keep-failed "$@"
