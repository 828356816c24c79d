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

# --- editor stubs --------------------------------------------------------------------
# Annotations of every script class for the Lua language server (.luarc.json reads them).
"$VELDE" stubs "$HERE/project/.stubs" >/dev/null

# --- reference game server -----------------------------------------------------------
# Started on a free loopback port with the demo's schema, handler scripts and the server
# halves of the demo keys; its port reaches the game through $WORK/settings.json.
"$VELDE" server --port 0 --schema "$HERE/project/Assets/GameResources/Protocol/demo_protocol.txt" \
    --scripts "$HERE/server/scripts" --private-key "$HERE/server/keys/server_private.pem" \
    --public-key "$HERE/server/keys/client_public.pem" >"$WORK/game_server.out" &
PIDS+=($!)
GAME_PORT=""
for _ in $(seq 1 100); do
    GAME_PORT=$(sed -n 's/^port=\([0-9][0-9]*\)$/\1/p' "$WORK/game_server.out" | head -n 1)
    [ -n "$GAME_PORT" ] && break
    kill -0 "${PIDS[-1]}" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$GAME_PORT" ]; then
    echo "run.sh: the reference game server did not start" >&2
    exit 1
fi
sed -i "s/\"serverPort\": [0-9]*/\"serverPort\": $GAME_PORT/" "$WORK/settings.json"

# --- update server -------------------------------------------------------------------
# The update: the project with update/ laid over it (a new script module, version 1.0.1),
# published against the packaged tree and served by nginx on a free loopback port. The URL
# reaches the game through the packaged HotUpdateConfig.json, switched on here.
mkdir -p "$WORK/update-project" "$WORK/www" "$WORK/nginx/tmp"
cp -R "$HERE/project/." "$WORK/update-project/"
cp -R "$HERE/update/." "$WORK/update-project/"
rm -f "$WORK/update-project/README.md"
"$VELDE" pack "$WORK/update-project" "$WORK/update-packed" >/dev/null
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
UPDATE_PORT=""
for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 40000))
    cat >"$WORK/nginx/nginx.conf" <<NGINX_CONF
daemon off;
$([ "$(id -u)" = 0 ] && echo "user root;")
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log warn;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path $WORK/nginx/tmp/body;
    proxy_temp_path $WORK/nginx/tmp/proxy;
    fastcgi_temp_path $WORK/nginx/tmp/fastcgi;
    uwsgi_temp_path $WORK/nginx/tmp/uwsgi;
    scgi_temp_path $WORK/nginx/tmp/scgi;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$port;
        root $WORK/www;
    }
}
NGINX_CONF
    "$NGINX" -p "$WORK/nginx/" -c "$WORK/nginx/nginx.conf" 2>>"$WORK/nginx/error.log" &
    nginx_pid=$!
    for _ in $(seq 1 50); do
        if curl -s -o /dev/null "http://127.0.0.1:$port/"; then UPDATE_PORT=$port; break; fi
        kill -0 "$nginx_pid" 2>/dev/null || break
        sleep 0.05
    done
    if [ -n "$UPDATE_PORT" ]; then PIDS+=("$nginx_pid"); break; fi
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
done
if [ -z "$UPDATE_PORT" ]; then
    echo "run.sh: nginx did not start for the update server" >&2
    cat "$WORK/nginx/error.log" >&2 || true
    exit 1
fi
UPDATE_URL="http://127.0.0.1:$UPDATE_PORT/testGame"
# The update is signed with a key pair made for this run; the game holds the public key
# (hotupdate.publicKey in $WORK/settings.json) and installs only what the key signed.
"$VELDE" keygen "$WORK/keys" >/dev/null
sed -i "s#\"publicKey\": \"[^\"]*\"#\"publicKey\": \"$(cat "$WORK/keys/update_public_key.txt")\"#" "$WORK/settings.json"
"$VELDE" publish "$WORK/packaged" "$WORK/update-packed" "$WORK/www/testGame" --version 1.0.1 \
    --url "$UPDATE_URL" --content "Demo update: adds Demo/UpdateNews.lua" --sign-key "$WORK/keys/update_private.pem"
sed -i -e 's/"CheckUpdate": false/"CheckUpdate": true/' \
    -e "s#\"CenterUrl\": \"[^\"]*\"#\"CenterUrl\": \"$UPDATE_URL/{0}/{1}?t={2}\"#" \
    "$WORK/packaged/HotUpdateConfig.json"

# --- the game ------------------------------------------------------------------------
"$VELDE" run --packaged "$WORK/packaged" --persistent "$WORK/persistent" \
    --settings "$WORK/settings.json" --frames 3600 --fps 60

# --- pictures ------------------------------------------------------------------------
# The scripts took pictures of what they showed; they are kept beside the build.
SHOTS="$BUILD/demo-screenshots"
rm -rf "$SHOTS"
mkdir -p "$SHOTS"
cp "$WORK/persistent/screenshots/"*.png "$SHOTS/"
echo "Pictures of the demo: $SHOTS"
