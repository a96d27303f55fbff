# Embeds a directory tree into the executable as C++ byte arrays, so the host runs from any
# folder with no files beside it. The tree is read when the build runs, not when CMake
# configures, because the interface tree is itself a build product.
set(CV_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_tree.cmake")

# cv_embed_tree(OUT <file.cpp> ROOT <dir> FUNCTION <name> DEPENDS <stamps or files...>)
function(cv_embed_tree)
  cmake_parse_arguments(E "" "OUT;ROOT;FUNCTION" "DEPENDS" ${ARGN})
  add_custom_command(
    OUTPUT "${E_OUT}"
    COMMAND ${CMAKE_COMMAND} -DROOT=${E_ROOT} -DOUT=${E_OUT} -DFUNCTION=${E_FUNCTION} -P "${CV_EMBED_SCRIPT}"
    DEPENDS ${E_DEPENDS} "${CV_EMBED_SCRIPT}"
    COMMENT "Embedding ${E_ROOT}"
    VERBATIM)
endfunction()
