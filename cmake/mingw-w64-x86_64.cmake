# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DGLEW_INCLUDE_DIR=<glew>/include -DGLEW_STATIC_LIB=<glew>/lib/libglew32s.a
# scripts/windows.sh builds that GLEW and runs the result under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORV_MINGW_PREFIX x86_64-w64-mingw32)
# The -posix compilers by name: the plain names follow update-alternatives and may point
# at the win32 thread model, which has no std::mutex or std::call_once in GCC 12.
set(CMAKE_C_COMPILER ${ORV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ORV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A Windows host loads our DLL without MinGW's runtime DLLs beside it, and Wine runs the
# test programs without them: the C and C++ runtimes and winpthread go in statically
# (otherwise loading fails with error 126, "module not found").
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the test programs through Wine when it is installed.
find_program(ORV_WINE_PROGRAM wine)
if(ORV_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORV_WINE_PROGRAM})
endif()
