# The licence texts of the libraries the program folder's programs link: once every shipped program
# and library is linked, scripts/licences.sh lays them out in the folder's "Open Source Software
# Licenses" (the folder the licence agreement and the help menu name), one file per Debian package
# with an index of the libraries. It runs again whenever a shipped binary is linked anew.
set(VISTRO_LICENCE_FOLDER "Open Source Software Licenses")

# Every program and shared library outside tests/ and bench/ that is not a Testing copy.
function(_vistro_add_licences)
  set(shipped)
  _vistro_product_targets(targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      list(APPEND shipped ${target})
    endif()
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/licences.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/licences.sh ${VISTRO_BIN_DIR} ${VISTRO_LICENCE_FOLDER}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${shipped} ${CMAKE_SOURCE_DIR}/scripts/licences.sh
    COMMENT "Licence texts of the linked libraries into \"${VISTRO_LICENCE_FOLDER}\""
    VERBATIM)
  add_custom_target(VistroLicences ALL DEPENDS ${stamp})

  # Reads what the build left in the program folder, so it runs after a full build: the sanitizer
  # presets build only the tests and what they run, never the whole folder, and leave it out.
  if(VISTRO_BUILD_TESTS AND NOT VISTRO_SANITIZE AND NOT VISTRO_TSAN)
    add_test(NAME programfolder/licences
             COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/check-licences.sh ${VISTRO_BIN_DIR} ${VISTRO_LICENCE_FOLDER}
                     ${CMAKE_SOURCE_DIR}/vistro/ui/CommonToolsMainPage/Menus/HelpMenu.cpp)
    set_tests_properties(programfolder/licences PROPERTIES LABELS programfolder TIMEOUT 300)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vistro_add_licences)
