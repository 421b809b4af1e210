# The library's loading is proved with small programs in folders of their own: one where no
# library lies beside it, one beside a library that lacks the entry point. For the test program
# zip_tests, on both systems.
set(probe_folder ${CMAKE_BINARY_DIR}/zip-probes)
foreach(variant without-library without-entry)
  add_executable(zip_load_probe_${variant} ${CMAKE_CURRENT_LIST_DIR}/zip_load_probe.cpp)
  target_link_libraries(zip_load_probe_${variant} PRIVATE fabrano_zip)
  set_target_properties(zip_load_probe_${variant} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${probe_folder}/${variant} OUTPUT_NAME zip_load_probe)
  add_dependencies(zip_tests zip_load_probe_${variant})
endforeach()
add_library(dzip32_without_entry SHARED ${CMAKE_CURRENT_LIST_DIR}/library_without_entry.cpp)
set_target_properties(dzip32_without_entry PROPERTIES
  OUTPUT_NAME dzip32 LIBRARY_OUTPUT_DIRECTORY ${probe_folder}/without-entry)
if(WIN32)
  # A Windows library is a run-time file, under the name the binding looks for.
  set_target_properties(dzip32_without_entry PROPERTIES PREFIX "" OUTPUT_NAME DZIP32 SUFFIX .DLL
                        RUNTIME_OUTPUT_DIRECTORY ${probe_folder}/without-entry)
endif()
add_dependencies(zip_tests dzip32_without_entry)
