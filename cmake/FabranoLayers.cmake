# Each library sees the headers of its own layer and, through what it links, of the layers below
# it: an include of a layer above fails to compile. Includes name the layer ("platform/files.h"),
# so each library gets a folder in the build tree that holds a link to its layer's sources alone.
function(fabrano_layer_headers target layer)
  set(folder ${PROJECT_BINARY_DIR}/layer-headers/${layer})
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${folder}/${layer} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${folder})
endfunction()
