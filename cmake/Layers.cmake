# Folders are layers. A library may include files of its own folder and of
# the folders its layer names below; a library in ui/ may also include the
# windows (ui/) of those folders. Where an included file belongs to another
# library, the library must link it. The build checks every library's
# sources and headers (quill_check_include_layers); see CONTRIBUTING.md.

# lowest first
set(QUILL_LAYER_ORDER platform core testing models editor verify sim exchange synth process tools workbench app)

function(quill_layer name)
  cmake_parse_arguments(A "" "" "USES" ${ARGN})
  list(FIND QUILL_LAYER_ORDER ${name} own)
  if(own EQUAL -1)
    message(FATAL_ERROR "layer ${name} is not in QUILL_LAYER_ORDER")
  endif()
  foreach(u IN LISTS A_USES)
    list(FIND QUILL_LAYER_ORDER ${u} below)
    if(below EQUAL -1 OR NOT below LESS own)
      message(FATAL_ERROR "layer ${name} may use only layers below it, not ${u}")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY QUILL_LAYER_USES_${name} "${A_USES}")
endfunction()

# A file that may include a folder against its layer, until it moves.
function(quill_include_exception file)
  foreach(dir IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY QUILL_INCLUDE_EXCEPTIONS "${file}|${dir}")
  endforeach()
endfunction()

quill_layer(platform)
quill_layer(core      USES platform)
# test support: the tests link it, no library does
quill_layer(testing   USES core platform)
quill_layer(models    USES core platform)
quill_layer(editor    USES models core platform)
# the checker and extraction stand beside the editor, not on it
quill_layer(verify    USES models core platform)
quill_layer(sim       USES verify models core platform)
quill_layer(exchange  USES sim verify models core platform)
# the compilers place the editor's generators
quill_layer(synth     USES exchange sim verify editor models core platform)
quill_layer(process   USES synth exchange sim verify editor models core platform)
quill_layer(tools     USES process synth exchange sim verify editor models core platform)
# binds the features to the editor's controller; the main window in workbench/ui
quill_layer(workbench USES tools process synth exchange sim verify editor models core platform)
quill_layer(app       USES workbench tools process synth exchange sim verify editor models core platform)

# No unit includes against its layer: the units that bind features to the
# editor's controller live in workbench/. Add no exception here.
