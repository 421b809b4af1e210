# fabrano_add_subdirectories(FOLDER...): each folder is part of the tree and must be there. A folder
# without its CMakeLists.txt is a broken checkout, so the configure stops instead of building less.
function(fabrano_add_subdirectories)
  foreach(folder IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt is missing")
    endif()
    add_subdirectory(${folder})
  endforeach()
endfunction()
