# Dependencies of the Windows build. The cross compiler sees only its own system headers, so the
# header-only Boost and nlohmann libraries come in through a folder holding just their links
# (given as -isystem; the host's whole /usr/include would drag in glibc). GoogleTest is built
# from Debian's sources with the cross compiler.
set(CV_WIN_HEADERS ${CMAKE_BINARY_DIR}/cross-headers)
file(MAKE_DIRECTORY ${CV_WIN_HEADERS})
foreach(dir boost nlohmann)
  if(NOT EXISTS ${CV_WIN_HEADERS}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${CV_WIN_HEADERS}/${dir} SYMBOLIC)
  endif()
endforeach()
file(READ /usr/include/boost/version.hpp CV_BOOST_VERSION_HPP)
if(NOT CV_BOOST_VERSION_HPP MATCHES "#define BOOST_LIB_VERSION \"1_81\"")
  message(FATAL_ERROR "Boost 1.81 headers are required in /usr/include/boost")
endif()

add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE ${CV_WIN_HEADERS})
# Asio's Windows sockets: Windows 10 API level, Winsock libraries.
target_compile_definitions(Boost::headers INTERFACE _WIN32_WINNT=0x0A00)
target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${CV_WIN_HEADERS})

# SQLite, compiled from Debian's source package by scripts/windows-sqlite.sh (never committed).
set(CV_WIN_SQLITE_DIR "${PROJECT_SOURCE_DIR}/build/windows-deps/sqlite" CACHE PATH
    "SQLite for Windows: include/sqlite3.h and lib/libsqlite3.a, made by scripts/windows-sqlite.sh")
if(NOT EXISTS ${CV_WIN_SQLITE_DIR}/lib/libsqlite3.a OR NOT EXISTS ${CV_WIN_SQLITE_DIR}/include/sqlite3.h)
  message(FATAL_ERROR "SQLite for Windows is missing in ${CV_WIN_SQLITE_DIR}: run scripts/windows-sqlite.sh")
endif()
add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES IMPORTED_LOCATION ${CV_WIN_SQLITE_DIR}/lib/libsqlite3.a)
target_include_directories(SQLite::SQLite3 SYSTEM INTERFACE ${CV_WIN_SQLITE_DIR}/include)

# zlib from Debian's MinGW build, linked statically so the exe imports system DLLs only.
set(ZLIB_USE_STATIC_LIBS ON)

# windows.h must never define min/max macros over std::min; UTF-16 API names throughout.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE _WIN32_WINNT=0x0A00)

if(CV_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
  if(NOT TARGET GTest::gtest)  # newer GoogleTest sources define these names themselves
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
  # Test lists are read when CTest runs, under Wine, so the build itself never needs Wine.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# Test sources built on POSIX only: they make FIFOs and hard links, switch users' rights or
# read POSIX file modes. What they cover on Windows is the platform test's subject.
set(CV_POSIX_ONLY_TEST_SOURCES folder_scan_test.cpp posix_intake_test.cpp)
function(cv_windows_test_sources var)
  set(kept ${${var}})
  list(REMOVE_ITEM kept ${CV_POSIX_ONLY_TEST_SOURCES})
  set(${var} ${kept} PARENT_SCOPE)
endfunction()
