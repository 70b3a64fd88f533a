# One helper per kind of target. Every target gets the project's warnings, the optional
# sanitizers, and is placed in the program folder (build/bin) or the test folder.

# Libraries kept out of unity batches (VISTRO_UNITY), each with its reason; each of their sources stays
# its own unit. None is: the sources of a library define a file-local helper they share once, in an
# internal header, and give helpers that are only alike names of their own, so that no source binds a
# name to its neighbour's. A batch that fails with a redefinition or an ambiguous name shows a clash to
# resolve that way; only a library that truly cannot batch belongs here.
set(VISTRO_NO_UNITY)

function(vistro_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(target IN_LIST VISTRO_NO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  endif()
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

# Test seams never ship. A layer's seams (its *TestControl header and the sources behind it, the
# injected faults and the call journal of keelson/CallRecorder.h) compile only with VISTRO_TEST_CONTROL.
# A library with seams is therefore built twice from the same sources:
#   <Name>         the product copy, without VISTRO_TEST_CONTROL: its faults and journal compile to
#                  nothing and its TEST_SOURCES are left out. Shared ones land in the program folder.
#   <Name>Testing  the same sources plus TEST_SOURCES, built with VISTRO_TEST_CONTROL. A shared one
#                  keeps the product's file name (and so its soname) but lands in build/testlib.
# Sources whose text cannot depend on VISTRO_TEST_CONTROL are compiled once, in <Name>Common, an object
# library built like the product copy (its moc and uic run once too), whose objects go into both copies;
# each copy compiles only the sources that can differ (see _vistro_seam_scan).
# Vistro::<Name> picks the copy by the final target that links it: tests, benchmarks and their helper
# programs (VISTRO_TESTING) get every library's Testing copy, everything else the product copy. So a
# test process holds one copy of each library and of its process-wide objects: the Testing copies are
# found first on the tests' run path, and a product library loaded into a test process (the plug-in,
# or the player library the wrapper loads from "<program folder>/Reelctl") resolves its libraries by
# soname to the copies already loaded. The e2e tests run the real program folder; their agent links no
# seam.
set(VISTRO_TEST_LIB_DIR ${CMAKE_BINARY_DIR}/testlib)
if(VISTRO_BUILD_TESTS OR VISTRO_BUILD_BENCH)
  set(VISTRO_BUILD_TESTING_COPIES ON)
else()
  set(VISTRO_BUILD_TESTING_COPIES OFF)
endif()

# vistro_test_control(target): a test, benchmark or test helper program; it may include the
# *TestControl headers and links the Testing copies.
function(vistro_test_control target)
  target_compile_definitions(${target} PRIVATE VISTRO_TEST_CONTROL)
  set_target_properties(${target} PROPERTIES VISTRO_TESTING ON
                                             BUILD_RPATH "${VISTRO_TEST_LIB_DIR};${VISTRO_BIN_DIR}")
  # Every test header starts with keelson/TestControl.h.
  target_link_libraries(${target} PRIVATE Vistro::Keelson)
  if(VISTRO_SANITIZE)
    # Test code (tests, benchmarks and the helpers and fixtures built here) goes without UBSan's null
    # and alignment checks, which GCC makes one check on every pointer access: in a widget test, mostly
    # Qt's inline code, they are up to two fifths of the object and a tenth of the time to compile the
    # tests. A null access there still stops the test, reported by AddressSanitizer; only a misaligned
    # access in test code goes unreported. The libraries keep every check.
    target_compile_options(${target} PRIVATE -fno-sanitize=null,alignment)
  endif()
endfunction()

# Seams used to be marked per source; they are now a library's TEST_SOURCES.
function(vistro_test_control_sources)
  message(FATAL_ERROR "vistro_test_control_sources(${ARGN}): list these as TEST_SOURCES of vistro_add_library; "
                      "product code keeps its seam behind VISTRO_TEST_CONTROL")
endfunction()

# vistro_add_library(name SOURCES ... [TEST_SOURCES ...] [TESTING] [HIDDEN] [INCLUDES ...] [PUBLIC_LIBS ...]
#                    [PRIVATE_LIBS ...] [DEFINES ...] [STATIC])
# TEST_SOURCES go into the Testing copy only; TESTING asks for a Testing copy of a static library whose
# seam lives inside its sources only (behind VISTRO_TEST_CONTROL). Sources added later with target_sources in
# the same folder or below go into both copies.
# HIDDEN builds with hidden visibility: only what the library's export macro marks (<NAME>_API in
# <name>/<Name>Export.h, or the flat exports' own macro) leaves it; the Testing copy is built the same way.
function(vistro_add_library name)
  cmake_parse_arguments(A "STATIC;TESTING;HIDDEN" "" "SOURCES;TEST_SOURCES;INCLUDES;PUBLIC_LIBS;PRIVATE_LIBS;DEFINES"
                        ${ARGN})
  if(A_STATIC)
    add_library(${name} STATIC ${A_SOURCES})
  else()
    add_library(${name} SHARED ${A_SOURCES})
  endif()
  vistro_target_defaults(${name})
  if(A_HIDDEN)
    set_target_properties(${name} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  endif()
  if(A_INCLUDES)
    target_include_directories(${name} PUBLIC ${A_INCLUDES})
  endif()
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  if(A_DEFINES)
    target_compile_definitions(${name} PRIVATE ${A_DEFINES})
  endif()
  set(test_sources)
  foreach(source ${A_TEST_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND test_sources ${source})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VISTRO_TEST_SOURCES ${test_sources})
  # Dependants link the namespaced name, so a missing library fails the configure instead of
  # silently becoming a plain linker flag.
  # A shared library on top of one of ours has a Testing copy, seams or not: it must link the Testing
  # copies of the libraries below it, so that a test's run path finds only Testing copies.
  set(on_ours OFF)
  if(NOT A_STATIC AND "${A_PUBLIC_LIBS};${A_PRIVATE_LIBS}" MATCHES "Vistro::")
    set(on_ours ON)
  endif()
  if((A_TESTING OR test_sources OR on_ours) AND VISTRO_BUILD_TESTING_COPIES)
    add_library(${name}Select INTERFACE)
    target_link_libraries(${name}Select INTERFACE
                          "$<IF:$<BOOL:$<TARGET_PROPERTY:VISTRO_TESTING>>,${name}Testing,${name}>")
    add_library(Vistro::${name} ALIAS ${name}Select)
    set_target_properties(${name} PROPERTIES VISTRO_TESTING_SOURCES "${test_sources}")
    # The copy is made once the folder has added all its sources.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _vistro_add_testing_copy [[${name}]])")
  else()
    add_library(Vistro::${name} ALIAS ${name})
  endif()
endfunction()

# Which of our files can read differently with VISTRO_TEST_CONTROL: those that name it, and, through
# their includes, every file that includes one of them, however indirectly. An include is resolved next to
# the including file, else to every file of ours whose path ends with the name (so an ambiguous name
# counts as the worst of its candidates); a name none of ours ends with is a system header. Generated
# files count as what they are made from: ui_X.h as X.ui (and the headers the form names for its custom
# widgets), moc_X.cpp as X.h, X.moc as X.cpp. Run once per configure, the first time a library asks.
function(_vistro_seam_scan)
  get_property(scanned GLOBAL PROPERTY _VISTRO_SEAM_SCANNED)
  if(scanned)
    return()
  endif()
  set_property(GLOBAL PROPERTY _VISTRO_SEAM_SCANNED ON)
  set(globs)
  foreach(root ${VISTRO_COMPONENT_ROOTS})
    foreach(extension h hh hpp cpp cc cxx c ui)
      list(APPEND globs ${CMAKE_SOURCE_DIR}/${root}/*.${extension})
    endforeach()
  endforeach()
  file(GLOB_RECURSE files ${globs})
  foreach(file ${files})
    get_filename_component(base ${file} NAME)
    set_property(GLOBAL APPEND PROPERTY _VISTRO_NAMED_${base} ${file})
  endforeach()
  set(work)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "VISTRO_TEST_CONTROL|^[ \t]*#[ \t]*include|<(header|include)[ >]")
    set(names)
    foreach(line IN LISTS lines)
      if(line MATCHES "VISTRO_TEST_CONTROL")
        list(APPEND work ${file})
        set_property(GLOBAL PROPERTY _VISTRO_SEAM_${file} ON)
      endif()
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
        list(APPEND names ${CMAKE_MATCH_1})
      elseif(line MATCHES "<(header|include)[^>]*>[ \t]*([^< \t]+)")
        list(APPEND names ${CMAKE_MATCH_2})
      endif()
    endforeach()
    get_filename_component(dir ${file} DIRECTORY)
    foreach(name ${names})
      if(name MATCHES "(^|/)ui_([^/]+)\\.h$")
        set(name ${CMAKE_MATCH_2}.ui)
      elseif(name MATCHES "(^|/)moc_([^/]+)\\.cpp$")
        set(name ${CMAKE_MATCH_2}.h)
      elseif(name MATCHES "^([^/]+)\\.moc$")
        set(name ${CMAKE_MATCH_1}.cpp)
      endif()
      get_filename_component(next ${name} ABSOLUTE BASE_DIR ${dir})
      if(EXISTS ${next} AND NOT IS_DIRECTORY ${next})
        set_property(GLOBAL APPEND PROPERTY _VISTRO_USERS_${next} ${file})
        continue()
      endif()
      get_filename_component(base ${name} NAME)
      get_property(candidates GLOBAL PROPERTY _VISTRO_NAMED_${base})
      string(LENGTH "/${name}" length)
      foreach(candidate ${candidates})
        string(LENGTH "${candidate}" candidate_length)
        if(candidate_length LESS length)
          continue()
        endif()
        math(EXPR start "${candidate_length} - ${length}")
        string(SUBSTRING "${candidate}" ${start} -1 tail)
        if(tail STREQUAL "/${name}")
          set_property(GLOBAL APPEND PROPERTY _VISTRO_USERS_${candidate} ${file})
        endif()
      endforeach()
    endforeach()
  endforeach()
  # From the files that name the macro up through everything that includes them.
  while(work)
    list(POP_FRONT work file)
    get_property(users GLOBAL PROPERTY _VISTRO_USERS_${file})
    foreach(user ${users})
      get_property(seen GLOBAL PROPERTY _VISTRO_SEAM_${user})
      if(NOT seen)
        set_property(GLOBAL PROPERTY _VISTRO_SEAM_${user} ON)
        list(APPEND work ${user})
      endif()
    endforeach()
  endwhile()
endfunction()

# Splits a library's sources into those that may read differently with VISTRO_TEST_CONTROL (seam) and
# the rest (common). A file goes with the files of its stem (X.cpp, X.h, X.ui): AUTOMOC compiles a
# header's moc beside its source, and one class must not be compiled into both parts.
function(_vistro_seam_split name out_common out_seam)
  _vistro_seam_scan()
  get_target_property(sources ${name} SOURCES)
  get_target_property(dir ${name} SOURCE_DIR)
  set(seam_stems)
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    get_property(seam GLOBAL PROPERTY _VISTRO_SEAM_${path})
    # AUTOMOC also reads the header beside a source, listed or not.
    get_filename_component(stem ${path} NAME_WE)
    get_filename_component(stem_dir ${path} DIRECTORY)
    get_property(header_seam GLOBAL PROPERTY _VISTRO_SEAM_${stem_dir}/${stem}.h)
    # Nothing is known of a source given by a generator expression; it stays in each copy.
    if(seam OR header_seam OR source MATCHES "\\$<")
      list(APPEND seam_stems ${stem_dir}/${stem})
    endif()
  endforeach()
  set(common)
  set(seam)
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    get_filename_component(stem ${path} NAME_WE)
    get_filename_component(stem_dir ${path} DIRECTORY)
    if(source MATCHES "\\$<" OR "${stem_dir}/${stem}" IN_LIST seam_stems)
      list(APPEND seam ${source})
    else()
      list(APPEND common ${source})
    endif()
  endforeach()
  set(${out_common} ${common} PARENT_SCOPE)
  set(${out_seam} ${seam} PARENT_SCOPE)
endfunction()

# Properties that make a library's objects what they are; <Name>Common and the Testing copy take them
# from the product copy.
set(VISTRO_COMPILE_PROPERTIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES AUTOMOC
    AUTOUIC AUTORCC AUTOMOC_MACRO_NAMES AUTOMOC_MOC_OPTIONS AUTOUIC_OPTIONS AUTOUIC_SEARCH_PATHS AUTORCC_OPTIONS
    C_VISIBILITY_PRESET CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN UNITY_BUILD UNITY_BUILD_BATCH_SIZE)

function(_vistro_copy_properties from to)
  foreach(property ${ARGN})
    get_target_property(value ${from} ${property})
    if(NOT value STREQUAL "value-NOTFOUND")
      set_property(TARGET ${to} PROPERTY ${property} "${value}")
    endif()
  endforeach()
endfunction()

# The part of a library both copies share, compiled once as the product copy compiles it.
function(_vistro_add_common_part name common)
  set(part ${name}Common)
  add_library(${part} OBJECT ${common})
  _vistro_copy_properties(${name} ${part} ${VISTRO_COMPILE_PROPERTIES} LINK_LIBRARIES)
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    # An object library gets no export symbol of its own; these objects belong to <Name>.
    get_target_property(symbol ${name} DEFINE_SYMBOL)
    if(NOT symbol)
      set(symbol ${name}_EXPORTS)
    endif()
    target_compile_definitions(${part} PRIVATE ${symbol})
  endif()
  # Forms generated here are the library's: whoever reads the product copy's generated headers reads these.
  get_target_property(dir ${name} BINARY_DIR)
  get_target_property(includes ${name} INTERFACE_INCLUDE_DIRECTORIES)
  if(includes AND "${dir}/${name}_autogen/include" IN_LIST includes)
    set_property(TARGET ${name} APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${dir}/${part}_autogen/include")
  endif()
  set_property(GLOBAL APPEND PROPERTY VISTRO_COMMON_PARTS ${part})
endfunction()

# A build folder made before the split last changed keeps, in each part's autogen folder, the moc files
# of classes that have since moved to the other part: autogen does not drop them, and the library would
# then link such a class twice. Those parts' autogen starts afresh whenever the split differs from the
# one the folder was last configured with.
function(_vistro_forget_stale_autogen name common)
  get_target_property(dir ${name} BINARY_DIR)
  set(record "${dir}/CMakeFiles/${name}.common-sources")
  set(previous "")
  if(EXISTS "${record}")
    file(READ "${record}" previous)
  endif()
  if(NOT previous STREQUAL "${common}")
    foreach(part ${name} ${name}Testing ${name}Common)
      file(REMOVE_RECURSE "${dir}/${part}_autogen")
    endforeach()
    file(WRITE "${record}" "${common}")
  endif()
endfunction()

function(_vistro_add_testing_copy name)
  set(copy ${name}Testing)
  # A library that builds its own test copy (the flat-C libraries' static ones) keeps it.
  if(TARGET ${copy})
    return()
  endif()
  get_target_property(type ${name} TYPE)
  get_target_property(test_sources ${name} VISTRO_TESTING_SOURCES)
  if(NOT test_sources)
    set(test_sources)
  endif()
  _vistro_seam_split(${name} common sources)
  _vistro_forget_stale_autogen(${name} "${common}")
  if(common MATCHES "\\.(c|cc|cpp|cxx|ui|qrc)(;|$)")
    _vistro_add_common_part(${name} "${common}")
    list(APPEND sources $<TARGET_OBJECTS:${name}Common>)
    set_property(TARGET ${name} PROPERTY SOURCES ${sources})
    add_dependencies(${name} ${name}Common)
  else()
    get_target_property(sources ${name} SOURCES)
  endif()
  if(type STREQUAL "SHARED_LIBRARY")
    add_library(${copy} SHARED ${sources} ${test_sources})
  else()
    add_library(${copy} STATIC ${sources} ${test_sources})
  endif()
  add_library(Vistro::${copy} ALIAS ${copy})
  _vistro_copy_properties(${name} ${copy} ${VISTRO_COMPILE_PROPERTIES} INTERFACE_INCLUDE_DIRECTORIES
                          INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS LINK_LIBRARIES
                          INTERFACE_LINK_LIBRARIES LINK_OPTIONS INTERFACE_LINK_OPTIONS)
  target_compile_definitions(${copy} PRIVATE VISTRO_TEST_CONTROL)
  set_target_properties(${copy} PROPERTIES VISTRO_TESTING ON
                                           BUILD_RPATH "${VISTRO_TEST_LIB_DIR};${VISTRO_BIN_DIR}")
  if(type STREQUAL "SHARED_LIBRARY")
    get_target_property(output_name ${name} OUTPUT_NAME)
    if(NOT output_name)
      set(output_name ${name})
    endif()
    # Same file name and soname as the product copy, under build/testlib instead of the program folder.
    get_target_property(output_dir ${name} LIBRARY_OUTPUT_DIRECTORY)
    string(REPLACE "${VISTRO_BIN_DIR}" "${VISTRO_TEST_LIB_DIR}" output_dir "${output_dir}")
    set_target_properties(${copy} PROPERTIES OUTPUT_NAME ${output_name} LIBRARY_OUTPUT_DIRECTORY ${output_dir})
  endif()
  # Tests include the product copy's generated form headers.
  add_dependencies(${copy} ${name})
endfunction()

# At the end of the configure: no product target names a test source, links a Testing copy or builds
# with VISTRO_TEST_CONTROL. Product targets are those outside tests/ and bench/ that are no Testing copy.
# _vistro_product_targets(<out>): every target outside tests/ and bench/ that is no test helper
# (vistro_test_control). Read at the end of the configure, when every folder has its targets.
function(_vistro_product_targets out)
  set(dirs ${CMAKE_SOURCE_DIR})
  set(test_dirs "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/bench")
  set(found)
  while(dirs)
    list(POP_FRONT dirs dir)
    if(dir IN_LIST test_dirs)
      continue()
    endif()
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${children})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(testing ${target} VISTRO_TESTING)
      if(NOT testing)
        list(APPEND found ${target})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(_vistro_check_product_targets)
  get_property(test_sources GLOBAL PROPERTY VISTRO_TEST_SOURCES)
  set(problems)
  _vistro_product_targets(targets)
  foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(target MATCHES "Testing$" OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        continue()
      endif()
      get_target_property(source_dir ${target} SOURCE_DIR)
      get_target_property(sources ${target} SOURCES)
      foreach(source ${sources})
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        if(path IN_LIST test_sources)
          list(APPEND problems "${target} builds the test source ${source}")
        endif()
      endforeach()
      get_target_property(libs ${target} LINK_LIBRARIES)
      foreach(lib ${libs})
        if(lib MATCHES "Testing$")
          list(APPEND problems "${target} links the test copy ${lib}")
        endif()
      endforeach()
      get_target_property(defines ${target} COMPILE_DEFINITIONS)
      if("VISTRO_TEST_CONTROL" IN_LIST defines)
        list(APPEND problems "${target} builds with VISTRO_TEST_CONTROL")
      endif()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Test code in product targets:\n  ${text}\n"
                        "Tests, benchmarks and their helpers call vistro_test_control(target).")
  endif()
endfunction()

# Tests, benchmarks and their helpers may link a library by its bare name; such a link goes through
# the library's Vistro:: name too, so that tests get the Testing copy.
function(_vistro_route_test_links)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${children})
    if(NOT dir MATCHES "^${CMAKE_SOURCE_DIR}/(tests|bench)(/|$)")
      continue()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(libs ${target} ${property})
        if(NOT libs)
          continue()
        endif()
        set(routed)
        foreach(lib ${libs})
          if(lib MATCHES "^(\\$<LINK_ONLY:)?([A-Za-z0-9_]+)(>?)$")
            if(TARGET ${CMAKE_MATCH_2}Select)
              set(lib "${CMAKE_MATCH_1}Vistro::${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
            endif()
          endif()
          list(APPEND routed "${lib}")
        endforeach()
        set_property(TARGET ${target} PROPERTY ${property} "${routed}")
      endforeach()
    endforeach()
  endwhile()
endfunction()

# <build>/testing-copies.txt: a line per library with a test copy, the product copy's file and the test
# copy's, tab-separated; tests/programfolder's hook guard fails on any symbol only a test copy defines.
# The copies made here (_vistro_add_testing_copy) and those a library builds itself are all named
# <Name>Testing beside a <Name>.
function(_vistro_list_testing_copies)
  set(dirs ${CMAKE_SOURCE_DIR})
  set(lines)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${children})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(copy ${targets})
      if(NOT copy MATCHES "^(.+)Testing$")
        continue()
      endif()
      set(name ${CMAKE_MATCH_1})
      if(NOT TARGET ${name})
        continue()
      endif()
      get_target_property(type ${copy} TYPE)
      get_target_property(product_type ${name} TYPE)
      if(type MATCHES "^(SHARED|STATIC|MODULE)_LIBRARY$" AND product_type MATCHES "^(SHARED|STATIC|MODULE)_LIBRARY$")
        string(APPEND lines "$<TARGET_FILE:${name}>\t$<TARGET_FILE:${copy}>\n")
      endif()
    endforeach()
  endwhile()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/testing-copies.txt CONTENT "${lines}")
endfunction()

# The folder a program, plug-in or library is built into; "$<TARGET_FILE_DIR:other>" (a program kept
# beside a library) is the other target's folder.
function(_vistro_output_folder target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  else()
    get_target_property(folder ${target} LIBRARY_OUTPUT_DIRECTORY)
  endif()
  if(folder MATCHES "^\\$<TARGET_FILE_DIR:([^>]+)>$")
    _vistro_output_folder(${CMAKE_MATCH_1} folder)
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The program folder runs its own libraries wherever it is copied, installed or moved: a program,
# plug-in or library in it finds ours only relative to its own file ($ORIGIN, "$ORIGIN/.." from a
# subfolder), never in the build folder, where a copy would load other code than it holds after a
# rebuild. They are built with that run path, so an installed file is the built one. Tests and
# their helpers keep the build folder's run paths (the test copies first).
function(_vistro_program_folder_rpaths)
  _vistro_product_targets(targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    _vistro_output_folder(${target} folder)

    file(RELATIVE_PATH up "${folder}" "${VISTRO_BIN_DIR}")
    string(REGEX REPLACE "/$" "" up "${up}")
    if(up STREQUAL "")
      set(rpath "$ORIGIN")
    elseif(up MATCHES "^\\.\\.(/\\.\\.)*$")
      set(rpath "$ORIGIN/${up}")
    else()
      continue() # a build tool outside the program folder
    endif()
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${rpath}")
  endforeach()
endfunction()

function(_vistro_finish_configure)
  _vistro_program_folder_rpaths()
  if(VISTRO_BUILD_TESTING_COPIES)
    _vistro_route_test_links()
    _vistro_list_testing_copies()
  endif()
  _vistro_check_product_targets()
  # The configure scan decides what both copies share; this check compiles nothing and proves it on the
  # build's own commands. Once, in the plain builds, beside the tidy check (it reads the same commands).
  get_property(parts GLOBAL PROPERTY VISTRO_COMMON_PARTS)
  if(parts AND VISTRO_BUILD_TESTS AND NOT VISTRO_SANITIZE AND NOT VISTRO_TSAN)
    add_test(NAME tidy/common-sources COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-common-sources.sh ${CMAKE_BINARY_DIR}
                                              ${parts})
    set_tests_properties(tidy/common-sources PROPERTIES LABELS "checks;tidy" TIMEOUT 600 COST 50000)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vistro_finish_configure)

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

# Folders are listed where they are added; nothing is discovered by looking at the disk.
function(vistro_add_child_folders dir)
  message(FATAL_ERROR "vistro_add_child_folders(${dir}): list the folders with add_subdirectory")
endfunction()
