#pragma once

// What each live area of the canvas shows, reduced to one number: everything its painter reads
// goes into the area's key, so an area whose key is unchanged would be painted with the same
// pixels again. The canvas cache repaints just the areas whose keys moved. Message thread.
//
// The keys are built from two lists kept here, which the tests walk to move every input alone:
// the display record's fields (recordFields) and the editor's own inputs (editorInputs).

#include "editor/PluginEditor.h"

#include <array>
#include <cstddef>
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

//==============================================================================
// The areas in the order of Keys, then what covers the whole canvas (Keys::wholeCanvas).
// Band rows top to bottom: HIGH, MID, LOW MID, BASS; four parts each.
enum Area : int
{
    slotButtonsArea,
    copyAndResetArea,
    statusLineArea,
    masterArea,
    infoButtonArea,
    graphArea,
    firstBandRowArea, // switch, label, slider, readout of the top row; the next rows follow
    colourControlArea = firstBandRowArea + 16,
    utilityRowArea,
    wholeCanvasArea
};
static_assert (wholeCanvasArea == areaCount);

constexpr int bandRowArea (int rowFromTop, int part) { return firstBandRowArea + 4 * rowFromTop + part; }

//==============================================================================
// The display record's fields in order; the graph's key takes the elements marked keyed, and
// only those. A field counts its elements (1 for a single value).
using Record = korvalent::KorvalentVisualEqState;

struct RecordField
{
    const char* name;
    std::size_t offset, size, elementSize;
    std::uint32_t keyedElements; // bit i: element i is in the graph's key

    constexpr int elementCount() const noexcept { return (int) (size / elementSize); }
    constexpr bool keyed (int element) const noexcept { return ((keyedElements >> element) & 1u) != 0; }
    constexpr bool anyKeyed() const noexcept { return keyedElements != 0; }
};

namespace detail
{
template <typename T>
struct ElementSize
{
    static constexpr std::size_t value = sizeof (T);
};

template <typename T, std::size_t n>
struct ElementSize<std::array<T, n>>
{
    static constexpr std::size_t value = sizeof (T);
};

constexpr std::uint32_t every = 0xffffffffu, none = 0;
constexpr std::uint32_t elements (int a, int b) { return (1u << a) | (1u << b); }
} // namespace detail

// clang-format off
#define KORVALENT_RECORD_FIELD(field, keyedElements)                                                                   \
    RecordField                                                                                                        \
    {                                                                                                                  \
        #field, offsetof (Record, field), sizeof (Record::field),                                                      \
            detail::ElementSize<decltype (Record::field)>::value, keyedElements                                        \
    }
// clang-format on
inline constexpr RecordField recordFields[] {
    KORVALENT_RECORD_FIELD (biquadCoefficients, detail::none), // the curves are computed from gains, centres and Q
    KORVALENT_RECORD_FIELD (bandWeights, detail::elements (2, 3)), // the smart bells' contribution weights
    KORVALENT_RECORD_FIELD (sampleRate, detail::every),
    KORVALENT_RECORD_FIELD (autoLevelGain, detail::none), // not shown
    KORVALENT_RECORD_FIELD (eqBlendValue, detail::every),
    KORVALENT_RECORD_FIELD (bandGainDb, detail::every),
    KORVALENT_RECORD_FIELD (compensationGainDb, detail::none), // not shown
    KORVALENT_RECORD_FIELD (bandQ, detail::every),
    KORVALENT_RECORD_FIELD (smartMsDisplayDb, detail::every),
    KORVALENT_RECORD_FIELD (smartMsWeights, detail::every),
    KORVALENT_RECORD_FIELD (analysisIndices, detail::elements (0, 1)), // the two focus indices set the nominal Q
    KORVALENT_RECORD_FIELD (lowMidCentreHz, detail::every),
    KORVALENT_RECORD_FIELD (midCentreHz, detail::every),
    KORVALENT_RECORD_FIELD (hpfAmount, detail::every),
    KORVALENT_RECORD_FIELD (hpfCutoffHz, detail::every),
    KORVALENT_RECORD_FIELD (lpfAmount, detail::every),
    KORVALENT_RECORD_FIELD (lpfCutoffHz, detail::every),
    KORVALENT_RECORD_FIELD (harshnessIndex, detail::none), // drives the low-pass, whose cutoff is shown
    KORVALENT_RECORD_FIELD (masteringModeActive, detail::every),
};
#undef KORVALENT_RECORD_FIELD

