# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix thread model, which Qt needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come only from MinGW and the Windows SDK prefixes, never from the host;
# packages may also be found by their prefix so that Qt can reach its host tools.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
if(DEFINED ENV{ORVANE_WIN_SDK_ROOTS})
  string(REPLACE ":" ";" _roots "$ENV{ORVANE_WIN_SDK_ROOTS}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${_roots})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
