#pragma once

// The editor's phosphor display types, stored as an int: the UI preferences keep 1 for green and
// 0 for every other value, and the editor's main theme switches between the first two. The stage-2
// panel always draws with the stepped amber.
enum class PhosphorThemeType : int
{
    amber = 0,
    green = 1,
    amberStepped = 2
};
