# Checks the built VST3 module with nm and readelf: the FreeType colour-glyph stand-ins must be
# defined and exported by the module itself, and the module must ask for bind-now loading.
set (stubs FT_Get_Paint FT_Get_Paint_Layers FT_Get_Color_Glyph_Paint FT_Get_Color_Glyph_ClipBox
           FT_Get_Color_Glyph_Layer FT_Get_Colorline_Stops FT_Palette_Select)

file (GLOB_RECURSE libraries "${MODULE}/Contents/*.so")
list (LENGTH libraries count)
if (NOT count EQUAL 1)
    message (FATAL_ERROR "expected one shared library in ${MODULE}, found ${count}")
endif()

execute_process (COMMAND nm -D --defined-only "${libraries}" OUTPUT_VARIABLE exported RESULT_VARIABLE failed)
if (failed)
    message (FATAL_ERROR "nm -D failed on ${libraries}")
endif()

foreach (stub IN LISTS stubs)
    if (NOT exported MATCHES "[0-9a-f]+ T ${stub}\n")
        message (FATAL_ERROR "${stub} is not defined and exported by the module")
    endif()
endforeach()

execute_process (COMMAND readelf -d "${libraries}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if (failed)
    message (FATAL_ERROR "readelf -d failed on ${libraries}")
endif()

if (NOT dynamic MATCHES "\\(FLAGS\\)[ ]+BIND_NOW" OR NOT dynamic MATCHES "\\(FLAGS_1\\)[ ]+Flags: NOW")
    message (FATAL_ERROR "the module is not linked to bind at load:\n${dynamic}")
endif()

message (STATUS "seven FreeType stand-ins exported, bind-now set")
