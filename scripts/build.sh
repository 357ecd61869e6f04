#!/usr/bin/env bash
# Builds one flavour: scripts/build.sh BUILD_DIR [extra cmake arguments]. LUMBRACK_JOBS sets how
# many compilers run at once (default: every core).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$here" -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j "${LUMBRACK_JOBS:-$(nproc)}"
