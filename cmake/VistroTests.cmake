# Tests and benchmarks: one helper per kind. They link the libraries' Testing copies
# (vistro_test_control, in VistroTargets.cmake) and run on the simulated devices.

# vistro_add_test(component unit SOURCES tst_<unit>.cpp [helpers...] [INCLUDES ...] [LIBS ...] [DEFINES ...]
#                 [DEPENDS ...] [TIMEOUT s] [ENV ...] [STANDALONE])
# Builds tests/<component>/tst_<unit> and registers it with CTest as <component>/<unit>, under the
# component's label. The units of a folder that build alike (same helpers, include folders, libraries
# and definitions) are compiled together, into one object library, <component>_units[_N], which every
# one of their programs links: a program names its unit to the shared entry point
# (tests/support/TestRunner.cpp), and a unit ends with VISTRO_TEST_MAIN (tests/support/TestMain.h) in
# place of QTEST_MAIN. With VISTRO_UNITY on they compile in unity batches, so that the Qt and standard
# headers every unit starts with are read once per batch. DEPENDS are built before the program. A
# STANDALONE unit has a main of its own and is compiled on its own.
#
# A unit that skips every test it has (a real-device test on a machine without the device) exits from
# the shared entry point with VISTRO_TEST_SKIP_CODE, which CTest shows as skipped, with the reasons in
# its output; QtTest's own codes count failures, 127 at most. A unit that runs any test or row passes
# or fails as usual; one that runs no test function at all (its tests are not slots) fails. A
# STANDALONE unit's main has neither.
set(VISTRO_TEST_SKIP_CODE 200)
set(VISTRO_TEST_UNITY_BATCH_SIZE 12 CACHE STRING "Test units per unity batch at most, when VISTRO_UNITY is on")
function(vistro_add_test component unit)
  cmake_parse_arguments(A "STANDALONE" "TIMEOUT" "SOURCES;INCLUDES;LIBS;DEFINES;DEPENDS;ENV" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  set(target tst_${component}_${unit})
  if(A_STANDALONE)
    add_executable(${target} ${A_SOURCES})
    _vistro_test_build(${target} "${A_INCLUDES}" "${A_LIBS}" "${A_DEFINES}")
  else()
    # The unit's file is its first tst_*.cpp; the entry point knows the unit by that file's name.
    set(source)
    foreach(file ${A_SOURCES})
      if(NOT source AND file MATCHES "(^|/)tst_([^/]+)\\.cpp$")
        set(source ${file})
        set(name ${CMAKE_MATCH_2})
      endif()
    endforeach()
    if(NOT source)
      message(FATAL_ERROR "vistro_add_test(${component} ${unit}): no tst_*.cpp among the SOURCES")
    endif()
    # The objects of the units built alike in this folder, made by the first of them.
    set(helpers ${A_SOURCES})
    list(REMOVE_ITEM helpers ${source})
    string(MD5 key "${CMAKE_CURRENT_SOURCE_DIR}|${helpers}|${A_INCLUDES}|${A_LIBS}|${A_DEFINES}")
    get_property(units GLOBAL PROPERTY VISTRO_TEST_UNITS_${key})
    if(units)
      target_sources(${units} PRIVATE ${source})
    else()
      get_property(count GLOBAL PROPERTY VISTRO_TEST_UNITS_COUNT_${component})
      if(count)
        math(EXPR count "${count} + 1")
        set(units ${component}_units_${count})
      else()
        set(count 1)
        set(units ${component}_units)
      endif()
      set_property(GLOBAL PROPERTY VISTRO_TEST_UNITS_COUNT_${component} ${count})
      set_property(GLOBAL PROPERTY VISTRO_TEST_UNITS_${key} ${units})
      add_library(${units} OBJECT ${A_SOURCES})
      _vistro_test_build(${units} "${A_INCLUDES}" "${A_LIBS}" "${A_DEFINES}")
      if(VISTRO_UNITY)
        set_target_properties(${units} PROPERTIES UNITY_BUILD ON)
        # A unit's test class holds its file-local helpers; in a batch the unit is an included file, which
        # GCC takes for a header whose types must not use a file's anonymous namespace.
        target_compile_options(${units} PRIVATE -Wno-subobject-linkage)
      endif()
      if(VISTRO_TEST_LABELS AND NOT component IN_LIST VISTRO_TEST_LABELS)
        set_target_properties(${units} PROPERTIES EXCLUDE_FROM_ALL ON)
      endif()
    endif()
    if(VISTRO_UNITY)
      # As few batches as the size allows, of even sizes: 17 units in batches of at most 12 are 9 and 8,
      # not 12 and 5.
      get_target_property(sources ${units} SOURCES)
      list(FILTER sources INCLUDE REGEX "(^|/)tst_[^/]+\\.cpp$")
      list(LENGTH sources count)
      math(EXPR batches "(${count} + ${VISTRO_TEST_UNITY_BATCH_SIZE} - 1) / ${VISTRO_TEST_UNITY_BATCH_SIZE}")
      math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
      set_target_properties(${units} PROPERTIES UNITY_BUILD_BATCH_SIZE ${size})
    endif()
    set(unit_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unit.cpp)
    file(CONFIGURE OUTPUT ${unit_file} CONTENT
         "// Written by vistro_add_test: the unit this program runs.\nextern const char vistroTestUnit[];\nconst char vistroTestUnit[] = \"${name}\";\n")
    add_executable(${target} ${unit_file})
    _vistro_test_build(${target} "" "${units};${A_LIBS};VistroTestRunner" "")
    # Its one source is the unit's name: nothing for moc, uic or rcc.
    set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  endif()
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${component}
    OUTPUT_NAME tst_${unit})
  add_test(NAME ${component}/${unit} COMMAND ${target}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${component})
  if(A_DEPENDS)
    add_dependencies(${target} ${A_DEPENDS})
  endif()
  # Tests run on the simulated devices, never on this machine's cameras; a real back end's test says so in ENV.
  set(env QT_QPA_PLATFORM=offscreen VISTRO_BIN_DIR=${VISTRO_BIN_DIR} VISTRO_DEVICE_WORLD=simulated ${A_ENV})
  # The programs a test starts inherit these too. The suppression files name each system library's
  # own findings and the objects kept alive on purpose, with the reason.
  set(supp ${CMAKE_SOURCE_DIR}/tests/sanitizers)
  if(VISTRO_SANITIZE)
    # intercept_tls_get_addr=0: this toolchain's runtime records each thread-local block a plug-in
    # allocates for the leak check to scan, and takes a block that starts at a page's 16th byte for
    # one with glibc's old header before it; it reads a made-up range from there, and the tracer that
    # scans it at exit crashes (tests/support/leakcheck_child.cpp). Such blocks are then not scanned.
    list(APPEND env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
                    "LSAN_OPTIONS=suppressions=${supp}/lsan.supp:print_suppressions=0"
                    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    # AddressSanitizer runs code two to three times slower, and more on a loaded machine; the time-out
    # only ends a stuck run.
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 3")
  endif()
  if(VISTRO_TSAN)
    # Debian's Qt is not instrumented: its own allocations and copies (a queued call's event, made on one
    # thread and freed on another under Qt's queue lock) are not taken as accesses; ours all are.
    list(APPEND env "TSAN_OPTIONS=suppressions=${supp}/tsan.supp:halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1")
    # ThreadSanitizer runs code five to fifteen times slower; the time-out only ends a stuck run.
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 4")
  endif()
  set_tests_properties(${component}/${unit} PROPERTIES
    LABELS ${component} TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env}" SKIP_RETURN_CODE ${VISTRO_TEST_SKIP_CODE})
  # VISTRO_TEST_LABELS (a list of components, empty for all) keeps a build to the tests it runs: the
  # others are neither built by default nor run, and vistro_selected_tests builds exactly the rest.
  if(VISTRO_TEST_LABELS AND NOT component IN_LIST VISTRO_TEST_LABELS)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    set_tests_properties(${component}/${unit} PROPERTIES DISABLED ON)
  else()
    if(NOT TARGET vistro_selected_tests)
      add_custom_target(vistro_selected_tests)
    endif()
    add_dependencies(vistro_selected_tests ${target})
  endif()
endfunction()

# A test's build settings, for the objects of its units and for its program.
function(_vistro_test_build target includes libs defines)
  vistro_target_defaults(${target})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${includes})
  target_link_libraries(${target} PRIVATE Qt5::Test ${libs})
  if(defines)
    target_compile_definitions(${target} PRIVATE ${defines})
  endif()
  vistro_test_control(${target})
