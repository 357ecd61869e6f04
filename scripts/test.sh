#!/usr/bin/env bash
# Builds and runs every test: the normal build, then AddressSanitizer/UBSan and ThreadSanitizer
# builds, a short run of each fuzz target (built with clang), and the format check.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh

jobs=$(nproc)
for flavour in plain asan tsan; do
  case $flavour in
    plain) args=() ;;
    # The benchmarks are built once, in the plain flavour.
    asan) args=(-DLUMBRACK_SANITIZE=address -DLUMBRACK_BENCH=OFF) ;;
    tsan) args=(-DLUMBRACK_SANITIZE=thread -DLUMBRACK_BENCH=OFF) ;;
  esac
  echo "== $flavour build"
  scripts/build.sh "build/$flavour" "${args[@]}"
  echo "== $flavour tests"
  (cd "build/$flavour" && ctest --output-on-failure -j "$jobs")
done

# Only the fuzz targets are built with clang; each test runs a fixed number of inputs.
echo "== fuzz build"
CC=clang CXX=clang++ cmake -S "$here" -B build/fuzz >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_targets
echo "== fuzz tests"
(cd build/fuzz && ctest --output-on-failure -j "$jobs" -R '^fuzz_')

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "all tests passed"
