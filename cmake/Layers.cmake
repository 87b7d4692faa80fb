# The program is built in layers, each a static library that sees only its own headers
# and those of the layers below it:
#
#   dawnling_platform  stand-ins over the Linux services
#   dawnling_toolkit   the window toolkit's controls and their semantics, over Qt
#   dawnling_system    sound output and the autostart entry
#   dawnling_about     the About box
#   dawnling_window    the main window and its handlers (app/, alarm/)
#
# A header is reached by "<folder>/<name>.h" through a folder of links that holds only
# the layer's own folders, so including a header of a layer above (or beside) fails to
# compile.

set(DAWNLING_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# dawnling_layer(<target> FOLDERS <folder>... UNITS <folder/name>... [SOURCES <file>...]
#                [UI <form.ui>...] [DEPENDS <target>...] [PRIVATE_LIBRARIES <target>...])
# A unit is a source file and its header, either of which may be missing: folder/name.cpp
# and folder/name.h.
function(dawnling_layer target)
  cmake_parse_arguments(LAYER "" "" "FOLDERS;UNITS;SOURCES;UI;DEPENDS;PRIVATE_LIBRARIES" ${ARGN})
  foreach(unit ${LAYER_UNITS})
    set(found FALSE)
    foreach(extension cpp h)
      if(EXISTS ${CMAKE_SOURCE_DIR}/${unit}.${extension})
        list(APPEND LAYER_SOURCES ${unit}.${extension})
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${target}: no ${unit}.cpp or ${unit}.h")
    endif()
  endforeach()
  set(root ${DAWNLING_INCLUDE_ROOT}/${target})
  file(MAKE_DIRECTORY ${root})
  foreach(folder ${LAYER_FOLDERS})
    if(NOT EXISTS ${root}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()

  # Generated window layouts (ui_<form>.h) live in the layer's own folder of them.
  set(ui_headers)
  set(ui_root ${CMAKE_BINARY_DIR}/ui/${target})
  foreach(form ${LAYER_UI})
    get_filename_component(name ${form} NAME_WE)
    set(header ${ui_root}/ui_${name}.h)
    add_custom_command(OUTPUT ${header}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ui_root}
      COMMAND Qt6::uic -o ${header} ${CMAKE_SOURCE_DIR}/${form}
      DEPENDS ${CMAKE_SOURCE_DIR}/${form} Qt6::uic
      COMMENT "uic ${form}" VERBATIM)
    list(APPEND ui_headers ${header})
  endforeach()

  list(TRANSFORM LAYER_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
  add_library(${target} STATIC ${LAYER_SOURCES} ${ui_headers})
  set_target_properties(${target} PROPERTIES AUTOUIC OFF)
  target_include_directories(${target} PUBLIC ${root})
  if(ui_headers)
    target_include_directories(${target} PUBLIC ${ui_root})
  endif()
  target_link_libraries(${target} PUBLIC ${LAYER_DEPENDS} PRIVATE ${LAYER_PRIVATE_LIBRARIES})
endfunction()
