# Shared settings of the Windows cross build; sourced by the scripts beside it.
# Everything built lands in one cache folder outside the work tree:
#   apt/        a private apt configuration with deb-src lines (the machine's sources stay untouched)
#   src/        unpacked Debian source packages
#   build/      build trees
#   toolchain/  x86_64-w64-mingw32-* names for the posix-thread compilers (Qt wants one prefix)
#   qt/         Qt 5 for Windows (host tools run here, libraries are Windows DLLs)
#   deps/       ICU, libzip, Poppler and their own dependencies, as Windows DLLs
#   stamps/     one file per finished component, so a second run skips it
# shellcheck shell=bash

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cache="${CORVANEL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanel-windows}"
triplet=x86_64-w64-mingw32
jobs="$(nproc)"

toolchain_dir="$cache/toolchain/bin"
qt_prefix="$cache/qt"
deps_prefix="$cache/deps"
src_dir="$cache/src"
build_root="$cache/build"
stamps="$cache/stamps"

mingw_runtime_dir="/usr/lib/gcc/$triplet/12-posix"
mingw_sysroot_lib="/usr/$triplet/lib"

# Wine without the wine wrapper package: the 64-bit loader itself.
wine_bin="$(command -v wine64 || true)"
[[ -n "$wine_bin" ]] || wine_bin=/usr/lib/wine/wine64
wine_prefix="$cache/wine"

windows_packages=(
    g++-mingw-w64-x86-64-posix
    gcc-mingw-w64-x86-64-posix
    binutils-mingw-w64-x86-64
    libz-mingw-w64-dev
    wine64
    dpkg-dev
    perl
    python3
    cmake
    ninja-build
    pkgconf
    fonts-dejavu-core
    fonts-liberation
    fonts-wqy-microhei
    poppler-data
    tesseract-ocr-chi-sim
    tesseract-ocr-eng
    qttranslations5-l10n
    nsis
)

# Every component scripts/windows/build-deps.sh builds, in build order.
windows_components=(qt icu libzip png jpeg freetype openjpeg iconv poppler tiff leptonica tesseract)

say() { printf '[windows] %s\n' "$*"; }

install_windows_packages() {
    local missing=() name status
    for name in "${windows_packages[@]}"; do
        status="$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null || true)"
        [[ "$status" == installed ]] || missing+=("$name")
    done
    ((${#missing[@]} == 0)) && return 0
    local sudo=()
    ((EUID == 0)) || sudo=(sudo)
    say "installing: ${missing[*]}"
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

make_toolchain_links() {
    mkdir -p "$toolchain_dir"
    local tool target
    for tool in gcc g++ cpp; do
        ln -sf "$(command -v "$triplet-$tool-posix")" "$toolchain_dir/$triplet-$tool"
    done
    for tool in ar ranlib nm strip objcopy objdump windres dlltool ld as; do
        target="$(command -v "$triplet-$tool" || true)"
        [[ -n "$target" ]] && ln -sf "$target" "$toolchain_dir/$triplet-$tool"
    done
}

# Windows DLLs are found through WINEPATH: Qt, the dependencies and the MinGW runtime.
wine_path() {
    local dirs=("$qt_prefix/bin" "$deps_prefix/bin" "$mingw_runtime_dir" "$mingw_sysroot_lib")
    local IFS=';'
    local out=()
    local d
    for d in "${dirs[@]}"; do out+=("Z:${d//\//\\}"); done
    printf '%s' "${out[*]}"
}
