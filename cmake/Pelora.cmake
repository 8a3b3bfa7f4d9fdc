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
  # Except for the targets marked PELORA_UNSANITIZED (pelora_test's ALSO_UNSANITIZED).
  set(sanitized "$<NOT:$<BOOL:$<TARGET_PROPERTY:PELORA_UNSANITIZED>>>")
  set(flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(pelora_options INTERFACE "$<${sanitized}:${flags}>")
  target_link_options(pelora_options INTERFACE "$<${sanitized}:-fsanitize=address,undefined>")
endif()

# pelora_library(<name> [DIR <dir>] [DEPS <targets...>])
# A static library from every .cpp below <dir> (default: the current folder). A sanitizer build
# with tests also declares its unsanitized copy (pelora_unsanitized_copy), built only when linked.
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
  if(PELORA_SANITIZE AND PELORA_TESTS)
    # At the end of this folder, so that what it adds to the library afterwards is copied too, and
    # here, where the imported targets it links are seen.
    set_target_properties(${name} PROPERTIES PELORA_UNSANITIZED_COPY ${name}_unsanitized)
    # (A deferred call expands its arguments when it runs, so the name goes in as it is now.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL pelora_unsanitized_copy [[${name}]])")
  endif()
endfunction()

# pelora_unsanitized(<out-var> <targets...>)
# The targets to link instead of <targets> in a program built without the sanitizers: each library
# built here by its unsanitized copy; imported targets, pelora_options and plain names stay. A
# library built here without a copy (not a pelora_library, or linking one that is not) makes
# <out-var> NOTFOUND.
function(pelora_unsanitized out)
  set(result)
  foreach(t ${ARGN})
    if(TARGET ${t} AND NOT t STREQUAL "pelora_options")
      get_target_property(imported ${t} IMPORTED)
      get_target_property(copy ${t} PELORA_UNSANITIZED_COPY)
      if(NOT imported)
        if(NOT copy)
          set(${out} NOTFOUND PARENT_SCOPE)
          return()
        endif()
        set(t ${copy})
      endif()
    endif()
    list(APPEND result ${t})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# pelora_unsanitized_copy(<library>)
# <library>_unsanitized: the same sources and settings, built without the sanitizers and linking
# the unsanitized copies of the libraries built here that <library> links; none when one of those
# has no copy.
function(pelora_unsanitized_copy target)
  get_target_property(copy ${target} PELORA_UNSANITIZED_COPY)
  get_target_property(type ${target} TYPE)
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(usage ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT links)
    set(links)
  endif()
  if(NOT usage)
    set(usage)
  endif()
  # A static library's private links come back as $<LINK_ONLY:...> from its PRIVATE ones below.
  list(FILTER usage EXCLUDE REGEX "^\\$<LINK_ONLY:")
  pelora_unsanitized(links ${links})
  pelora_unsanitized(usage ${usage})
  if(links STREQUAL "NOTFOUND" OR usage STREQUAL "NOTFOUND")
    set_target_properties(${target} PROPERTIES PELORA_UNSANITIZED_COPY "")
    return()
  endif()
  set(props INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)
  if(type STREQUAL "INTERFACE_LIBRARY")
    add_library(${copy} INTERFACE)
  else()
    get_target_property(srcs ${target} SOURCES)
    add_library(${copy} STATIC EXCLUDE_FROM_ALL ${srcs})
    set_target_properties(${copy} PROPERTIES PELORA_UNSANITIZED ON)
    list(APPEND props INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    target_link_libraries(${copy} PRIVATE ${links})
  endif()
  foreach(p ${props})
    get_target_property(v ${target} ${p})
    if(v)
      set_property(TARGET ${copy} PROPERTY ${p} ${v})
    endif()
  endforeach()
  target_link_libraries(${copy} INTERFACE ${usage})
endfunction()

# One test program: its sources, the targets it links, the prefix of its tests' names in CTest.
function(pelora_test_program name srcs deps prefix)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE pelora_options ${deps} GTest::gtest GTest::gtest_main)
  # Every test process gets a display of its own (see scripts/display-run.sh).
  set_target_properties(${name} PROPERTIES
                        CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/display-run.sh)
  if(prefix)
    set(prefix TEST_PREFIX ${prefix})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${prefix}
                       PROPERTIES ENVIRONMENT "PELORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# pelora_test(<name> [DIR <dir>] [DEPS <targets...>] [SOURCES <files...>] [ALSO_UNSANITIZED])
# One GoogleTest program from every .cpp below <dir> and the SOURCES, registered with CTest.
# ALSO_UNSANITIZED: a PELORA_SANITIZE build also makes <name>_unsanitized from the same sources,
# built without the sanitizers against the unsanitized copies of its DEPS, its tests named
# unsanitized/<test>: for checks the sanitizers' own memory would drown, such as a resident size,
# which so run with the test command too.
function(pelora_test name)
  cmake_parse_arguments(A "ALSO_UNSANITIZED" "DIR" "DEPS;SOURCES" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  list(APPEND srcs ${A_SOURCES})
  pelora_test_program(${name} "${srcs}" "${A_DEPS}" "")
  if(A_ALSO_UNSANITIZED AND PELORA_SANITIZE)
    pelora_unsanitized(deps ${A_DEPS})
    if(deps STREQUAL "NOTFOUND")
      message(FATAL_ERROR "${name}: a library in DEPS ${A_DEPS} has no unsanitized copy")
    endif()
    pelora_test_program(${name}_unsanitized "${srcs}" "${deps}" "unsanitized/")
    set_target_properties(${name}_unsanitized PROPERTIES PELORA_UNSANITIZED ON)
  endif()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/Subdirs.cmake)
