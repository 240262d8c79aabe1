# Sourced by the scripts: build settings shared by every command.
ORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$ORVANE_ROOT"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
ORVANE_JOBS="${ORVANE_JOBS:-$(nproc)}"

orvane_configure() {
    local dir="$1"; shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$ORVANE_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    fi
}
