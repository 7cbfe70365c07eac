# Cross toolchain for the Windows test build: the same sources as the 32-bit product, built for
# x86-64. Machines whose kernel runs no 32-bit user code cannot start 32-bit Windows programs
# under Wine, so the tests run as 64-bit programs there; the product itself stays 32-bit.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VK_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Wine's 64-bit loader, called directly: the "wine" front script prefers the 32-bit loader when
# that is installed, even on kernels that cannot run it.
find_program(VK_WINE64 wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
if(NOT VK_WINE64)
  find_program(VK_WINE64 wine64 REQUIRED)
endif()
# Through a wrapper that names the exit code of a program that failed: a Wine start that dies
# early leaves no output of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine/run-program.sh ${VK_WINE64})
