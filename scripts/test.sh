#!/usr/bin/env bash
# Builds and runs every check, in stages: the format and the layering first, then the normal
# build, its tests (the soak of many nodes at once among them) and its Debian package looked
# over by lintian, AddressSanitizer/UBSan and ThreadSanitizer builds and their tests, and the
# fuzz targets built with clang, each run for a fixed number of inputs. Warnings are errors
# here. Every stage runs even when an earlier one failed (the tests of a build that failed are
# skipped); each prints its time, a summary ends the run, and the exit status is 1 when any
# stage failed.
#
# LUMBRACK_JOBS sets how many compilers and tests run at once (default: every core). ccache is
# used when it is installed.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here" || exit 1
scripts/setup.sh || exit 1

jobs=${LUMBRACK_JOBS:-$(nproc)}
common=(-DLUMBRACK_WERROR=ON)
if command -v ccache >/dev/null; then
  common+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  common+=(-DCMAKE_CXX_COMPILER_LAUNCHER=)  # a cache made with ccache still works without it
fi

names=()
results=()
times=()

# stage NAME COMMAND...: runs the command, prints its time and keeps its result.
stage() {
  local name=$1
  shift
  echo
  echo "== $name"
  local start=$SECONDS result=ok
  "$@" || result=FAILED
  local took=$((SECONDS - start))
  echo "== $name: $result after ${took}s"
  names+=("$name")
  results+=("$result")
  times+=("$took")
  [[ $result == ok ]]
}
skipped() {
  echo
  echo "== $1: skipped ($2)"
  names+=("$1")
  results+=(skipped)
  times+=(0)
}

format_check() {
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
}
configure_and_build() {
  local dir=$1 target=$2
  shift 2
  cmake -S "$here" -B "$dir" "${common[@]}" "$@" >/dev/null && cmake --build "$dir" -j "$jobs" --target "$target"
}
# run_tests DIR ARGS...: runs a build's tests; the names of those that failed are kept for the
# summary, since a long run's log is often read from its end alone.
failed_tests=()
run_tests() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") && return 0
  local list=$dir/Testing/Temporary/LastTestsFailed.log
  [[ -f $list ]] && while IFS= read -r line; do failed_tests+=("$dir: ${line#*:}"); done <"$list"
  return 1
}

# The Debian package of the plain build, as a sysop gets it, looked over by lintian: no error
# and no warning pass (packaging/lintian-overrides says why each override is there).
# lintian leaves a file of its own in the temporary folder at every run, so both tools get a
# folder of the build's instead, removed whatever the outcome.
package_check() {
  local dir=$1 scratch=$1/package-scratch status=0
  rm -rf "$scratch" && mkdir -p "$scratch" || return 1
  rm -f "$dir"/lumbrack_*.deb
  if (cd "$dir" && TMPDIR=$scratch cpack -G DEB >/dev/null); then
    local packages=("$dir"/lumbrack_*.deb)
    echo "${packages[0]}: $(du -k "${packages[0]}" | cut -f1) KiB"
    TMPDIR=$scratch lintian --fail-on error,warning "${packages[0]}" &&
      echo "lintian: no error, no warning" || status=1
  else
    status=1
  fi
  rm -rf "$scratch"
  return "$status"
}

stage format format_check
stage layers scripts/check-layers.sh

for flavour in plain asan tsan; do
  case $flavour in
    plain) args=() ;;
    # The benchmarks are built once, in the plain flavour.
    asan) args=(-DLUMBRACK_SANITIZE=address -DLUMBRACK_BENCH=OFF) ;;
    tsan) args=(-DLUMBRACK_SANITIZE=thread -DLUMBRACK_BENCH=OFF) ;;
  esac
  if stage "$flavour build" configure_and_build "build/$flavour" all "${args[@]}"; then
    stage "$flavour tests" run_tests "build/$flavour"
    if [[ $flavour == plain ]]; then stage package package_check build/plain; fi
  else
    skipped "$flavour tests" "the build failed"
    if [[ $flavour == plain ]]; then skipped package "the build failed"; fi
  fi
done

# Only the fuzz targets are built with clang; each test runs a fixed number of inputs.
if CC=clang CXX=clang++ stage "fuzz build" configure_and_build build/fuzz fuzz_targets; then
  stage "fuzz tests" run_tests build/fuzz -R '^fuzz_'
else
  skipped "fuzz tests" "the build failed"
fi

echo
echo "== summary"
failed=()
for i in "${!names[@]}"; do
  printf '  %-8s %-12s %5ss\n' "${results[i]}" "${names[i]}" "${times[i]}"
  [[ ${results[i]} == ok ]] || failed+=("${names[i]}")
done
if ((${#failed_tests[@]})); then
  echo "failed tests:"
  printf '  %s\n' "${failed_tests[@]}"
fi
if ((${#failed[@]})); then
  echo "not passed: $(printf '%s, ' "${failed[@]}" | sed 's/, $//')"
  exit 1
fi
echo "every stage passed"
