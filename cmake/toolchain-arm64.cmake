# SPDX-License-Identifier: MIT
# Cross build for arm64 on a Debian amd64 machine, against Debian's multiarch packages: the compilers of
# crossbuild-essential-arm64, the arm64 libraries in /usr/lib/aarch64-linux-gnu, the shared headers in
# /usr/include, and the amd64 Qt tools (moc, uic, rcc) of qt6-base-dev-tools. scripts/arm64.sh installs them.
#   cmake -S . -B build-arm64 --toolchain cmake/toolchain-arm64.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(_sorvelin_triplet aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${_sorvelin_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${_sorvelin_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${_sorvelin_triplet})

# Multiarch keeps both architectures under one root: libraries and packages are looked up for arm64 only
# (the library architecture picks /usr/lib/aarch64-linux-gnu), programs are the build machine's own.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the arm64 .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${_sorvelin_triplet}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Qt's build tools run here: the amd64 ones.
set(QT_HOST_PATH /usr CACHE PATH "Where the build machine's Qt tools live")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "The CMake files of those tools")

# The arm64 programs (tests, the station under test, the benchmarks) run here through user-mode emulation;
# CTest puts it in front of every test program, and the script tests hand it on to the station they start.
find_program(SORVELIN_QEMU_AARCH64 qemu-aarch64-static)
if(SORVELIN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${SORVELIN_QEMU_AARCH64}")
endif()
