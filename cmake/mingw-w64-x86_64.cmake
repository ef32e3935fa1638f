# CMake toolchain file: 64-bit Windows with Debian's mingw-w64 cross compiler (GCC, posix threads).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DTOUCH_WINDOWS_PREFIX=<folder of the cross-built libraries> -DWX_CONFIG=<that folder>/bin/wx-config
#
# tools/windows.sh builds that folder (wxMSW, its image and XML libraries, GoogleTest) and calls this.
# Programs are linked fully static (C++ runtime, libgcc, winpthread), so they need no DLL beyond Windows' own.
# Tests run under Wine through tools/wine-run.sh, in a Wine prefix of the build folder's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOUCH_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOUCH_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOUCH_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOUCH_MINGW_TRIPLET}-windres)

# Libraries, headers and CMake packages come from the cross compiler's own folder and the cross-built
# libraries, never from the Linux side; programs (wx-config, msgfmt, ...) are the Linux side's.
set(TOUCH_WINDOWS_PREFIX "" CACHE PATH "Folder of the cross-built libraries (tools/windows.sh deps)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOUCH_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${TOUCH_MINGW_TRIPLET} ${TOUCH_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthread linked in, so that a program runs on a Windows without them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# add_test and gtest_discover_tests run the programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
