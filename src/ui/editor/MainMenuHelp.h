#pragma once

#include <juce_core/juce_core.h>

// The help line of each main-menu entry, by menu id. The help line fits its font to these too, so
// they live beside the help texts rather than inside the menu.
namespace MainMenuHelp
{
    struct Entry { int id; const char* text; };

    inline constexpr Entry entries[] {
        { 1, "Shows the version of Q7384 Velloran." },
        { 4, "Opens a one-page summary in your web browser." },
        { 8, "Opens the English user guide, for the screen." },
        { 9, "Opens the English user guide, for paper." },
        { 10, "Opens the German user guide, for the screen." },
        { 11, "Opens the German user guide, for paper." },
        { 12, "Opens the Japanese user guide, for the screen." },
        { 13, "Opens the Japanese user guide, for paper." },
        { 14, "Shows your saved files in the file browser." },
        { 15, "New instances open at this size." },
        { 18, "Shows a help line for the part under the mouse." },
        { 19, "Shows the key and click moves for the controls." },
        { 20, "Lets the mouse wheel turn the knobs and faders." },
    };

    // The submenu pages' own help lines.
    inline constexpr const char* firstPageAgain = "Shows the first page again.";
    inline constexpr const char* guidesPage = "Lists the one-page summary and the user guides.";
}
