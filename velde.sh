#!/usr/bin/env bash
# One entry point for setting up, building, testing and running Velde.
#   ./velde.sh deps      install the Debian packages of scripts/deps.txt that are missing
#   ./velde.sh build     configure and build (build/)
#   ./velde.sh test      deps + build + every test
#   ./velde.sh sanitize  the tests again under AddressSanitizer and UBSan (build-asan/)
#   ./velde.sh demo      deps + build + pack and run the demo game
#   ./velde.sh fuzz      the fuzzers for FUZZ_SECONDS each (build-fuzz/)
#   ./velde.sh bench     deps + release build + benchmarks
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}

missing_packages() {
    local p
    grep -vE '^\s*(#|$)' scripts/deps.txt | while read -r p; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

deps() {
    local missing
    missing=$(missing_packages | tr '\n' ' ')
    [ -z "${missing// /}" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "velde: installing $missing"
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing ||
            { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing; }
    else
        echo "velde: missing packages; run:  sudo apt-get install -y $missing" >&2
        exit 1
    fi
}

configure() { # dir build-type [extra cmake args]
    local dir=$1 type=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
}

# The builds keep line tables only (-g1): backtraces and sanitizer reports still name file and
# line, and a build takes about a quarter less time than with full debug information.
LINES_ONLY="-g1"

build() {
    configure build RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $LINES_ONLY -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $LINES_ONLY -DNDEBUG"
    cmake --build build -j "$JOBS"
}

run_tests() { # dir
    ctest --test-dir "$1" --output-on-failure -j "$JOBS" --timeout 600
}

case "${1:-}" in
deps) deps ;;
build) deps && build ;;
test) deps && build && run_tests build ;;
sanitize)
    deps
    configure build-asan Debug -DVELDE_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS_DEBUG="$LINES_ONLY" -DCMAKE_CXX_FLAGS_DEBUG="$LINES_ONLY"
    cmake --build build-asan -j "$JOBS"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_tests build-asan
    ;;
fuzz)
    deps
    # Checks and assertions on, optimised enough that a short run covers ground.
    configure build-fuzz Debug -DVELDE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS_DEBUG="$LINES_ONLY -O1" -DCMAKE_CXX_FLAGS_DEBUG="$LINES_ONLY -O1"
    cmake --build build-fuzz -j "$JOBS" --target velde_fuzzers
    for f in build-fuzz/fuzz/fuzz_*; do
        [ -x "$f" ] || continue
        name=$(basename "$f")
        echo "velde: fuzzing $name for ${FUZZ_SECONDS:-30}s"
        seeds="fuzz/corpus/$name"
        mkdir -p "build-fuzz/corpus/$name" "build-fuzz/artifacts/$name"
        # New inputs go to the first corpus directory; the checked-in seeds are read only.
        if ! "$f" -max_total_time="${FUZZ_SECONDS:-30}" -artifact_prefix="build-fuzz/artifacts/$name/" \
            "build-fuzz/corpus/$name" $([ -d "$seeds" ] && echo "$seeds") >"build-fuzz/$name.log" 2>&1; then
            tail -n 40 "build-fuzz/$name.log" >&2
            echo "velde: fuzzer $name found a crash (see build-fuzz/$name.log and build-fuzz/artifacts/$name/)" >&2
            exit 1
        fi
    done
    ;;
demo)
    deps && build
    exec "$ROOT/examples/demo/run.sh" "$ROOT/build"
    ;;
bench)
    deps
    configure build-release Release
    cmake --build build-release -j "$JOBS"
    for b in build-release/bench/bench_*; do
        [ -x "$b" ] && "$b" --benchmark_min_time=0.2
    done
    ;;
*)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
