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

// Builds the table in order.
struct Table
{
    LiveAreaKeys::Keys& keys;
    int next = 0;

    void add (juce::Rectangle<float> area, const Hash& hash)
    {
        keys.areas[(size_t) next] = area;
        keys.keys[(size_t) next] = hash.value;
        ++next;
    }
};
} // namespace

LiveAreaKeys::Keys LiveAreaKeys::compute (const KorvalentAudioProcessorEditor& e)
{
    Keys keys;
    Table table { keys };

    Hash slots;
    slots << e.lastActiveSlot << e.lastSlotModified << e.copyMode;
    for (const auto& button : e.slotButtons)
        slots << button.isMouseOver (false);
    table.add (LiveAreas::slotButtons, slots);

    table.add (LiveAreas::copyAndReset, Hash() << e.copyMode << e.resetArmed << e.copyButton.isMouseOver (false)
                                               << e.resetButton.isMouseOver (false));
    table.add (LiveAreas::statusLine,
               Hash() << statusLineText (e) << (e.copyMode || e.resetArmed || e.statusTicks > 0));
    table.add (LiveAreas::master, Hash() << e.masteringModeButton.getToggleState() << e.toggleAnimations[4]
                                         << e.masteringModeButton.isMouseOver (false));
    table.add (LiveAreas::infoButton, Hash() << e.infoButton.isDown() << e.infoButton.isMouseOver (false));

    table.add (LiveAreas::graph, Hash() << e.latestVisualState << e.bassSlider.getValue() << e.lowMidSlider.getValue()
                                        << e.midSlider.getValue() << e.highSlider.getValue()
                                        << e.processorRef.perceptualTruthEnabled.load (std::memory_order_relaxed)
                                        << e.hasTruthData << e.truthArrays << e.auditionedBand << e.auditionPhase);

    // Rows top to bottom: HIGH, MID, LOW MID, BASS.
    const juce::Slider* sliders[] { &e.highSlider, &e.midSlider, &e.lowMidSlider, &e.bassSlider };
    const juce::ToggleButton* toggles[] { &e.lpfButton, &e.midSmartButton, &e.lowMidSmartButton, &e.hpfButton };
    const auto& state = e.smoothedVisualStateValid ? e.smoothedVisualState : e.latestVisualState;

    for (int row = 0; row < 4; ++row)
    {
        const int band = 3 - row;
        table.add (LiveAreas::bandSwitch (row),
                   Hash() << toggles[row]->getToggleState() << e.toggleAnimations[(size_t) row]);
        table.add (LiveAreas::bandLabel (row), Hash() << (e.hoveredBand == band) << (e.auditionedBand == band));
        table.add (LiveAreas::bandSlider (row), Hash() << sliders[row]->getValue());

        Hash readout;
        readout << state.masteringModeActive;
        if (state.masteringModeActive)
            readout << e.meterLevels[(size_t) band];
        else
            readout << dynamicReadoutText (e, row);
        table.add (LiveAreas::bandReadout (row), readout);
    }

    table.add (LiveAreas::colourControl, Hash() << e.colourSlider.getValue());
    table.add (LiveAreas::utilityRow, Hash() << e.lowFocusButton.getToggleState() << e.toggleAnimations[5]
                                             << e.lowFocusButton.isOver() << e.autoMatchButton.getToggleState()
                                             << e.toggleAnimations[6] << e.autoMatchButton.isOver()
                                             << e.eqBlendSlider.getValue());
    jassert (table.next == areaCount);

    keys.wholeCanvas = (Hash() << e.infoPopupOpen << e.manualButton.isOver() << e.websiteButton.isOver()
                               << DisplayReaders::readBypassed (e.processorRef))
                           .value;
    return keys;
}