//==============================================================================
// The editor's own inputs, each entered once for every area whose key takes it. The kind says
// what the key reads of the source: a control's look (pointer over it, pressed, on, its value)
// or, for `state`, the editor's value of that name (see the source's comment).
enum class InputKind
{
    pointerOver, // Component::isMouseOver
    buttonOver, // Button::isOver
    buttonDown, // Button::isDown
    toggleState,
    sliderValue,
    state
};

enum class Source
{
    // Buttons (index: which slot) and sliders.
    slotButton,
    copyButton,
    resetButton,
    masterButton,
    infoButton,
    lowFocusButton,
    autoMatchButton,
    manualButton,
    websiteButton,
    hpfButton,
    lpfButton,
    midSmartButton,
    lowMidSmartButton,
    highSlider,
    midSlider,
    lowMidSlider,
    bassSlider,
    colourSlider,
    eqBlendSlider,

    // Editor state.
    toggleAnimation, // the eased position of switch `index` (toggleAnimations)
    activeSlot,
    slotModified,
    copyArmed,
    resetArmed,
    statusText, // the status line's text as shown
    statusHighlight, // the status line drawn highlighted
    hoveredBand, // whether band `index` is the one hovered
    auditionedBand, // whether band `index` is auditioned; -1: which band, if any
    auditionPulse, // the audition pulse's phase
    analyserSwitch,
    analyserData, // analyser array `index`: level, perceived level, audibility
    displayRecord, // the newest record, through recordFields
    shownMode, // the mode flag of the record the readouts show
    readoutText, // row `index`'s dynamic readout
    meterLevel, // band `index`'s protection meter
    popupOpen,
    bypass
};

// Some inputs are shown in one mode only: a readout's text in Live mode, its meter in Master
// mode (the mode of the record the readouts show).
enum class ShownIn
{
    bothModes,
    liveMode,
    masterMode
};

struct EditorInput
{
    int area;
    const char* name;
    InputKind kind;
    Source source;
    int index = 0;
    ShownIn shownIn = ShownIn::bothModes;
};

// Short names for the table below.
using K = InputKind;
using S = Source;

// The four parts of the band row `row` (top to bottom), for band `band` (0 bass .. 3 high).
// clang-format off
#define KORVALENT_BAND_ROW(row, band, rowName, toggle, slider, animation)                                          \
    EditorInput { bandRowArea (row, 0), rowName " switch", K::toggleState, S::toggle },                            \
    EditorInput { bandRowArea (row, 0), rowName " switch animation", K::state, S::toggleAnimation, animation },    \
    EditorInput { bandRowArea (row, 1), rowName " label hovered", K::state, S::hoveredBand, band },                \
    EditorInput { bandRowArea (row, 1), rowName " label auditioned", K::state, S::auditionedBand, band },          \
    EditorInput { bandRowArea (row, 2), rowName " slider", K::sliderValue, S::slider },                            \
    EditorInput { bandRowArea (row, 3), rowName " readout's mode", K::state, S::shownMode },                       \
    EditorInput { bandRowArea (row, 3), rowName " readout text", K::state, S::readoutText, row, ShownIn::liveMode }, \
    EditorInput { bandRowArea (row, 3), rowName " meter", K::state, S::meterLevel, band, ShownIn::masterMode }
// clang-format on

