#!/usr/bin/env bash
# Builds and runs every test: the normal build, then AddressSanitizer/UBSan and ThreadSanitizer
# builds, and the format check.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh

jobs=$(nproc)
for flavour in plain asan tsan; do
  case $flavour in
    plain) args=() ;;
    asan) args=(-DLUMBRACK_SANITIZE=address) ;;
    tsan) args=(-DLUMBRACK_SANITIZE=thread) ;;
  esac
  echo "== $flavour build"
  scripts/build.sh "build/$flavour" "${args[@]}"
  echo "== $flavour tests"
  (cd "build/$flavour" && ctest --output-on-failure -j "$jobs")
done

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "all tests passed"
