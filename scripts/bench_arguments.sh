# Sourced first by the benches that take [BUILD_DIR [ROUNDS]] (bench_fps.sh,
# and through bench_namespace.sh bench_dmx.sh and bench_console.sh): sets
# script, build and rounds (default 2, or $default_rounds when set), and works
# from the top of the source tree.
set -euo pipefail
script=$(realpath "$0")
build=$(realpath "${1:-$(dirname "$script")/../build}")
rounds=${2:-${default_rounds:-2}}
cd "$(dirname "$script")/.."
