# Shared build settings and the helpers every folder uses to declare its targets.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

add_library(pelora_options INTERFACE)
target_compile_options(pelora_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_include_directories(pelora_options INTERFACE ${PROJECT_SOURCE_DIR})
# The system's texts are Windows-1252 bytes; sources are UTF-8. clang cannot convert,
# so its builds (the fuzz targets) only see the ASCII texts correctly.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(pelora_options INTERFACE -finput-charset=UTF-8 -fexec-charset=CP1252)
endif()
if(PELORA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Coverage feedback inside the libraries, so the fuzz targets find their way through the readers.
  target_compile_options(pelora_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(PELORA_SANITIZE)
  target_compile_options(pelora_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=undefined)
  target_link_options(pelora_options INTERFACE -fsanitize=address,undefined)
endif()

# pelora_library(<name> [DIR <dir>] [DEPS <targets...>])
# A static library from every .cpp below <dir> (default: the current folder).
function(pelora_library name)
  cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC pelora_options ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE pelora_options ${A_DEPS})
  endif()
endfunction()

# pelora_test(<name> [DIR <dir>] [DEPS <targets...>])
# One GoogleTest program from every .cpp below <dir>, registered with CTest.
function(pelora_test name)
  cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE pelora_options ${A_DEPS} GTest::gtest GTest::gtest_main)
  # Every test process gets a display of its own (see scripts/display-run.sh).
  set_target_properties(${name} PROPERTIES
                        CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/display-run.sh)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "PELORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/Subdirs.cmake)
