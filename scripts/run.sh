#!/usr/bin/env bash
# Builds Halvecor, starts the reference signal service on 127.0.0.1:8080 with a
# demo account and a few published signals, and runs the client against it.
# The service stops when the client ends.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then
  scripts/install-deps.sh
fi

build=${HALVECOR_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target halvecor halvecor-signal-service

service="$build/bin/halvecor-signal-service"
port=${HALVECOR_DEMO_PORT:-8080}
data=${HALVECOR_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/halvecor-demo}
db="$data/signals.db"
mkdir -p "$data"

if [ ! -f "$db" ]; then
  "$service" admin --db "$db" init
  "$service" admin --db "$db" add-user demo demo123 --balance 25.00 --account 2104571
  "$service" admin --db "$db" add-user broke broke123 --balance 0 --account 2104571
  "$service" admin --db "$db" add-user nosub nosub123 --balance 10.00
  "$service" admin --db "$db" publish $'EURUSD: ПОКУПКА по 1.0850\nСтоп-лосс 1.0810, тейк-профит 1.0930'
  "$service" admin --db "$db" publish $'GBPUSD: ПРОДАЖА по 1.2715\nСтоп-лосс 1.2760, тейк-профит 1.2630'
  "$service" admin --db "$db" publish $'XAUUSD: ПОКУПКА по 2035.40\nСтоп-лосс 2021.00, тейк-профит 2062.00'
fi

"$service" serve --db "$db" --listen 127.0.0.1 --port "$port" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true' EXIT

echo "Signal service on http://127.0.0.1:$port (database $db)"
echo "Sign in as demo / demo123. Publish a signal while the client runs:"
echo "  $service admin --db \"$db\" publish \$'EURUSD: ПОКУПКА по 1.0860\\nСтоп-лосс 1.0820'"

HALVECOR_SERVICE_HOST="127.0.0.1:$port" HALVECOR_SERVICE_SCHEME=http "$build/bin/halvecor"
