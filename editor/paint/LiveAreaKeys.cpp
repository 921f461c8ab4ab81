// The inputs of each live area's painter, hashed (see LiveAreaKeys.h). A change to a painter
// must be mirrored here: the image tests compare the cached window with a direct paint.

#include "editor/paint/LiveAreaKeys.h"

#include "editor/DisplayReaders.h"
#include "editor/paint/LiveAreas.h"
#include "editor/paint/Painters.h"
#include "processor/PluginProcessor.h"

#include <cstring>
#include <type_traits>

namespace
{
// FNV-1a over the bytes of the values added.
class Hash
{
public:
    template <typename Value>
    Hash& operator<< (const Value& v)
    {
        static_assert (std::is_trivially_copyable_v<Value>);
        addBytes (&v, sizeof (v));
        return *this;
    }

    // The record's 59 floats and its mode flag, without the padding after them.
    Hash& operator<< (const korvalent::KorvalentVisualEqState& state)
    {
        std::array<float, 59> floats;
        std::memcpy (floats.data(), &state, sizeof (floats));
        return *this << floats << state.masteringModeActive;
    }

    Hash& operator<< (const juce::String& text)
    {
        addBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return *this << text.length();
    }

    std::uint64_t value = 14695981039346656037ull;

private:
    void addBytes (const void* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            value ^= static_cast<const unsigned char*> (data)[i];
            value *= 1099511628211ull;
        }
    }
};

std::uint64_t bandRowKey (const KorvalentAudioProcessorEditor& e, int rowFromTop)
{
    // Row order top to bottom against the band index, the animation index and the controls.
    const int band = 3 - rowFromTop;
    const juce::Slider* sliders[] { &e.highSlider, &e.midSlider, &e.lowMidSlider, &e.bassSlider };
    const juce::ToggleButton* toggles[] { &e.lpfButton, &e.midSmartButton, &e.lowMidSmartButton, &e.hpfButton };
    const auto& state = e.smoothedVisualStateValid ? e.smoothedVisualState : e.latestVisualState;

    Hash hash;
    hash << toggles[rowFromTop]->getToggleState() << e.toggleAnimations[(size_t) rowFromTop]
         << sliders[rowFromTop]->getValue() << (e.hoveredBand == band) << (e.auditionedBand == band)
         << state.masteringModeActive;
    if (state.masteringModeActive)
        hash << e.meterLevels[(size_t) band];
    else
        hash << dynamicReadoutText (e, rowFromTop);
    return hash.value;
}
} // namespace

juce::Rectangle<float> LiveAreaKeys::area (int index)
{
    switch (index)
    {
        case 0: return LiveAreas::slotButtons;
        case 1: return LiveAreas::copyAndReset;
        case 2: return LiveAreas::statusLine;
        case 3: return LiveAreas::master;
        case 4: return LiveAreas::infoButton;
        case 5: return LiveAreas::graph;
        case 6: case 7: case 8: case 9: return LiveAreas::bandRow (index - 6);
        case 10: return LiveAreas::colourControl;
        default: return LiveAreas::utilityRow;
    }
}

LiveAreaKeys::Keys LiveAreaKeys::compute (const KorvalentAudioProcessorEditor& e)
{
    Keys keys;
    auto& k = keys.areas;

    Hash slots;
    slots << e.lastActiveSlot << e.lastSlotModified << e.copyMode;
    for (const auto& button : e.slotButtons)
        slots << button.isMouseOver (false);
    k[0] = slots.value;

    k[1] = (Hash() << e.copyMode << e.resetArmed << e.copyButton.isMouseOver (false)
                   << e.resetButton.isMouseOver (false)).value;
    k[2] = (Hash() << statusLineText (e) << (e.copyMode || e.resetArmed || e.statusTicks > 0)).value;
    k[3] = (Hash() << e.masteringModeButton.getToggleState() << e.toggleAnimations[4]
                   << e.masteringModeButton.isMouseOver (false)).value;
    k[4] = (Hash() << e.infoButton.isDown() << e.infoButton.isMouseOver (false)).value;

    k[5] = (Hash() << e.latestVisualState << e.bassSlider.getValue() << e.lowMidSlider.getValue()
                   << e.midSlider.getValue() << e.highSlider.getValue()
                   << e.processorRef.perceptualTruthEnabled.load (std::memory_order_relaxed) << e.hasTruthData
                   << e.truthArrays << e.auditionedBand << e.auditionPhase).value;

    for (int row = 0; row < 4; ++row)
        k[(size_t) (6 + row)] = bandRowKey (e, row);

    k[10] = (Hash() << e.colourSlider.getValue()).value;
    k[11] = (Hash() << e.lowFocusButton.getToggleState() << e.toggleAnimations[5] << e.lowFocusButton.isOver()
                    << e.autoMatchButton.getToggleState() << e.toggleAnimations[6] << e.autoMatchButton.isOver()
                    << e.eqBlendSlider.getValue()).value;

    keys.wholeCanvas = (Hash() << e.infoPopupOpen << e.manualButton.isOver() << e.websiteButton.isOver()
                               << DisplayReaders::readBypassed (e.processorRef)).value;
    return keys;
}