endfunction()

# vistro_run_under_umockdev(test): the test runs with umockdev's preload library, as umockdev-wrapper
# would start it. A sanitizer's runtime must come first in the preload list, before umockdev's
# interceptors; GLib takes plain malloc in place of its slice allocator, so that the sanitizers see its
# blocks. umockdev is not instrumented: ThreadSanitizer ignores its own threads' accesses
# (ignore_noninstrumented_modules) and still checks ours. VistroUmockdevFstatfs comes before umockdev's
# library: umockdev's fstatfs() races between threads (tests/support/umockdev_fstatfs.cpp).
function(vistro_run_under_umockdev test)
  set(preload "$<TARGET_FILE:VistroUmockdevFstatfs>:libumockdev-preload.so.0")
  string(REPLACE "/" "_" target "tst_${test}")
  add_dependencies(${target} VistroUmockdevFstatfs)
  if(VISTRO_SANITIZE OR VISTRO_TSAN)
    if(VISTRO_TSAN)
      set(runtime libtsan.so)
    else()
      set(runtime libasan.so)
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(preload "${runtime}:${preload}")
  endif()
  get_test_property(${test} ENVIRONMENT env)
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env};LD_PRELOAD=${preload};G_SLICE=always-malloc")
endfunction()

# vistro_add_bench(name SOURCES ... [LIBS ...]): a Google Benchmark program under build/bench.
function(vistro_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;INCLUDES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  vistro_target_defaults(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${A_INCLUDES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_LIBS})
  vistro_test_control(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# vistro_add_test_fixture(name libs...): the libraries a component's tests link, named once, as the
# INTERFACE target Vistro::<name>. Through the Vistro:: names each test still gets the Testing copies.
function(vistro_add_test_fixture name)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${ARGN})
  add_library(Vistro::${name} ALIAS ${name})
endfunction()
