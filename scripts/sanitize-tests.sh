#!/usr/bin/env bash
# Builds the test programs with ThreadSanitizer or AddressSanitizer in a tree of their own
# (build-tsan, build-asan) and runs the chosen tests under a virtual X display.
#   scripts/sanitize-tests.sh [thread|address] [ctest regex]
# TARGETS="quarl_editor_tests ..." limits what is built; the reports are summed up at the end.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KIND="${1:-thread}"
REGEX="${2:-}"
JOBS="${JOBS:-$(nproc)}"
TARGETS="${TARGETS:-quarl_engine_tests quarl_framework_tests quarl_graph_tests quarl_editor_tests}"

case "$KIND" in
    thread)  BUILD="$ROOT/build-tsan" ;;
    address) BUILD="$ROOT/build-asan" ;;
    *) echo "usage: $0 [thread|address] [ctest regex]" >&2; exit 2 ;;
esac

export CCACHE_BASEDIR="$ROOT"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUARL_SANITIZER="$KIND" -DQUARL_BUILD_BENCH=OFF
# shellcheck disable=SC2086  # one word per target
cmake --build "$BUILD" -j "$JOBS" --target $TARGETS

# Each report goes to a file of its own, named after the process, and is summed up below.
REPORTS="$BUILD/sanitizer-reports"
rm -rf "$REPORTS" && mkdir -p "$REPORTS"
SUPPRESSIONS="$ROOT/tests"
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 history_size=4 suppressions=$SUPPRESSIONS/tsan.supp log_path=$REPORTS/tsan ${TSAN_OPTIONS:-}"
export ASAN_OPTIONS="detect_stack_use_after_return=1 check_initialization_order=1 log_path=$REPORTS/asan ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"

# Programs left unbuilt show up as "..._NOT_BUILT"; the standalone check needs the app itself.
cd "$BUILD"
status=0
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure -j "$JOBS" -E "_NOT_BUILT$|^StandaloneAppStarts$" ${REGEX:+-R "$REGEX"} || status=$?

reports=("$REPORTS"/*)
if [ -e "${reports[0]}" ]; then
    echo "== ${#reports[@]} process(es) reported; one line per kind of report, most frequent first (files in $REPORTS):"
    grep -h "^SUMMARY:" "$REPORTS"/* | sort | uniq -c | sort -rn
    status=1
else
    echo "== no sanitizer reports"
fi
exit "$status"
