# CI compiles every test with a precompiled header of the Qt and standard headers the tests include
# most (VISTRO_PCH): parsing them is most of a test object's time. The developer build keeps plain
# compiles, so every test still compiles on its own includes.
#
# GCC takes a precompiled header only when it was made with the same macros defined (a macro defined
# now that the header's code tests must not differ either) and the same code-generation options; it
# skips one that does not fit, with a warning that the tests make an error, so a header that stops
# fitting fails the build instead of quietly costing its time again. Which Qt modules a test links
# decides its QtTest macros (QT_GUI_LIB, QT_WIDGETS_LIB select QtTest's GUI and widget parts and
# QTEST_MAIN's application), so there is one header per kind of test, each made once per build by a
# small object library linked like a test of that kind: core, gui and widgets.
option(VISTRO_PCH "Compile the tests with a precompiled header of the Qt and standard headers they use most" OFF)

set(VISTRO_PCH_CORE_HEADERS
  <QTest> <QSignalSpy> <QTemporaryDir> <QTimer> <QFile> <QDir> <QStandardPaths> <QProcess> <QRegularExpression>
  <QSettings> <algorithm> <atomic> <cstring> <functional> <memory> <mutex> <string> <thread> <vector>)
set(VISTRO_PCH_GUI_HEADERS ${VISTRO_PCH_CORE_HEADERS} <QGuiApplication> <QImage>)
set(VISTRO_PCH_WIDGETS_HEADERS
  ${VISTRO_PCH_CORE_HEADERS} <QApplication> <QLabel> <QPushButton> <QLineEdit> <QComboBox> <QCheckBox>
  <QStackedWidget> <QToolButton> <QGridLayout> <QVBoxLayout> <QHBoxLayout>)
set(VISTRO_PCH_GUI_LIBS Qt5::Gui)
set(VISTRO_PCH_WIDGETS_LIBS Qt5::Widgets)

# vistro_test_pch(target): the test takes the header of its kind at the end of the configure.
function(vistro_test_pch target)
  if(VISTRO_PCH)
    set_property(GLOBAL APPEND PROPERTY _VISTRO_PCH_TESTS ${target})
  endif()
endfunction()

# The Qt modules whose usage requirements (their QT_<MODULE>_LIB macros) reach a target: those it links
# and those its libraries and fixtures pass on in their interface; a private or link-only use stays
# below. A library's two copies pass on the same modules, so both branches of a copy's choice count.
function(_vistro_qt_modules target out)
  get_target_property(queue ${target} LINK_LIBRARIES)
  set(seen)
  set(modules)
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<LINK_ONLY:")
      continue()
    endif()
    # Names inside other generator expressions (a copy's $<IF:...>) count.
    string(REGEX MATCHALL "[A-Za-z0-9_.+:-]+" names "${item}")
    foreach(name ${names})
      if(name IN_LIST seen OR NOT TARGET ${name})
        continue()
      endif()
      list(APPEND seen ${name})
      get_target_property(aliased ${name} ALIASED_TARGET)
      if(aliased)
        list(APPEND queue ${aliased})
        continue()
      endif()
      if(name MATCHES "^Qt5::(.+)$")
        list(APPEND modules ${CMAKE_MATCH_1})
      endif()
      get_target_property(libs ${name} INTERFACE_LINK_LIBRARIES)
      if(libs)
        list(APPEND queue ${libs})
      endif()
    endforeach()
  endwhile()
  set(${out} ${modules} PARENT_SCOPE)
endfunction()

# The object library that makes the header of one kind, created on first use.
function(_vistro_pch_host kind out)
  set(host vistro_pch_${kind})
  if(NOT TARGET ${host})
    set(source ${CMAKE_BINARY_DIR}/vistro_pch.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "// Makes the tests' precompiled header (cmake/VistroPch.cmake).\n")
    endif()
    add_library(${host} OBJECT EXCLUDE_FROM_ALL ${source})
    vistro_target_defaults(${host})
    vistro_test_control(${host})
    string(TOUPPER ${kind} upper)
    target_link_libraries(${host} PRIVATE Qt5::Test ${VISTRO_PCH_${upper}_LIBS})
    set_target_properties(${host} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF)
    target_precompile_headers(${host} PRIVATE ${VISTRO_PCH_${upper}_HEADERS})
  endif()
  set(${out} ${host} PARENT_SCOPE)
endfunction()

function(_vistro_apply_pch)
  get_property(tests GLOBAL PROPERTY _VISTRO_PCH_TESTS)
  foreach(test ${tests})
    _vistro_qt_modules(${test} modules)
    # QtTest has parts for these modules too; no test links them yet, so none has a header.
    if("Network" IN_LIST modules OR "Quick" IN_LIST modules)
      continue()
    elseif("Widgets" IN_LIST modules)
      set(kind widgets)
    elseif("Gui" IN_LIST modules)
      set(kind gui)
    else()
      set(kind core)
    endif()
    _vistro_pch_host(${kind} host)
    target_precompile_headers(${test} REUSE_FROM ${host})
    # A header that does not fit is an error in every build, not only where warnings are.
    target_compile_options(${test} PRIVATE -Werror=invalid-pch)
    # The moc unit of a test is empty (its moc output is included by the test's source): loading the
    # header would cost more than compiling it.
    get_target_property(dir ${test} BINARY_DIR)
    set_source_files_properties(${dir}/${test}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${test}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()
if(VISTRO_PCH)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vistro_apply_pch)
endif()
