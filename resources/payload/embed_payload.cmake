# zintra_embed_payload(<target> [ARCHIVE <file>] [DEPENDS <targets>...])
# Links a 7z archive into an executable as its resource "FILES.7z" of type
# "FILES" (see platform/files/resources.h). Without ARCHIVE it is the product's
# payload. The executable is relinked when the archive changes.
set(ZINTRA_RESOURCE_TABLE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/resource_table.S.in CACHE INTERNAL "")

function(zintra_embed_payload target)
  cmake_parse_arguments(ARG "" "ARCHIVE" "DEPENDS" ${ARGN})
  if(NOT ARG_ARCHIVE)
    set(ARG_ARCHIVE ${ZINTRA_PAYLOAD_ARCHIVE})
    list(APPEND ARG_DEPENDS zintra_payload)
  endif()
  set(ZINTRA_EMBED_ARCHIVE ${ARG_ARCHIVE})
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${target}_resource_table.S)
  configure_file(${ZINTRA_RESOURCE_TABLE_TEMPLATE} ${table} @ONLY)
  target_sources(${target} PRIVATE ${table})
  set_source_files_properties(${table} PROPERTIES OBJECT_DEPENDS ${ARG_ARCHIVE})
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
endfunction()
