#!/usr/bin/env bash
# Builds the Windows versions of Corvanel's dependencies from Debian's own source packages into the
# cache (see common.sh). Each component is built once; a finished one is skipped on later runs.
#   scripts/windows/build-deps.sh                 every component, in order
#   scripts/windows/build-deps.sh qt icu ...      only those (they may run in parallel)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cmake_cross=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
    -DCORVANEL_WINDOWS_CACHE="$cache"
    -DCMAKE_INSTALL_PREFIX="$deps_prefix"
    -DBUILD_SHARED_LIBS=ON
)

done_already() { [[ -f "$stamps/$1" ]]; }
mark_done() { mkdir -p "$stamps" && date -u +%FT%TZ >"$stamps/$1"; }

# --- sources ---------------------------------------------------------------------------------

apt_dir="$cache/apt"
apt_options=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=root"
)

# deb-src lines for the mirrors the machine already uses (deb822 or one-line form).
write_source_list() {
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    local uris=() suites=() line
    if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
        local uri="" suite=""
        while IFS= read -r line; do
            case "$line" in
            URIs:*) uri="${line#URIs: }" ;;
            Suites:*) suite="${line#Suites: }" ;;
            "")
                [[ -n "$uri" && -n "$suite" ]] && uris+=("$uri") && suites+=("$suite")
                uri="" suite=""
                ;;
            esac
        done < <(cat /etc/apt/sources.list.d/*.sources && echo)
    fi
    {
        local i
        for i in "${!uris[@]}"; do
            local s
            for s in ${suites[$i]}; do echo "deb-src ${uris[$i]} $s main"; done
        done
        if ((${#uris[@]} == 0)); then
            echo "deb-src http://deb.debian.org/debian bookworm main"
            echo "deb-src http://deb.debian.org/debian bookworm-updates main"
            echo "deb-src http://deb.debian.org/debian-security bookworm-security main"
        fi
    } >"$apt_dir/sources.list"
}

# Unpacks one source package into src/ and prints its directory.
fetch_source() {
    local package="$1"
    local existing
    existing="$(find "$src_dir" -maxdepth 1 -mindepth 1 -type d -name "$2-*" -print -quit 2>/dev/null || true)"
    if [[ -z "$existing" ]]; then
        # A security update's source is sometimes missing on the mirror: fall back to the release's.
        (cd "$src_dir" && { apt-get "${apt_options[@]}" source -q "$package" >&2 ||
            apt-get "${apt_options[@]}" source -q "$package/$(. /etc/os-release && echo "$VERSION_CODENAME")" >&2; })
        existing="$(find "$src_dir" -maxdepth 1 -mindepth 1 -type d -name "$2-*" -print -quit)"
    fi
    [[ -n "$existing" ]] || {
        echo "source of $package not found after apt-get source" >&2
        exit 1
    }
    printf '%s\n' "$existing"
}

prepare_sources() {
    mkdir -p "$src_dir" "$build_root"
    if [[ ! -f "$apt_dir/updated" ]]; then
        write_source_list
        apt-get "${apt_options[@]}" update -q >&2
        touch "$apt_dir/updated"
    fi
}

# --- components -------------------------------------------------------------------------------

build_qt() {
    done_already qt && return 0
    local src build
    src="$(fetch_source qtbase-opensource-src qtbase-opensource-src)"
    build="$build_root/qtbase"
    rm -rf "$build" && mkdir -p "$build"
    say "Qt: configure (about 2 minutes)"
    # Debian's repack removed wintab and the bundled sqlite: their features go off.
    (cd "$build" && "$src/configure" -prefix "$qt_prefix" -opensource -confirm-license \
        -xplatform win32-g++ -device-option CROSS_COMPILE="$toolchain_dir/$triplet-" \
        -release -shared -opengl desktop -no-dbus -no-icu -qt-zlib -qt-pcre -qt-doubleconversion \
        -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -no-openssl -nomake examples -nomake tests \
        -no-feature-sql -no-feature-network -no-feature-tabletevent -no-compile-examples) >"$build/configure.log"
    say "Qt: build"
    make -C "$build" -j"$jobs" >"$build/make.log"
    make -C "$build" install >"$build/install.log"
    # The offscreen platform on Windows reads fonts only from <prefix>/lib/fonts.
    mkdir -p "$qt_prefix/lib/fonts"
    local font
    for font in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/liberation/*.ttf \
        /usr/share/fonts/truetype/wqy/wqy-microhei.ttc; do
        [[ -f "$font" ]] && cp -f "$font" "$qt_prefix/lib/fonts/"
    done
    # Qt's own Chinese texts, where a deployment puts them.
    mkdir -p "$qt_prefix/translations"
    cp -f /usr/share/qt5/translations/qtbase_zh_CN.qm "$qt_prefix/translations/" 2>/dev/null || true
    mark_done qt
}

build_icu() {
    done_already icu && return 0
    local src native cross
    src="$(fetch_source icu icu)"
    native="$build_root/icu-native"
    cross="$build_root/icu-cross"
    local disables=(--disable-tests --disable-samples --disable-extras --disable-layoutex --disable-icuio)
    say "ICU: native tools"
    rm -rf "$native" "$cross" && mkdir -p "$native" "$cross"
    (cd "$native" && "$src/source/configure" "${disables[@]}" >configure.log && make -j"$jobs" >make.log)
    say "ICU: Windows"
    (cd "$cross" && PATH="$toolchain_dir:$PATH" "$src/source/configure" --host="$triplet" \
        --with-cross-build="$native" --prefix="$deps_prefix" --enable-shared --disable-static "${disables[@]}" \
        CC="$triplet-gcc" CXX="$triplet-g++" >configure.log &&
        PATH="$toolchain_dir:$PATH" make -j"$jobs" >make.log && PATH="$toolchain_dir:$PATH" make install >install.log)
    # ICU installs its DLLs into lib/; Windows finds them beside the others in bin/.
    mkdir -p "$deps_prefix/bin"
    cp -f "$deps_prefix"/lib/icu*.dll "$deps_prefix/bin/" 2>/dev/null || true
    mark_done icu
}

cmake_component() {
    local name="$1" src="$2"
    shift 2
    local build="$build_root/$name"
    rm -rf "$build"
    cmake -S "$src" -B "$build" "${cmake_cross[@]}" "$@" >"$build_root/$name-configure.log"
    cmake --build "$build" --parallel "$jobs" >"$build_root/$name-build.log"
    cmake --install "$build" >"$build_root/$name-install.log"
}

build_libzip() {
    done_already libzip && return 0
    local src
    src="$(fetch_source libzip libzip)"
    say "libzip"
    cmake_component libzip "$src" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    mark_done libzip
}

build_png() {
    done_already png && return 0
    local src
    src="$(fetch_source libpng1.6 libpng1.6)"
    say "libpng"
    cmake_component png "$src" -DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    mark_done png
}

build_jpeg() {
    done_already jpeg && return 0
    local src
    src="$(fetch_source libjpeg-turbo libjpeg-turbo)"
    say "libjpeg-turbo"
    # No nasm here: the portable C code paths.
    cmake_component jpeg "$src" -DWITH_SIMD=OFF -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF
    mark_done jpeg
}

build_freetype() {
    done_already freetype && return 0
    local src
    src="$(fetch_source freetype freetype)"
    say "FreeType"
    cmake_component freetype "$src" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
        -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON
    mark_done freetype
}

build_openjpeg() {
    done_already openjpeg && return 0
    local src
    src="$(fetch_source openjpeg2 openjpeg2)"
    say "OpenJPEG"
    cmake_component openjpeg "$src" -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF -DBUILD_DOC=OFF
    mark_done openjpeg
}

# Poppler's C++ interface converts text only between UTF-8 and UTF-16; Windows has no iconv, so a
# small one of ours covering exactly those conversions stands in.
build_iconv() {
    done_already iconv && return 0
    say "iconv (UTF-8/UTF-16 only)"
    cmake_component iconv "$root/scripts/windows/iconv"
    mark_done iconv
}

build_poppler() {
    done_already poppler && return 0
    local src
    src="$(fetch_source poppler poppler)"
    say "Poppler"
    cmake_component poppler "$src" -DENABLE_CPP=ON -DENABLE_QT5=OFF -DENABLE_QT6=OFF -DENABLE_GLIB=OFF \
        -DENABLE_GOBJECT_INTROSPECTION=OFF -DENABLE_LIBCURL=OFF -DENABLE_NSS3=OFF \
        -DENABLE_BOOST=OFF -DENABLE_LIBTIFF=OFF -DWITH_Cairo=OFF -DENABLE_UTILS=OFF \
        -DBUILD_GTK_TESTS=OFF -DBUILD_QT5_TESTS=OFF -DBUILD_QT6_TESTS=OFF -DBUILD_CPP_TESTS=OFF \
        -DBUILD_MANUAL_TESTS=OFF -DENABLE_LIBOPENJPEG=openjpeg2 -DENABLE_DCTDECODER=libjpeg \
        -DRUN_GPERF_IF_PRESENT=OFF -DENABLE_UNSTABLE_API_ABI_HEADERS=OFF -DTESTDATADIR=/nonexistent \
        -DICONV_INCLUDE_DIR="$deps_prefix/include" -DICONV_LIBRARIES="$deps_prefix/lib/libiconv.a"
    # Chinese PDFs need the CMaps of poppler-data at <DLL dir>/../share/poppler.
    mkdir -p "$deps_prefix/share"
    rm -rf "$deps_prefix/share/poppler"
    cp -r /usr/share/poppler "$deps_prefix/share/poppler"
    mark_done poppler
}

# Text recognition: libtiff for Leptonica's own page formats (Tesseract reads its fonts through it),
# Leptonica, then Tesseract without its training tools, network or archive support.
build_tiff() {
    done_already tiff && return 0
    local src
    src="$(fetch_source tiff tiff)"
    say "libtiff"
    cmake_component tiff "$src" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF \
        -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF
    mark_done tiff
}

build_leptonica() {
    done_already leptonica && return 0
    local src
    src="$(fetch_source leptonlib leptonlib)"
    say "Leptonica"
    # OpenJPEG is found through pkg-config, which gives no library folder to a cross link.
    cmake_component leptonica "$src" -DSW_BUILD=OFF -DBUILD_PROG=OFF -DCMAKE_SHARED_LINKER_FLAGS="-L$deps_prefix/lib"
    mark_done leptonica
}

build_tesseract() {
    done_already tesseract && return 0
    local src
    src="$(fetch_source tesseract tesseract)"
    say "Tesseract"
    # It links "Ws2_32", as Windows spells it; MinGW's library is lower case.
    local libs="$cache/toolchain/lib"
    mkdir -p "$libs"
    ln -sf "/usr/$triplet/lib/libws2_32.a" "$libs/libWs2_32.a"
    cmake_component tesseract "$src" -DSW_BUILD=OFF -DOPENMP_BUILD=OFF -DGRAPHICS_DISABLED=ON \
        -DBUILD_TRAINING_TOOLS=OFF -DBUILD_TESTS=OFF -DDISABLE_ARCHIVE=ON -DDISABLE_CURL=ON -DINSTALL_CONFIGS=OFF \
        -DCMAKE_SHARED_LINKER_FLAGS="-L$deps_prefix/lib -L$libs" -DCMAKE_EXE_LINKER_FLAGS="-L$deps_prefix/lib -L$libs"
    mark_done tesseract
}

# --- main -------------------------------------------------------------------------------------

components=("$@")
((${#components[@]})) || components=("${windows_components[@]}")

install_windows_packages
make_toolchain_links
prepare_sources
started=$SECONDS
for component in "${components[@]}"; do
    "build_$component"
done
say "dependencies ready (${components[*]}) in $((SECONDS - started)) s"
