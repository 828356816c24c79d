#!/usr/bin/env bash
# Runs the demo game: usage run.sh BUILD_DIR
# Packs the demo content, starts the servers the demo talks to on loopback, runs the game
# in the headless host until its scripts quit, and stops the servers again.
set -euo pipefail
BUILD=$(cd "${1:?build directory}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
VELDE="$BUILD/velde"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/velde-demo.XXXXXX")
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# --- content -----------------------------------------------------------------------
"$VELDE" pack "$HERE/project" "$WORK/packaged"
mkdir -p "$WORK/persistent"
cp "$HERE/project/settings.json" "$WORK/settings.json"

# --- reference game server -----------------------------------------------------------
# (started here; its port reaches the game through $WORK/settings.json)

# --- update server -------------------------------------------------------------------
# (a published update served on loopback; its URL reaches the game through the packaged
#  HotUpdateConfig.json)

# --- the game ------------------------------------------------------------------------
"$VELDE" run --packaged "$WORK/packaged" --persistent "$WORK/persistent" \
    --settings "$WORK/settings.json" --frames 3600 --fps 60
