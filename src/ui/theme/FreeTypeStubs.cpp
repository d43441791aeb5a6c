// Stand-ins for FreeType's colour-glyph (COLR version 1) functions. The module is linked to bind
// every symbol when it loads; text code compiled into it may reference these functions, which
// FreeType releases before 2.11 lack, and without definitions of its own the module would refuse
// to load against such a FreeType. Each reports that the font has no colour-glyph data: the
// embedded faces carry no colour tables, so the product's text never needs them.
//
// The declarations come from the FreeType headers the module is built against, so the
// definitions keep FreeType's exact argument lists.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_COLOR_H

#define VELLORAN_FREETYPE_STUB extern "C" __attribute__ ((visibility ("default"), used))

VELLORAN_FREETYPE_STUB FT_Bool FT_Get_Paint (FT_Face, FT_OpaquePaint, FT_COLR_Paint*)
{
    return 0;
}

VELLORAN_FREETYPE_STUB FT_Bool FT_Get_Paint_Layers (FT_Face, FT_LayerIterator*, FT_OpaquePaint*)
{
    return 0;
}

VELLORAN_FREETYPE_STUB FT_Bool FT_Get_Color_Glyph_Paint (FT_Face, FT_UInt, FT_Color_Root_Transform, FT_OpaquePaint*)
{
    return 0;
}

VELLORAN_FREETYPE_STUB FT_Bool FT_Get_Color_Glyph_ClipBox (FT_Face, FT_UInt, FT_ClipBox*)
{
    return 0;
}

VELLORAN_FREETYPE_STUB FT_Bool FT_Get_Color_Glyph_Layer (FT_Face, FT_UInt, FT_UInt*, FT_UInt*, FT_LayerIterator*)
{
    return 0;
}

VELLORAN_FREETYPE_STUB FT_Bool FT_Get_Colorline_Stops (FT_Face, FT_ColorStop*, FT_ColorStopIterator*)
{
    return 0;
}

VELLORAN_FREETYPE_STUB FT_Error FT_Palette_Select (FT_Face, FT_UShort, FT_Color** palette)
{
    if (palette != nullptr)
        *palette = nullptr;

    return 1;   // FT_Err_Cannot_Open_Resource: there is no palette to select
}
