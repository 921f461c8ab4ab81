// The inputs of each live area's painter, hashed (see LiveAreaKeys.h). A change to a painter
// must be mirrored here: in the tests every paint of the canvas cache is checked against a
// direct paint (CanvasCache::checkEveryPaint).

#include "editor/paint/LiveAreaKeys.h"

#include "editor/DisplayReaders.h"
#include "editor/paint/LiveAreas.h"
#include "editor/paint/Painters.h"
#include "processor/PluginProcessor.h"

#include <cstddef>
#include <type_traits>
#include <utility>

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

    void add (const char* name, juce::Rectangle<float> area, const Hash& hash)
    {
        keys.names[(size_t) next] = name;
        keys.areas[(size_t) next] = area;
        keys.keys[(size_t) next] = hash.value;
        ++next;
    }
};

//==============================================================================
// The display record as the keys take it. Only the graph reads the record whole; the band rows'
// readouts are keyed on the texts they show. The graph's key holds what the graph reads of the
// record and nothing else, so that a field it never shows (the Auto Level gain moves with every
// block) does not redraw the most expensive area.
using Record = korvalent::KorvalentVisualEqState;

void hashGraphInputs (Hash& hash, const Record& r)
{
    hash << r.bandWeights[2] << r.bandWeights[3] // the smart bells' contribution weights
         << r.sampleRate << r.eqBlendValue << r.bandGainDb << r.bandQ << r.smartMsDisplayDb << r.smartMsWeights
         << r.analysisIndices[0] << r.analysisIndices[1] // the two focus indices that set the nominal Q
         << r.lowMidCentreHz << r.midCentreHz << r.hpfAmount << r.hpfCutoffHz << r.lpfAmount << r.lpfCutoffHz
         << r.masteringModeActive;
}

// Every field of the record in order, and whether hashGraphInputs takes it (or part of it). The
// checks below fail to compile when a field is added, removed or moved anywhere in the record,
// until it is entered here and, where a painter reads it, hashed.
struct RecordField
{
    std::size_t offset, size;
    bool keyed;
};

#define KORVALENT_FIELD(name, keyed) \
    RecordField { offsetof (Record, name), sizeof (Record::name), keyed }
constexpr RecordField recordFields[] {
    KORVALENT_FIELD (biquadCoefficients, false), // the curves are computed from gains, centres and Q
    KORVALENT_FIELD (bandWeights, true),
    KORVALENT_FIELD (sampleRate, true),
    KORVALENT_FIELD (autoLevelGain, false), // not shown
    KORVALENT_FIELD (eqBlendValue, true),
    KORVALENT_FIELD (bandGainDb, true),
    KORVALENT_FIELD (compensationGainDb, false), // not shown
    KORVALENT_FIELD (bandQ, true),
    KORVALENT_FIELD (smartMsDisplayDb, true),
    KORVALENT_FIELD (smartMsWeights, true),
    KORVALENT_FIELD (analysisIndices, true),
    KORVALENT_FIELD (lowMidCentreHz, true),
    KORVALENT_FIELD (midCentreHz, true),
    KORVALENT_FIELD (hpfAmount, true),
    KORVALENT_FIELD (hpfCutoffHz, true),
    KORVALENT_FIELD (lpfAmount, true),
    KORVALENT_FIELD (lpfCutoffHz, true),
    KORVALENT_FIELD (harshnessIndex, false), // drives the low-pass, whose cutoff is shown
    KORVALENT_FIELD (masteringModeActive, true),
};
#undef KORVALENT_FIELD

// The fields follow each other without a gap and end where only the record's tail padding is left.
constexpr bool fieldsCoverTheRecord()
{
    std::size_t end = 0;
    for (const auto& field : recordFields)
    {
        if (field.offset != end)
            return false;
        end += field.size;
    }
    return sizeof (Record) - end < alignof (Record);
}
static_assert (fieldsCoverTheRecord(), "a field of the display record is missing from recordFields");

// The number of the record's members: an aggregate takes at most one initialiser per member. This
// catches a member added in the tail padding, which leaves the size as it was.
struct AnyValue
{
    template <typename T>
    constexpr operator T() const noexcept
    {
        return T {};
    }
};

template <typename T, typename Indices, typename = void>
struct TakesInitialisers : std::false_type
{
};

template <typename T, std::size_t... I>
struct TakesInitialisers<T, std::index_sequence<I...>, std::void_t<decltype (T { ((void) I, AnyValue {})... })>>
    : std::true_type
{
};

