#!/usr/bin/env bash
# Builds the tool for 64-bit Windows on this machine with MinGW-w64 into build-windows/ (or
# $FABRANO_WINDOWS_BUILD_DIR): the MinGW and Wine packages, then libzip, libmspack and GoogleTest from
# Debian's own sources into the build folder (once), then the tree. Its tests run under Wine:
# scripts/test-windows.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRANO_WINDOWS_BUILD_DIR:-$root/build-windows}"
third_party="${FABRANO_THIRD_PARTY:-$build/third-party}"
prefix="$third_party/prefix"
jobs="$(nproc)"

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
# fonts-wine: Wine's own fonts (MS Sans Serif, Tahoma), which the windows are drawn with as on Windows.
"$root/scripts/install-packages.sh" g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 fonts-wine dpkg-dev cmake make \
  nlohmann-json3-dev googletest zip unzip cabextract

toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DFABRANO_THIRD_PARTY="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix"
       -DCMAKE_BUILD_TYPE=Release)

# Debian's sources of the libraries, fetched through a source list of our own that is removed again,
# so the machine's own apt setup stays as it was.
fetch_sources() {
  local list=/etc/apt/sources.list.d/fabrano-windows-sources.sources
  mkdir -p "$third_party/src"
  (cd "$third_party/src" && ls -d libzip-*/ libmspack-*/ >/dev/null 2>&1) && return
  trap '$sudo_cmd rm -f "$list"' RETURN
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
    $sudo_cmd tee "$list" >/dev/null
  $sudo_cmd apt-get update -q -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0
  (cd "$third_party/src" && apt-get source -q libzip libmspack \
     -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=-)
  $sudo_cmd rm -f "$list"
  $sudo_cmd apt-get update -q >/dev/null
}

if [ ! -f "$prefix/.built" ]; then
  fetch_sources
  libzip_src="$(ls -d "$third_party"/src/libzip-*/ | head -1)"
  cmake -S "$libzip_src" -B "$third_party/build/libzip" "${cross[@]}" -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >/dev/null
  cmake --build "$third_party/build/libzip" -j "$jobs" --target install >/dev/null

  mspack_src="$(ls -d "$third_party"/src/libmspack-*/ | head -1)"
  [ -f "$mspack_src/libmspack/configure" ] && mspack_src="$mspack_src/libmspack"
  mkdir -p "$third_party/build/libmspack"
  (cd "$third_party/build/libmspack" &&
     "$mspack_src/configure" --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --prefix="$prefix" \
       --disable-shared >/dev/null &&
     make -j "$jobs" >/dev/null && make install >/dev/null)

  cmake -S /usr/src/googletest -B "$third_party/build/googletest" "${cross[@]}" -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$third_party/build/googletest" -j "$jobs" --target install >/dev/null

  # The JSON library is headers alone: the Linux package's serve.
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  touch "$prefix/.built"
fi

cmake -S "$root" -B "$build" "${cross[@]}" -DFABRANO_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j "$jobs"
