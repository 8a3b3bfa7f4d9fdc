# Adds every folder below the current one that has a CMakeLists.txt, so each area keeps its own.
function(pelora_add_subdirs)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l ${lists})
    get_filename_component(dir ${l} DIRECTORY)
    # only the nearest folders; deeper ones are added by their parents
    string(FIND "${dir}" "/" slash)
    if(slash EQUAL -1 OR NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/../CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
