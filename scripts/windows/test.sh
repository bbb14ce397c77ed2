#!/usr/bin/env bash
# Cross-builds Corvanel for Windows and runs the whole test suite's Windows build under Wine.
# The first run builds the dependencies into the cache (see common.sh); later runs reuse them and
# only rebuild Corvanel.
#   scripts/windows/test.sh [build|test]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
mode="${1:-test}"
build="${CORVANEL_WINDOWS_BUILD_DIR:-$root/build-windows}"

"$root/scripts/windows/build-deps.sh"

prepare_wine_prefix() {
    [[ -f "$wine_prefix/.corvanel-ready" ]] && return 0
    say "preparing the Wine prefix"
    local run="$root/scripts/windows/wine-run"
    WINEDEBUG=-all WINEPREFIX="$wine_prefix" "$wine_bin" wineboot -i >/dev/null 2>&1 || true
    # Wine hands no QT_* variable to Windows programs: these come from the user's environment key.
    "$run" reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f >/dev/null
    "$run" reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f >/dev/null
    # A crashing program ends at once instead of waiting in Wine's debugger.
    "$run" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null
    "$run" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 1 /f >/dev/null
    # Chinese text in real (non-offscreen) windows: a CJK font as the dialog font.
    mkdir -p "$wine_prefix/drive_c/windows/Fonts"
    cp -f /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$wine_prefix/drive_c/windows/Fonts/" 2>/dev/null || true
    "$run" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v 'MS Shell Dlg 2' /d 'WenQuanYi Micro Hei' /f >/dev/null
    "$run" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v 'MS Shell Dlg' /d 'WenQuanYi Micro Hei' /f >/dev/null
    "$wine_bin" wineserver -w 2>/dev/null || WINEPREFIX="$wine_prefix" wineserver -w 2>/dev/null || true
    touch "$wine_prefix/.corvanel-ready"
}

# Windows has Arial, Times New Roman and Courier New, which Poppler draws PDFs' standard fonts
# with; Wine has none. Their metric twins stand in under Windows' file names.
provide_standard_fonts() {
    local fonts="$wine_prefix/drive_c/windows/Fonts" liberation=/usr/share/fonts/truetype/liberation
    [[ -d "$liberation" ]] || return 0
    mkdir -p "$fonts"
    local pair
    for pair in arial:Sans-Regular arialbd:Sans-Bold ariali:Sans-Italic arialbi:Sans-BoldItalic \
        times:Serif-Regular timesbd:Serif-Bold timesi:Serif-Italic timesbi:Serif-BoldItalic \
        cour:Mono-Regular courbd:Mono-Bold couri:Mono-Italic courbi:Mono-BoldItalic; do
        [[ -f "$fonts/${pair%%:*}.ttf" ]] || cp -f "$liberation/Liberation${pair#*:}.ttf" "$fonts/${pair%%:*}.ttf"
    done
}

started=$SECONDS
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCORVANEL_WINDOWS_CACHE="$cache"
fi
cmake --build "$build" --parallel "$jobs"
say "Corvanel built for Windows in $((SECONDS - started)) s"
[[ "$mode" == build ]] && exit 0

prepare_wine_prefix
provide_standard_fonts
# One wineserver for the whole run: tests started in parallel otherwise race to start their own,
# and a loser can hang after its last test.
wineserver_bin="$(dirname "$wine_bin")/wineserver"
[[ -x "$wineserver_bin" ]] || wineserver_bin="$(command -v wineserver)"
WINEPREFIX="$wine_prefix" "$wineserver_bin" -p 30 2>/dev/null || true # already running: fine
# Wine's own background processes (services, explorer) start with the first program and inherit
# its standard streams; started here, they hold no test's output pipe open after the test ends.
"$root/scripts/windows/wine-run" wineboot </dev/null >/dev/null 2>&1 || true
started=$SECONDS
cd "$build"
status=0
# Wine's window station copes with only so many threads making their message windows at once:
# past about eight parallel tests, Qt's event dispatcher sometimes gets none and the test crashes.
ctest --output-on-failure --parallel "$((jobs < 6 ? jobs : 6))" --no-tests=error --timeout 600 || status=$?
say "Windows suite under Wine took $((SECONDS - started)) s"
exit "$status"
