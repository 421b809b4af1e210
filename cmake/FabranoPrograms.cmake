# The tool's programs: the console program and the tray application, both of which load the zip
# library at run time.

# Installed, the zip library lives in a folder of the tool's own. The binding loads it by its bare
# name when it is not beside the program, and dlopen() then searches the program's RUNPATH.
set(FABRANO_INSTALL_PRIVATE_LIBDIR lib/fabrano-backup CACHE STRING
    "Folder under the prefix for the zip library the tool loads at run time")

# fabrano_add_program(name SOURCES ... LIBS ...): a program of the tool, installed in the bindir.
function(fabrano_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE FABRANO_VERSION="${PROJECT_VERSION}")
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(WIN32)
    return()  # Windows loads the zip library from the program's own folder
  endif()
  file(RELATIVE_PATH library_from_program /${CMAKE_INSTALL_BINDIR} /${FABRANO_INSTALL_PRIVATE_LIBDIR})
  # Linked with it from the start: a build path padded for the install's would hold empty entries,
  # which the loader takes for the current folder. In the build tree the library lies beside the
  # program, where the binding looks first.
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/${library_from_program}"
                                           BUILD_WITH_INSTALL_RPATH ON)
  # RUNPATH, which dlopen() reads for the calling program, rather than the older RPATH.
  target_link_options(${name} PRIVATE -Wl,--enable-new-dtags)
endfunction()
