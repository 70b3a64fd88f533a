# The licence texts of the libraries the program folder's programs link and load: once every shipped
# program and library is linked, scripts/licences.sh lays them out in the folder's "Open Source
# Software Licenses" (the folder the licence agreement and the help menu name), one file per Debian
# package with an index of the libraries. It runs again whenever a shipped binary is linked anew.
set(VISTRO_LICENCE_FOLDER "Open Source Software Licenses")

# What the programs load at run time beside what they link, and so also ship with: the Qt plug-ins
# they use, under Qt's plug-in folder, and the libraries those open by name, in Qt's library folder.
# Each of them, and everything it links, gets its licence text too. The list is what the programs
# loaded on the simulated world under X (QT_DEBUG_PLUGINS=1 on the e2e units): the xcb platform with
# its GLX integration and compose input, the image formats the uninstaller tries on its pictures (all
# four), the SVG icon engine, and Xcursor, which the xcb plug-in opens for cursor themes. The IBus
# input context is what a desktop whose input method is IBus (Debian's default) loads in place of
# compose. Not here: what libGL opens for the display (the machine's graphics driver stack).
set(VISTRO_RUNTIME_LOADED
  platforms/libqxcb.so
  xcbglintegrations/libqxcb-glx-integration.so
  platforminputcontexts/libcomposeplatforminputcontextplugin.so
  platforminputcontexts/libibusplatforminputcontextplugin.so
  imageformats/libqgif.so
  imageformats/libqico.so
  imageformats/libqjpeg.so
  imageformats/libqsvg.so
  iconengines/libqsvgicon.so
  libXcursor.so.1)

# Qt's own folders, as the Qt the build found reports them.
function(_vistro_qt_folder variable property)
  get_target_property(qmake Qt5::qmake IMPORTED_LOCATION)
  execute_process(COMMAND ${qmake} -query ${property} OUTPUT_VARIABLE folder
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "${qmake} -query ${property} gave no folder (${folder}): the licence texts of what "
                        "the programs load through Qt cannot be found")
  endif()
  set(${variable} ${folder} PARENT_SCOPE)
endfunction()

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
  _vistro_qt_folder(plugins QT_INSTALL_PLUGINS)
  _vistro_qt_folder(libraries QT_INSTALL_LIBS)
  set(stamp ${CMAKE_BINARY_DIR}/licences.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/licences.sh ${VISTRO_BIN_DIR} ${VISTRO_LICENCE_FOLDER}
            ${plugins} ${libraries} ${VISTRO_RUNTIME_LOADED}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${shipped} ${CMAKE_SOURCE_DIR}/scripts/licences.sh ${CMAKE_SOURCE_DIR}/scripts/licences-loaded.sh
    COMMENT "Licence texts of the linked and loaded libraries into \"${VISTRO_LICENCE_FOLDER}\""
    VERBATIM)
  add_custom_target(VistroLicences ALL DEPENDS ${stamp})
  install(DIRECTORY "${VISTRO_BIN_DIR}/${VISTRO_LICENCE_FOLDER}" DESTINATION ${VISTRO_INSTALL_DIR})

  # Reads what the build left in the program folder, so it runs after a full build: the sanitizer
  # presets build only the tests and what they run, never the whole folder, and leave it out.
  if(VISTRO_BUILD_TESTS AND NOT VISTRO_SANITIZE AND NOT VISTRO_TSAN)
    add_test(NAME programfolder/licences
             COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/check-licences.sh ${VISTRO_BIN_DIR} ${VISTRO_LICENCE_FOLDER}
                     ${CMAKE_SOURCE_DIR}/vistro/ui/CommonToolsMainPage/Menus/HelpMenu.cpp
                     ${plugins} ${libraries} ${VISTRO_RUNTIME_LOADED})
    set_tests_properties(programfolder/licences PROPERTIES LABELS programfolder TIMEOUT 300)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vistro_add_licences)
