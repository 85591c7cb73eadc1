# Shared set-up of run.sh and test.sh: packages, compiler cache, configure, build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${CORVANE_BUILD_DIR:-$ROOT/build}"

ensure_packages() {
    local wanted missing=()
    wanted=$(grep -v '^\s*#' "$ROOT/scripts/packages.txt" | grep -v '^\s*$')
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

setup_env() {
    # ccache's base folder and hash settings come with the build's compiler launcher (cmake/Toolchain.cmake).
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        export XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/corvane-runtime-$(id -u)"
        mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    fi
}

# The sanitizers' settings of a run of test programs built with CORVANE_SANITIZE: any report ends
# the program with a failure; leaks outside our code are suppressed by library (scripts/lsan.supp).
export_sanitizer_options() {
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
}

# configure [cmake options...]: configures $BUILD_DIR once, as a plain "cmake -B build -G Ninja"
# does (Release unless CORVANE_BUILD_TYPE says otherwise); later builds reconfigure it as needed.
configure() {
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja ${CORVANE_BUILD_TYPE:+-DCMAKE_BUILD_TYPE="$CORVANE_BUILD_TYPE"} "$@"
    fi
}

# build [targets...]: builds the targets named, or everything.
build() {
    cmake --build "$BUILD_DIR" -j "${CORVANE_JOBS:-$(nproc)}" ${1:+--target "$@"}
}

configure_and_build() {
    configure "$@"
    build
}
