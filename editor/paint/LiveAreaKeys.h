#pragma once

// What each live area of the canvas shows, reduced to one number: everything its painter reads
// goes into the area's key, so an area whose key is unchanged would be painted with the same
// pixels again. The canvas cache repaints just the areas whose keys moved. Message thread.

#include "editor/PluginEditor.h"

#include <array>
#include <cstdint>

namespace LiveAreaKeys
{
// Slot buttons, COPY and RESET, status line, MASTER, info button, graph, the four band rows
// from the top, colour control, utility row.
constexpr int areaCount = 12;

// The design area of each key, in the order above.
juce::Rectangle<float> area (int index);

struct Keys
{
    std::array<std::uint64_t, areaCount> areas {};
    std::uint64_t wholeCanvas = 0; // what covers the whole canvas: the info popup, the bypass veil
};

Keys compute (const KorvalentAudioProcessorEditor& editor);
} // namespace LiveAreaKeys
