# Cross-build for Windows x86-64 with Debian's MinGW-w64 (posix thread model: GCC's win32 model
# has no std::thread or std::mutex). Tests run under Wine as the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CV_MINGW_PREFIX}-windres)

# Only the toolchain's own headers and libraries: the host's /usr/include holds glibc headers
# that must never reach this compiler.
set(CMAKE_FIND_ROOT_PATH /usr/${CV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained image: the C and C++ runtimes and winpthreads linked in, so the exe
# imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(CV_WINE NAMES wine wine64)
if(CV_WINE)
  # Through a small runner that starts a program once more when Wine ended it unheard.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
