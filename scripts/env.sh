# Sourced by the scripts: build settings shared by every command.
ORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$ORVANE_ROOT"
# The sanitizer and fuzz builds carry debug info, for which ccache would also hash the build folder:
# a fresh clone would then miss the cache for all of them. Stack traces keep their function names and
# line numbers; only the folder recorded in the debug info may be that of an earlier checkout.
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
ORVANE_JOBS="${ORVANE_JOBS:-$(nproc)}"

# orvane_configure PRESET [DIR]: configures a build folder from a preset of CMakePresets.json (the
# preset's own folder unless DIR is given), as `cmake --preset PRESET` does by hand. On a folder that
# is already configured this only brings its settings in line with the preset, in a second or two.
orvane_configure() {
    local preset="$1" dir="${2:-}"
    cmake -S "$ORVANE_ROOT" --preset "$preset" ${dir:+-B "$dir"} >/dev/null
}
