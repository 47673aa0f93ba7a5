# Cross-building gmecm for arm64 (a Raspberry Pi 3/4/5 running 64-bit Debian or Raspberry
# Pi OS) on a Debian machine: crossbuild-essential-arm64 and the arm64 -dev packages
# (dpkg --add-architecture arm64). The unit tests run under qemu-aarch64-static.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Headers and libraries of the arm64 packages only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config reads the arm64 packages' .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# What the build runs of its own output (GoogleTest's test listing) and CTest runs.
# GMECM_QEMU_USER tells the tests where they run (tests/support/qemu_user.hpp).
set(CMAKE_CROSSCOMPILING_EMULATOR env GMECM_QEMU_USER=1 qemu-aarch64-static -L /usr/aarch64-linux-gnu)
