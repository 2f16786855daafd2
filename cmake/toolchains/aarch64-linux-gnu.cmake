# Cross-build for aarch64 Linux with Debian's g++-aarch64-linux-gnu; the
# programs built run on this machine through qemu-user (qemu-user-static),
# which is how CTest and the tests that start qtally run them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run with Debian's own arm64 libraries (multiarch: dpkg
# --add-architecture arm64, then libc6:arm64 and libstdc++6:arm64), as on an
# arm64 Debian machine. Not with the cross sysroot's (-L
# /usr/aarch64-linux-gnu): under qemu 7.2 a fork with that C library never
# returns in the child.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static)
