# Cross toolchain for the Windows product: 32-bit.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VK_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# CTest runs the Windows test programs under Wine (on machines that can run 32-bit code).
find_program(VK_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VK_WINE})
