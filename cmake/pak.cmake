# data.pak: every generated content file (global property VELMORA_CONTENT,
# absolute paths under ${VELMORA_DATA_DIR}) packed by our archiver, each entry
# named as the demo asks for it ("data\logo\logo.3ds"), compressed and
# encrypted with the archive password's default. The password reaches the
# tool through a file in the build tree, never on a command line.
set(VELMORA_PAK "${CMAKE_BINARY_DIR}/data.pak")
file(STRINGS "${CMAKE_SOURCE_DIR}/src/archive/pak_password.h" velmora_pak_password_line
     REGEX "^#define PAK_PASSWORD_DEFAULT \"[^\"]*\"$")
string(REGEX REPLACE "^#define PAK_PASSWORD_DEFAULT \"([^\"]*)\"$" "\\1" VELMORA_PAK_PASSWORD_DEFAULT
       "${velmora_pak_password_line}")
if(VELMORA_PAK_PASSWORD_DEFAULT STREQUAL "")
  message(FATAL_ERROR "src/archive/pak_password.h names no password")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/archive/pak_password.h")
set(velmora_pak_password_file "${CMAKE_BINARY_DIR}/pak/password")
file(CONFIGURE OUTPUT "${velmora_pak_password_file}" CONTENT "${VELMORA_PAK_PASSWORD_DEFAULT}\n" @ONLY)

get_property(velmora_pak_files GLOBAL PROPERTY VELMORA_CONTENT)
list(REMOVE_DUPLICATES velmora_pak_files)
list(SORT velmora_pak_files)
set(velmora_pak_args)
foreach(f IN LISTS velmora_pak_files)
  file(RELATIVE_PATH rel "${VELMORA_DATA_DIR}" "${f}")
  string(REPLACE "/" "\\" rel "${rel}")
  list(APPEND velmora_pak_args "data\\${rel}=${f}")
endforeach()

# A fixed time stamp keeps the archive the same on every build.
add_custom_command(
  OUTPUT "${VELMORA_PAK}"
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=1018137600
          $<TARGET_FILE:velmora-tool> pak create --password-file "${velmora_pak_password_file}" -m5
          "${VELMORA_PAK}" ${velmora_pak_args}
  DEPENDS velmora-tool ${velmora_pak_files} "${velmora_pak_password_file}"
  COMMENT "Packing data.pak (${CMAKE_BINARY_DIR})"
  VERBATIM)
add_custom_target(pak ALL DEPENDS "${VELMORA_PAK}")
add_dependencies(pak content)
