#pragma once

// What each live area of the canvas shows, reduced to one number: everything its painter reads
// goes into the area's key, so an area whose key is unchanged would be painted with the same
// pixels again. The canvas cache repaints just the areas whose keys moved. Message thread.

#include "editor/PluginEditor.h"

#include <array>
#include <cstdint>

namespace LiveAreaKeys
{
// Slot buttons, COPY and RESET, status line, MASTER, info button, graph, four parts of each of
// the four band rows, colour control, utility row.
constexpr int areaCount = 24;

struct Keys
{
    std::array<juce::Rectangle<float>, areaCount> areas; // design units
    std::array<const char*, areaCount> names {}; // for people: "slot buttons", "MID readout"
    std::array<std::uint64_t, areaCount> keys {};
    std::uint64_t wholeCanvas = 0; // what covers the whole canvas: the info popup, the bypass veil
};

Keys compute (const KorvalentAudioProcessorEditor& editor);
} // namespace LiveAreaKeys
