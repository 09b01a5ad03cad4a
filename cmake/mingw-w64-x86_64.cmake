# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain
# (g++-mingw-w64-x86-64-posix). Use with
#   cmake -S . -B build/windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DVARKON_TESTS=OFF -DVARKON_BENCH=OFF
#   cmake --build build/windows --target varkon
# The program is linked statically: varkon.exe needs no DLL beyond those of
# Windows itself (KERNEL32.dll, msvcrt.dll).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VARKON_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${VARKON_MINGW_TRIPLE}-g++-posix ${VARKON_MINGW_TRIPLE}-g++
             REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${VARKON_MINGW_TRIPLE}-gcc-posix ${VARKON_MINGW_TRIPLE}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${VARKON_MINGW_TRIPLE}-windres)

# Headers and libraries from the Windows sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VARKON_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so the .exe runs on its own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
