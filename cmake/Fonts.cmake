# The three typefaces come from pinned npm packages that the set-up installs into the build tree
# (see scripts/setup.sh); they are copied to the file names whose resource names the editor uses
# and embedded as binary data.
set (VELLORAN_FONT_PACKAGES "${CMAKE_SOURCE_DIR}/build/fonts/node_modules/@expo-google-fonts"
     CACHE PATH "Folder holding the @expo-google-fonts packages")

set (font_sources
    "vt323/400Regular/VT323_400Regular.ttf|VT323-Regular.ttf"
    "share-tech-mono/400Regular/ShareTechMono_400Regular.ttf|ShareTechMono-Regular.ttf"
    "inter/600SemiBold_Italic/Inter_600SemiBold_Italic.ttf|Inter-SemiBoldItalic.ttf")

set (font_dir "${CMAKE_BINARY_DIR}/fonts")
set (font_files)
foreach (entry IN LISTS font_sources)
    string (REPLACE "|" ";" parts "${entry}")
    list (GET parts 0 from)
    list (GET parts 1 to)
    set (source "${VELLORAN_FONT_PACKAGES}/${from}")
    if (NOT EXISTS "${source}")
        message (FATAL_ERROR "Font ${source} is missing: run scripts/setup.sh first")
    endif()
    configure_file ("${source}" "${font_dir}/${to}" COPYONLY)
    list (APPEND font_files "${font_dir}/${to}")
endforeach()

juce_add_binary_data (VelloranFonts
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${font_files})
