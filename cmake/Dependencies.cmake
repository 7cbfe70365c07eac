# Third-party libraries, all from Debian's packages (native and mingw-w64 variants).

# libgcrypt: digests and ciphers.
if(WIN32)
  find_library(VK_GCRYPT_LIB NAMES libgcrypt.a gcrypt REQUIRED)
  find_library(VK_GPGERROR_LIB NAMES libgpg-error.a gpg-error REQUIRED)
  find_path(VK_GCRYPT_INCLUDE gcrypt.h REQUIRED)
  add_library(vk_gcrypt INTERFACE)
  target_include_directories(vk_gcrypt SYSTEM INTERFACE ${VK_GCRYPT_INCLUDE})
  target_link_libraries(vk_gcrypt INTERFACE ${VK_GCRYPT_LIB} ${VK_GPGERROR_LIB} ws2_32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GCRYPT REQUIRED IMPORTED_TARGET libgcrypt)
  add_library(vk_gcrypt INTERFACE)
  target_link_libraries(vk_gcrypt INTERFACE PkgConfig::GCRYPT)
endif()

# nlohmann-json is header-only. The cross build must not see the host's /usr/include as a whole,
# so its one folder is linked into the build tree and that is put on the include path.
find_file(VK_NLOHMANN_DIR nlohmann PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(VK_NLOHMANN_DIR)
  set(_vk_json_inc ${CMAKE_BINARY_DIR}/_deps/json-include)
  file(MAKE_DIRECTORY ${_vk_json_inc})
  if(NOT EXISTS ${_vk_json_inc}/nlohmann)
    file(CREATE_LINK ${VK_NLOHMANN_DIR} ${_vk_json_inc}/nlohmann SYMBOLIC)
  endif()
  add_library(vk_json INTERFACE)
  target_include_directories(vk_json SYSTEM INTERFACE ${_vk_json_inc})
else()
  message(FATAL_ERROR "nlohmann-json not found (Debian package nlohmann-json3-dev)")
endif()

# GoogleTest: the host's packaged libraries natively; for mingw built from Debian's sources
# (package googletest) inside the build tree.
if(VK_BUILD_TESTS)
  if(WIN32)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()
