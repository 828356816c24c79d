#!/usr/bin/env bash
# Runs the demo game: usage run.sh BUILD_DIR
set -euo pipefail
BUILD=${1:?build directory}
HERE=$(cd "$(dirname "$0")" && pwd)
exec "$BUILD/velde" version