constexpr auto fieldCount = std::size (recordFields);
static_assert (TakesInitialisers<Record, std::make_index_sequence<fieldCount>>::value
                   && ! TakesInitialisers<Record, std::make_index_sequence<fieldCount + 1>>::value,
               "the display record has members that recordFields does not list");
} // namespace

LiveAreaKeys::Keys LiveAreaKeys::compute (const KorvalentAudioProcessorEditor& e)
{
    Keys keys;
    Table table { keys };

    Hash slots;
    slots << e.lastActiveSlot << e.lastSlotModified << e.copyMode;
    for (const auto& button : e.slotButtons)
        slots << button.isMouseOver (false);
    table.add ("slot buttons", LiveAreas::slotButtons, slots);

    table.add ("COPY and RESET", LiveAreas::copyAndReset,
               Hash() << e.copyMode << e.resetArmed << e.copyButton.isMouseOver (false)
                      << e.resetButton.isMouseOver (false));
    table.add ("status line", LiveAreas::statusLine,
               Hash() << statusLineText (e) << (e.copyMode || e.resetArmed || e.statusTicks > 0));
    table.add ("MASTER", LiveAreas::master,
               Hash() << e.masteringModeButton.getToggleState() << e.toggleAnimations[4]
                      << e.masteringModeButton.isMouseOver (false));
    table.add ("info button", LiveAreas::infoButton,
               Hash() << e.infoButton.isDown() << e.infoButton.isMouseOver (false));

    Hash graph;
    hashGraphInputs (graph, e.latestVisualState);
    graph << e.bassSlider.getValue() << e.lowMidSlider.getValue() << e.midSlider.getValue() << e.highSlider.getValue()
          << e.processorRef.perceptualTruthEnabled.load (std::memory_order_relaxed) << e.hasTruthData << e.truthArrays
          << e.auditionedBand << e.auditionPhase;
    table.add ("graph", LiveAreas::graph, graph);

    // Rows top to bottom: HIGH, MID, LOW MID, BASS.
    const juce::Slider* sliders[] { &e.highSlider, &e.midSlider, &e.lowMidSlider, &e.bassSlider };
    const juce::ToggleButton* toggles[] { &e.lpfButton, &e.midSmartButton, &e.lowMidSmartButton, &e.hpfButton };
    const auto& state = e.smoothedVisualStateValid ? e.smoothedVisualState : e.latestVisualState;
    static constexpr const char* partNames[4][4] {
        { "HIGH switch", "HIGH label", "HIGH slider", "HIGH readout" },
        { "MID switch", "MID label", "MID slider", "MID readout" },
        { "LOW MID switch", "LOW MID label", "LOW MID slider", "LOW MID readout" },
        { "BASS switch", "BASS label", "BASS slider", "BASS readout" },
    };

    for (int row = 0; row < 4; ++row)
    {
        const int band = 3 - row;
        const auto* names = partNames[row];
        table.add (names[0], LiveAreas::bandSwitch (row),
                   Hash() << toggles[row]->getToggleState() << e.toggleAnimations[(size_t) row]);
        table.add (names[1], LiveAreas::bandLabel (row),
                   Hash() << (e.hoveredBand == band) << (e.auditionedBand == band));
        table.add (names[2], LiveAreas::bandSlider (row), Hash() << sliders[row]->getValue());

        Hash readout;
        readout << state.masteringModeActive;
        if (state.masteringModeActive)
            readout << e.meterLevels[(size_t) band];
        else
            readout << dynamicReadoutText (e, row);
        table.add (names[3], LiveAreas::bandReadout (row), readout);
    }

    table.add ("colour control", LiveAreas::colourControl, Hash() << e.colourSlider.getValue());
    table.add ("utility row", LiveAreas::utilityRow,
               Hash() << e.lowFocusButton.getToggleState() << e.toggleAnimations[5] << e.lowFocusButton.isOver()
                      << e.autoMatchButton.getToggleState() << e.toggleAnimations[6] << e.autoMatchButton.isOver()
                      << e.eqBlendSlider.getValue());
    jassert (table.next == areaCount);

    keys.wholeCanvas = (Hash() << e.infoPopupOpen << e.manualButton.isOver() << e.websiteButton.isOver()
                               << DisplayReaders::readBypassed (e.processorRef))
                           .value;
    return keys;
}
