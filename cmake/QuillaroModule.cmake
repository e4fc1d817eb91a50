# quillaro_add_module(NAME name SOURCES files... LIBS targets...)
# A module of the program (libquillaro_NAME.so), loaded when first used. It is built into the
# build's module folder, where the program and the tests find it, and installed beside the
# program (lib/quillaro below the prefix). Only its entry points are visible.
set(QUILLARO_MODULE_DIR "${CMAKE_BINARY_DIR}/lib/quillaro")
function(quillaro_add_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(quillaro_${M_NAME} MODULE ${M_SOURCES})
  set_target_properties(quillaro_${M_NAME} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${QUILLARO_MODULE_DIR}"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(quillaro_${M_NAME} PRIVATE quillaro_strict ${M_LIBS})
  target_link_options(quillaro_${M_NAME} PRIVATE -Wl,--no-undefined)
  install(TARGETS quillaro_${M_NAME} LIBRARY DESTINATION lib/quillaro)
  set_property(GLOBAL APPEND PROPERTY QUILLARO_MODULES quillaro_${M_NAME})
endfunction()

# quillaro_add_program_module(NAME name OBJECTS_OF libraries... LIBS targets...)
# A module made of the objects of the program's own libraries: the names it uses of the core
# are the program's (which shows them), never copies of its own, so that the core's globals
# exist once.
function(quillaro_add_program_module)
  cmake_parse_arguments(M "" "NAME" "OBJECTS_OF;LIBS" ${ARGN})
  set(objects)
  foreach(library IN LISTS M_OBJECTS_OF)
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
  endforeach()
  add_library(quillaro_${M_NAME} MODULE ${objects})
  set_target_properties(quillaro_${M_NAME} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${QUILLARO_MODULE_DIR}" LINKER_LANGUAGE CXX)
  target_link_libraries(quillaro_${M_NAME} PRIVATE ${M_LIBS})
  install(TARGETS quillaro_${M_NAME} LIBRARY DESTINATION lib/quillaro)
  set_property(GLOBAL APPEND PROPERTY QUILLARO_MODULES quillaro_${M_NAME})
  set_target_properties(quillaro_${M_NAME} PROPERTIES QUILLARO_OBJECTS_OF "${M_OBJECTS_OF}")
endfunction()

# quillaro_check_modules(PROGRAM_LIBRARIES libraries...)
# Stops the build's set-up when a module links a library whose objects are in the program,
# directly or through the libraries it links, or is made of such a library's objects: the
# module would hold copies of the program-wide values, apart from the program's own.
function(quillaro_check_modules)
  cmake_parse_arguments(C "" "" "PROGRAM_LIBRARIES" ${ARGN})
  get_property(modules GLOBAL PROPERTY QUILLARO_MODULES)
  foreach(module IN LISTS modules)
    get_target_property(objects ${module} QUILLARO_OBJECTS_OF)
    foreach(library IN LISTS objects)
      if(library IN_LIST C_PROGRAM_LIBRARIES)
        message(FATAL_ERROR "${module} is made of the objects of ${library}, which are in the program too")
      endif()
    endforeach()
    get_target_property(queue ${module} LINK_LIBRARIES)
    set(seen)
    while(queue)
      list(POP_FRONT queue item)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item IN_LIST seen OR item MATCHES "\\$<" OR NOT TARGET "${item}")
        continue()
      endif()
      list(APPEND seen "${item}")
      get_target_property(real "${item}" ALIASED_TARGET)
      if(NOT real)
        set(real "${item}")
      endif()
      if(real IN_LIST C_PROGRAM_LIBRARIES)
        message(FATAL_ERROR "${module} links ${real}, whose objects are in the program: "
                            "the module would hold copies of the program-wide values")
      endif()
      get_target_property(more "${real}" INTERFACE_LINK_LIBRARIES)
      if(more)
        list(APPEND queue ${more})
      endif()
    endwhile()
  endforeach()
endfunction()
