#!/usr/bin/env bash
# Installs what is missing, builds the dev preset (gcc, ASan + UBSan) and runs
# every test with ctest, in parallel. Arguments are ctest options, for example
#   ./test.sh -R Morph        tests whose name matches Morph
#   ./test.sh -L fuzz         tests labelled fuzz
#   ./test.sh -j 4 -V         four at a time, with their output
# An unknown argument, or a filter that matches no test, is an error.
# QV_JOBS sets how many compilers and tests run at once (default: every core).
set -euo pipefail
cd "$(dirname "$0")"

usage() {
    cat <<'USAGE'
usage: ./test.sh [ctest options]
  -R, -E REGEX         run / skip tests whose name matches REGEX
  -L, -LE REGEX        run / skip tests whose label matches REGEX
  -j N                 run N tests at once (default: QV_JOBS or every core)
  -V, -VV, -Q          more or less output; --output-on-failure is on
  -N                   list the tests without running them
  also: --stop-on-failure --rerun-failed --repeat MODE:N --timeout S
        --schedule-random --output-junit FILE --print-labels --progress
USAGE
}

# Checks the arguments against the ctest options this script passes on;
# ctest itself ignores unknown ones.
needsValue=""
parallel=false
for a in "$@"; do
    if [ -n "$needsValue" ]; then
        needsValue=""
        continue
    fi
    case "$a" in
        -h | --help)
            usage
            exit 0
            ;;
        -j | --parallel)
            parallel=true
            needsValue=$a
            ;;
        -j[0-9]*) parallel=true ;;
        -R | --tests-regex | -E | --exclude-regex | -L | --label-regex | -LE | --label-exclude | \
            -I | --tests-information | --repeat | --repeat-until-fail | --timeout | \
            -O | --output-log | --output-junit | --test-output-size-passed | \
            --test-output-size-failed | --max-width | --stop-time | --test-load | \
            -FA | --fixture-exclude-any | -FS | --fixture-exclude-setup | \
            -FC | --fixture-exclude-cleanup)
            needsValue=$a
            ;;
        -V | --verbose | -VV | --extra-verbose | -Q | --quiet | -N | --show-only | \
            --show-only=* | -U | --union | --output-on-failure | --stop-on-failure | \
            --rerun-failed | --schedule-random | --print-labels | --progress | \
            --no-label-summary | --no-tests=error | --no-tests=ignore | --debug) ;;
        *)
            echo "test.sh: unknown argument: $a" >&2
            usage >&2
            exit 2
            ;;
    esac
done
if [ -n "$needsValue" ]; then
    echo "test.sh: $needsValue needs a value" >&2
    exit 2
fi

jobs="${QV_JOBS:-$(nproc)}"
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$jobs"
# The tests' own sanitizer settings are built into them; these are added,
# and the caller's settings come last and win.
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
extra=()
$parallel || extra=(-j "$jobs")
ctest --preset dev "${extra[@]}" "$@"
