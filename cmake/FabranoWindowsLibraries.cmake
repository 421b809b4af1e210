# libzip and libmspack as scripts/build-windows.sh builds them for Windows (static, into
# FABRANO_THIRD_PARTY), under the names the Linux build gets from pkg-config. As imported static
# libraries, what they need is linked after them.
find_library(FABRANO_WIN_LIBZIP NAMES libzip.a zip REQUIRED)
find_library(FABRANO_WIN_MSPACK NAMES libmspack.a mspack REQUIRED)
find_path(FABRANO_WIN_ZIP_INCLUDE zip.h REQUIRED)
find_package(ZLIB REQUIRED)

add_library(PkgConfig::LIBZIP STATIC IMPORTED)
set_target_properties(PkgConfig::LIBZIP PROPERTIES IMPORTED_LOCATION ${FABRANO_WIN_LIBZIP}
                      INTERFACE_INCLUDE_DIRECTORIES ${FABRANO_WIN_ZIP_INCLUDE}
                      INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;bcrypt;advapi32")

add_library(PkgConfig::MSPACK STATIC IMPORTED)
set_target_properties(PkgConfig::MSPACK PROPERTIES IMPORTED_LOCATION ${FABRANO_WIN_MSPACK}
                      INTERFACE_INCLUDE_DIRECTORIES ${FABRANO_WIN_ZIP_INCLUDE}
                      # Built with a 64-bit off_t; its callers must agree, or its structures differ.
                      INTERFACE_COMPILE_DEFINITIONS _FILE_OFFSET_BITS=64)
