# One helper per kind of target. Every target gets the project's warnings, the optional
# sanitizers, and is placed in the program folder (build/bin) or the test folder.

function(vistro_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VISTRO_STRICT_WARNINGS)
    # C++ only: the few C helpers call dlsym, which ISO C cannot type without a cast -Wpedantic refuses.
    target_compile_options(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:-Wshadow;-Wnon-virtual-dtor;-Wpedantic;-Woverloaded-virtual>")
  endif()
  if(VISTRO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VISTRO_SANITIZE)
    # float-cast-overflow: a float converted to an integer it does not fit (frame rates, volumes, sizes).
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow
                                              -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow)
  endif()
endfunction()

# A layer's *TestControl header compiles only with VISTRO_TEST_CONTROL (keelson/TestControl.h): tests,
# benchmarks and test helper programs get it, product targets never do.
function(vistro_test_control target)
  target_compile_definitions(${target} PRIVATE VISTRO_TEST_CONTROL)
  # Every test header starts with keelson/TestControl.h.
  target_link_libraries(${target} PRIVATE Vistro::Keelson)
endfunction()

# vistro_test_control_sources(source ...): the sources of a library that implement its test seam; call
# it in the library's own folder.
function(vistro_test_control_sources)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_DEFINITIONS VISTRO_TEST_CONTROL)
endfunction()

# vistro_add_library(name SOURCES ... [INCLUDES ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [STATIC])
function(vistro_add_library name)
  cmake_parse_arguments(A "STATIC" "" "SOURCES;INCLUDES;PUBLIC_LIBS;PRIVATE_LIBS;DEFINES" ${ARGN})
  if(A_STATIC)
    add_library(${name} STATIC ${A_SOURCES})
  else()
    add_library(${name} SHARED ${A_SOURCES})
  endif()
  # Dependants link the namespaced name, so a missing library fails the configure instead of
  # silently becoming a plain linker flag.
  add_library(Vistro::${name} ALIAS ${name})
  vistro_target_defaults(${name})
  if(A_INCLUDES)
    target_include_directories(${name} PUBLIC ${A_INCLUDES})
  endif()
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  if(A_DEFINES)
    target_compile_definitions(${name} PRIVATE ${A_DEFINES})
  endif()
endfunction()

# vistro_add_plugin(name SOURCES ... [LIBS ...]): a Qt plug-in placed in the program folder,
# loaded by its bare name (Qt finds lib<name>.so).
function(vistro_add_plugin name)
  cmake_parse_arguments(A "" "OUTPUT_DIR" "SOURCES;INCLUDES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  vistro_target_defaults(${name})
  target_compile_definitions(${name} PRIVATE QT_PLUGIN QT_SHARED)
  if(A_INCLUDES)
    target_include_directories(${name} PRIVATE ${A_INCLUDES})
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "lib")
  if(A_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${A_OUTPUT_DIR})
  endif()
endfunction()

# vistro_add_program(name SOURCES ... [LIBS ...] [OUTPUT_DIR dir])
function(vistro_add_program name)
  cmake_parse_arguments(A "" "OUTPUT_DIR" "SOURCES;INCLUDES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  vistro_target_defaults(${name})
  if(A_INCLUDES)
    target_include_directories(${name} PRIVATE ${A_INCLUDES})
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(A_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${A_OUTPUT_DIR})
  endif()
endfunction()

# vistro_add_test(component unit SOURCES ... [LIBS ...] [TIMEOUT s] [ENV ...])
# Builds tests/<component>/tst_<unit> and registers it with CTest under the component's label.
function(vistro_add_test component unit)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;INCLUDES;LIBS;ENV" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  set(target tst_${component}_${unit})
  add_executable(${target} ${A_SOURCES})
  vistro_target_defaults(${target})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${A_INCLUDES})
  target_link_libraries(${target} PRIVATE Qt5::Test ${A_LIBS})
  vistro_test_control(${target})
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${component}
    OUTPUT_NAME tst_${unit})
  add_test(NAME ${component}/${unit} COMMAND ${target}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${component})
  set(env QT_QPA_PLATFORM=offscreen VISTRO_BIN_DIR=${VISTRO_BIN_DIR} ${A_ENV})
  if(VISTRO_SANITIZE)
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
                    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  set_tests_properties(${component}/${unit} PROPERTIES
    LABELS ${component} TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env}")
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

# vistro_add_child_folders(dir): adds every folder directly below dir that has a CMakeLists.txt,
# in name order.
function(vistro_add_child_folders dir)
  file(GLOB children LIST_DIRECTORIES true ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
