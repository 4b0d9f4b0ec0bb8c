#!/usr/bin/env bash
# Installs what is missing, builds Marlovex and starts it; arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLOVEX_BUILD_TESTS=OFF
cmake --build "$build" --target marlovex

app="$build/app/marlovex"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Marlovex under Xvfb."
    exec xvfb-run -a "$app" "$@"
fi
exec "$app" "$@"
