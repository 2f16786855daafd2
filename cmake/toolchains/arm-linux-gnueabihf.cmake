# Cross-build for 32-bit ARM Linux (armhf: ARMv7, hard float) with Debian's
# g++-arm-linux-gnueabihf; the programs built run on this machine through
# qemu-user (qemu-user-static), which is how CTest and the tests that start
# qtally run them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run with Debian's own armhf libraries (multiarch: dpkg
# --add-architecture armhf, then libc6:armhf and libstdc++6:armhf), as on an
# armhf Debian machine, for the reason given in aarch64-linux-gnu.cmake.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm-static)
