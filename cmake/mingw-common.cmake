# What the two mingw-w64 toolchains share; each sets VK_MINGW_PREFIX and CMAKE_SYSTEM_PROCESSOR
# first. POSIX thread model (std::thread and std::mutex need it with GCC 12), fully static so
# that no runtime DLLs have to travel with the programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${VK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VK_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The programs are linked by lld where it is installed: the compiler driver takes its link step
# from the folder given with -B (mingw-lld/collect2 runs ld.lld), since Debian's mingw-w64
# compilers run their GNU linker whatever -fuse-ld says. GNU ld takes 5 to 17 seconds for each
# of the large static test programs, lld a fraction of a second. Without lld the GNU linker
# stays.
find_program(VK_MINGW_LLD NAMES ld.lld)
if(VK_MINGW_LLD)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -B${CMAKE_CURRENT_LIST_DIR}/mingw-lld/")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -B${CMAKE_CURRENT_LIST_DIR}/mingw-lld/")
  string(APPEND CMAKE_MODULE_LINKER_FLAGS_INIT " -B${CMAKE_CURRENT_LIST_DIR}/mingw-lld/")
endif()
