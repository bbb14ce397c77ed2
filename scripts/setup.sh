#!/usr/bin/env bash
# Installs what is missing, builds, then starts Corvanel (run) or runs the whole test suite (test).
#   scripts/setup.sh run     build and start the application
#   scripts/setup.sh test    build and run every test through CTest
#   scripts/setup.sh test-windows
#                            cross-build for Windows and run the suite under Wine (the first run
#                            builds the Windows dependencies into a cache: see scripts/windows/)
set -euo pipefail

mode="${1:-run}"
case "$mode" in
run | test) ;;
test-windows)
    exec "$(dirname "${BASH_SOURCE[0]}")/windows/test.sh" test
    ;;
*)
    echo "usage: scripts/setup.sh run|test|test-windows" >&2
    exit 2
    ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANEL_BUILD_DIR:-$root/build}"
package_list="$root/scripts/debian-packages.txt"

install_missing_packages() {
    local wanted=() missing=() name status
    while read -r name; do
        [[ -z "$name" || "$name" == \#* ]] && continue
        wanted+=("$name")
    done <"$package_list"
    for name in "${wanted[@]}"; do
        status="$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null || true)"
        [[ "$status" == "installed" ]] || missing+=("$name")
    done
    ((${#missing[@]} == 0)) && return 0

    local sudo=()
    if ((EUID != 0)); then
        command -v sudo >/dev/null || {
            echo "Missing packages (${missing[*]}) and neither root nor sudo is available." >&2
            exit 1
        }
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

build_project() {
    local generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    if [[ ! -f "$build/CMakeCache.txt" ]]; then
        cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    cmake --build "$build" --parallel "$(nproc)"
}

install_missing_packages
build_project

if [[ "$mode" == test ]]; then
    cd "$build"
    exec ctest --output-on-failure --parallel "$(nproc)" --no-tests=error
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "No display available: start Corvanel under a virtual one with  xvfb-run -a scripts/setup.sh run" >&2
    exit 1
fi
exec "$build/corvanel"
