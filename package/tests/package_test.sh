#!/usr/bin/env bash
# The package test, one step per call, in the order ctest runs them:
#   install        installs the build into SCRATCH/prefix and writes the page
#   headers        every installed header compiles alone, with pkg-config's one -I
#   exports        the modules export C names only
#   pkgconfig-c    user_render.c, built with pkg-config as C11, runs
#   pkgconfig-cxx  user_render.cpp, built with pkg-config as C++17, runs
#   cmake          both, built by a CMake project through find_package, run
# Environment: QV_BUILD_DIR, QV_SCRATCH, QV_CMAKE, QV_CC, QV_CXX, QV_SOURCES
# (this folder), QV_WRITE_TIFF (the program that writes the page), QV_FLAGS:
# the flags every program of this build needs (its sanitizers), and
# QV_C_LINK_FLAGS: what a C program links besides.
set -euo pipefail

step=${1:?step}
prefix=$QV_SCRATCH/prefix
page=$QV_SCRATCH/page.tif
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
read -r -a flags <<<"${QV_FLAGS:-}"
read -r -a clink <<<"${QV_C_LINK_FLAGS:-}"
warnings=(-Wall -Wextra -Wpedantic -Werror)

# Runs a program with its platform folders in the scratch folder.
run() {
    local home=$QV_SCRATCH/home
    mkdir -p -m 700 "$home" "$home/run" "$home/tmp"
    env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        XDG_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp" QV_WINDOWS_DIR="$home/windows" \
        QV_SYSTEM_DIR="$home/system" "$@"
}

# The ZWF file a program saved holds one page (the program checked what).
saved() {
    [ -s "$1" ] || { echo "package_test: $1 was not written" >&2; exit 1; }
}

case "$step" in
install)
    rm -rf "$QV_SCRATCH"
    mkdir -p "$QV_SCRATCH"
    "$QV_CMAKE" --install "$QV_BUILD_DIR" --prefix "$prefix" >"$QV_SCRATCH/install.log"
    "$QV_WRITE_TIFF" "$page"
    ;;
headers)
    read -r -a include <<<"$(pkg-config --cflags quorvane-zpage32)"
    cd "$prefix/include/quorvane"
    # The modules' headers and the platform records they use are C and C++;
    # the rest of the platform layers' headers are C++.
    c_headers=(zpage/*.h zimage/*.h zfile/*.h zscan/*.h zprint/*.h win/types.h win/message.h
        win/palette.h)
    bad=0
    for h in "${c_headers[@]}"; do
        echo "#include <$h>" | "$QV_CC" -std=c11 "${warnings[@]}" "${include[@]}" -fsyntax-only \
            -x c - || { echo "package_test: $h does not compile as C11" >&2; bad=1; }
    done
    for h in $(find . -name '*.h' | sed 's|^\./||' | sort); do
        echo "#include <$h>" | "$QV_CXX" -std=c++17 "${warnings[@]}" "${include[@]}" \
            -fsyntax-only -x c++ - || { echo "package_test: $h does not compile as C++17" >&2; bad=1; }
    done
    exit $bad
    ;;
exports)
    bad=0
    for lib in ZPage32 Zimage Zfile Zscan32 Zprint32; do
        mangled=$(nm -D --defined-only "$prefix/lib/lib$lib.so" | awk '$3 ~ /^_Z/ {print $3}')
        if [ -n "$mangled" ]; then
            echo "package_test: lib$lib.so exports C++ names: $mangled" >&2
            bad=1
        fi
    done
    exit $bad
    ;;
pkgconfig-c)
    out=$QV_SCRATCH/c
    mkdir -p "$out"
    libdir=$(pkg-config --variable=libdir quorvane-zpage32)
    # shellcheck disable=SC2046  # pkg-config's flags are words
    "$QV_CC" -std=c11 "${warnings[@]}" "${flags[@]}" -o "$out/user_render" \
        "$QV_SOURCES/user_render.c" $(pkg-config --cflags --libs quorvane-zpage32 quorvane-zimage) \
        -Wl,-rpath,"$libdir" "${clink[@]}"
    run "$out/user_render" "$page" "$out/page.zwf"
    saved "$out/page.zwf"
    ;;
pkgconfig-cxx)
    out=$QV_SCRATCH/cxx
    mkdir -p "$out"
    libdir=$(pkg-config --variable=libdir quorvane-zpage32)
    # shellcheck disable=SC2046
    "$QV_CXX" -std=c++17 "${warnings[@]}" "${flags[@]}" -o "$out/user_render_cxx" \
        "$QV_SOURCES/user_render.cpp" \
        $(pkg-config --cflags --libs quorvane-zpage32 quorvane-platform-gdi) -Wl,-rpath,"$libdir"
    run "$out/user_render_cxx" "$page" "$out/page.zwf"
    saved "$out/page.zwf"
    ;;
cmake)
    out=$QV_SCRATCH/cmake
    "$QV_CMAKE" -S "$QV_SOURCES/outside" -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_COMPILER="$QV_CC" -DCMAKE_CXX_COMPILER="$QV_CXX" \
        -DCMAKE_C_FLAGS="${QV_FLAGS:-}" -DCMAKE_CXX_FLAGS="${QV_FLAGS:-}" \
        -DCMAKE_EXE_LINKER_FLAGS="${QV_C_LINK_FLAGS:-}" \
        -DQV_USER_SOURCES="$QV_SOURCES" >"$out.log"
    "$QV_CMAKE" --build "$out" >>"$out.log"
    run "$out/user_render" "$page" "$out/c.zwf"
    run "$out/user_render_cxx" "$page" "$out/cxx.zwf"
    saved "$out/c.zwf"
    saved "$out/cxx.zwf"
    ;;
*)
    echo "package_test: unknown step $step" >&2
    exit 2
    ;;
esac
