# moc runs without Qt's, the compiler's and the system's include folders (VISTRO_LEAN_MOC), in every
# build: see cmake/vistro-moc.sh.in. OFF runs moc as CMake does, reading all of them for every file.
option(VISTRO_LEAN_MOC "Run moc with the include folders of this tree only" ON)

# Every target that runs AUTOMOC, in every folder, takes the wrapper; run at the end of the configure,
# once all targets (and the libraries' Testing and Common parts) exist.
function(_vistro_lean_moc)
  get_target_property(moc Qt5::moc IMPORTED_LOCATION)
  set(VISTRO_QT_MOC ${moc})
  set(wrapper ${CMAKE_BINARY_DIR}/vistro-moc.sh)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/vistro-moc.sh.in ${wrapper} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${children})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE ${wrapper})
      endif()
    endforeach()
  endwhile()
endfunction()
if(VISTRO_LEAN_MOC)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vistro_lean_moc)
endif()
