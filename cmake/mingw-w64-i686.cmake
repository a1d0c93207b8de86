# Cross-builds for 32-bit Windows with Debian's MinGW-w64, for the 32-bit
# editions of Windows 7, 8.1 and 10 that cannot run the 64-bit build.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(quenz_mingw_triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# On 64-bit Windows a 32-bit process may then use 4 GiB rather than 2, so the
# picture decoder reaches the same 1 GiB limit as the 64-bit one before its
# address space runs out.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--large-address-aware")
