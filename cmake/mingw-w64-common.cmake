# What both Windows cross-builds share; included by mingw-w64-x86_64.cmake and
# mingw-w64-i686.cmake after they name the processor and the triple. Debian's
# MinGW-w64, posix threads variant: std::thread and friends need it.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${quenz_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${quenz_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${quenz_mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${quenz_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run the executables under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# GCC 12 at -O2 warns of overlapping copies inside libstdc++'s own
# std::string operator+ (GCC bug 105329), in code that has none.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
