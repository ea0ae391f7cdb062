# The Windows cross builds (cmake/mingw-i686.cmake, cmake/mingw-x86_64.cmake):
# GoogleTest built from Debian's sources, the header-only libraries without
# /usr/include, the C++ runtime DLLs beside the binaries, and every program
# run under wine.

# No Windows build of Google Benchmark exists among the Debian packages.
set(KORVALIN_BENCHMARKS OFF CACHE BOOL "Build the benchmarks" FORCE)

# Tests and test discovery run the programs under wine (win32/wine-run.sh),
# in a wine prefix of the build's own, never in ~/.wine.
# The prefix is of the build's word size: a 32-bit one for the 32-bit build.
set(KORVALIN_WINEPREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KORVALIN_WINEARCH win64)
else()
  set(KORVALIN_WINEARCH win32)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${KORVALIN_WINEPREFIX} WINEARCH=${KORVALIN_WINEARCH}
                                  WINEDEBUG=-all ${PROJECT_SOURCE_DIR}/win32/wine-run.sh)
# Listing a suite's tests means starting wine; do it when ctest runs, not in
# every build.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# Making a wine prefix takes wine far longer than listing a suite's tests may
# (and than a test's first run should), so the build makes it, where wine is
# installed.
find_program(KORVALIN_WINE wine)
if(KORVALIN_TESTS AND KORVALIN_WINE)
  add_custom_command(OUTPUT ${KORVALIN_WINEPREFIX}/system.reg
                     COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c exit
                     COMMENT "Making the wine prefix ${KORVALIN_WINEPREFIX}")
  add_custom_target(korvalin_wine_prefix ALL DEPENDS ${KORVALIN_WINEPREFIX}/system.reg)
endif()

# The C++ runtime DLLs the compiler links against, copied beside the
# programs and libraries so that wine (and Windows) finds them there.
set(korvalin_runtime_dlls)
foreach(candidate IN ITEMS libstdc++-6.dll libgcc_s_dw2-1.dll libgcc_s_sjlj-1.dll libgcc_s_seh-1.dll
                           libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${candidate}
                  OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${dll_path}" AND EXISTS "${dll_path}")
    file(REAL_PATH "${dll_path}" dll_path)
    list(APPEND korvalin_runtime_dlls ${dll_path})
  endif()
endforeach()
list(LENGTH korvalin_runtime_dlls runtime_dll_count)
if(runtime_dll_count LESS 3)
  message(FATAL_ERROR "C++ runtime DLLs of ${CMAKE_CXX_COMPILER} not found (got: ${korvalin_runtime_dlls})")
endif()
file(COPY ${korvalin_runtime_dlls} DESTINATION ${PROJECT_BINARY_DIR})

# CLI11, nlohmann-json and Eigen, header-only, through a directory that
# holds nothing else: putting /usr/include itself on the path would pull
# Linux headers in.
set(korvalin_header_dir ${PROJECT_BINARY_DIR}/third_party-include)
file(MAKE_DIRECTORY ${korvalin_header_dir})
foreach(header_folder IN ITEMS CLI nlohmann)
  if(EXISTS /usr/include/${header_folder} AND NOT EXISTS ${korvalin_header_dir}/${header_folder})
    file(CREATE_LINK /usr/include/${header_folder} ${korvalin_header_dir}/${header_folder} SYMBOLIC)
  endif()
endforeach()
foreach(header_folder IN ITEMS Eigen unsupported)
  if(EXISTS /usr/include/eigen3/${header_folder} AND NOT EXISTS ${korvalin_header_dir}/${header_folder})
    file(CREATE_LINK /usr/include/eigen3/${header_folder} ${korvalin_header_dir}/${header_folder} SYMBOLIC)
  endif()
endforeach()
foreach(header_target IN ITEMS CLI11::CLI11 nlohmann_json::nlohmann_json Eigen3::Eigen)
  add_library(${header_target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${header_target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${korvalin_header_dir}
                                                    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${korvalin_header_dir})
endforeach()

# GoogleTest and GoogleMock from Debian's sources (package googletest),
# built static for the target, with their own Windows threading rather than
# winpthreads. (That threading keeps a watcher thread in every test program,
# which is why win32/wine-run.sh repeats a run that wine itself crashes.)
set(KORVALIN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
if(KORVALIN_TESTS)
  if(NOT EXISTS ${KORVALIN_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${KORVALIN_GTEST_SOURCE_DIR} (Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(BUILD_SHARED_LIBS OFF)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${KORVALIN_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # GoogleTest names its targets GTest::gtest, GTest::gtest_main and so on;
  # these are the older names FindGTest gives as well.
  add_library(GTest::GTest ALIAS gtest)
  add_library(GTest::Main ALIAS gtest_main)
endif()

# find_package() looks in the redirects directory before anywhere else: the
# packages above are answered by the targets defined here.
foreach(package IN ITEMS gtest cli11 nlohmann_json eigen3)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${package}-config.cmake
       "# Defined by cmake/Windows.cmake for the cross build.\n")
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${package}-config-version.cmake
       "set(PACKAGE_VERSION_COMPATIBLE TRUE)\nset(PACKAGE_VERSION_EXACT FALSE)\n")
endforeach()