inline constexpr EditorInput editorInputs[] {
    { slotButtonsArea, "active slot", K::state, S::activeSlot },
    { slotButtonsArea, "active slot modified", K::state, S::slotModified },
    { slotButtonsArea, "COPY armed", K::state, S::copyArmed },
    { slotButtonsArea, "slot A hovered", K::pointerOver, S::slotButton, 0 },
    { slotButtonsArea, "slot B hovered", K::pointerOver, S::slotButton, 1 },
    { slotButtonsArea, "slot C hovered", K::pointerOver, S::slotButton, 2 },
    { slotButtonsArea, "slot D hovered", K::pointerOver, S::slotButton, 3 },

    { copyAndResetArea, "COPY armed", K::state, S::copyArmed },
    { copyAndResetArea, "RESET armed", K::state, S::resetArmed },
    { copyAndResetArea, "COPY hovered", K::pointerOver, S::copyButton },
    { copyAndResetArea, "RESET hovered", K::pointerOver, S::resetButton },

    { statusLineArea, "status text", K::state, S::statusText },
    { statusLineArea, "status highlight", K::state, S::statusHighlight },

    { masterArea, "MASTER", K::toggleState, S::masterButton },
    { masterArea, "MASTER animation", K::state, S::toggleAnimation, 4 },
    { masterArea, "MASTER hovered", K::pointerOver, S::masterButton },

    { infoButtonArea, "info pressed", K::buttonDown, S::infoButton },
    { infoButtonArea, "info hovered", K::pointerOver, S::infoButton },

    { graphArea, "display record", K::state, S::displayRecord },
    { graphArea, "BASS slider", K::sliderValue, S::bassSlider },
    { graphArea, "LOW MID slider", K::sliderValue, S::lowMidSlider },
    { graphArea, "MID slider", K::sliderValue, S::midSlider },
    { graphArea, "HIGH slider", K::sliderValue, S::highSlider },
    { graphArea, "analyser switch", K::state, S::analyserSwitch },
    { graphArea, "analyser levels", K::state, S::analyserData, 0 },
    { graphArea, "analyser perceived levels", K::state, S::analyserData, 1 },
    { graphArea, "analyser audibility", K::state, S::analyserData, 2 },
    { graphArea, "auditioned band", K::state, S::auditionedBand, -1 },
    { graphArea, "audition pulse", K::state, S::auditionPulse },

    KORVALENT_BAND_ROW (0, 3, "HIGH", lpfButton, highSlider, 0),
    KORVALENT_BAND_ROW (1, 2, "MID", midSmartButton, midSlider, 1),
    KORVALENT_BAND_ROW (2, 1, "LOW MID", lowMidSmartButton, lowMidSlider, 2),
    KORVALENT_BAND_ROW (3, 0, "BASS", hpfButton, bassSlider, 3),

    { colourControlArea, "COLOUR", K::sliderValue, S::colourSlider },

    { utilityRowArea, "LOW FOCUS", K::toggleState, S::lowFocusButton },
    { utilityRowArea, "LOW FOCUS animation", K::state, S::toggleAnimation, 5 },
    { utilityRowArea, "LOW FOCUS hovered", K::buttonOver, S::lowFocusButton },
    { utilityRowArea, "AUTO LEVEL", K::toggleState, S::autoMatchButton },
    { utilityRowArea, "AUTO LEVEL animation", K::state, S::toggleAnimation, 6 },
    { utilityRowArea, "AUTO LEVEL hovered", K::buttonOver, S::autoMatchButton },
    { utilityRowArea, "EQ BLEND", K::sliderValue, S::eqBlendSlider },

    { wholeCanvasArea, "info popup open", K::state, S::popupOpen },
    { wholeCanvasArea, "manual button hovered", K::buttonOver, S::manualButton },
    { wholeCanvasArea, "website button hovered", K::buttonOver, S::websiteButton },
    { wholeCanvasArea, "bypassed", K::state, S::bypass },
};
#undef KORVALENT_BAND_ROW

// The button or slider an input of a control kind reads (nullptr for a `state` input or a source
// of the other sort).
juce::Button* buttonOf (KorvalentAudioProcessorEditor& editor, const EditorInput& input) noexcept;
juce::Slider* sliderOf (KorvalentAudioProcessorEditor& editor, const EditorInput& input) noexcept;
} // namespace LiveAreaKeys
