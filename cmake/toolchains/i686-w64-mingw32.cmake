# Cross-build for 32-bit Windows (x86) with the MinGW-w64 compilers (posix
# threads): the build for the machines that still run the board's DOS
# software, which 64-bit Windows cannot, down to Windows XP SP3. Linked
# statically like the x64 build; the tests run through 32-bit Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's 32-bit Wine (wine32:i386) starts with the wine loader.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QTALLY_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(QTALLY_WINE32 NAMES wine)
  if(QTALLY_WINE32)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QTALLY_WINE32})
  endif()
endif()
