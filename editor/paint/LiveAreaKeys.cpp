// The inputs of each live area's painter, hashed (see LiveAreaKeys.h). A change to a painter
// must be mirrored in the lists there: in the tests every paint of the canvas cache is checked
// against a direct paint (CanvasCache::checkEveryPaint), and every listed input is moved alone
// with the window checked after it.

#include "editor/paint/LiveAreaKeys.h"

#include "editor/DisplayReaders.h"
#include "editor/paint/LiveAreas.h"
#include "editor/paint/Painters.h"
#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace
{
using namespace LiveAreaKeys;
using Editor = KorvalentAudioProcessorEditor;

// FNV-1a over the values added, taken eight bytes at a time (the tail byte by byte). Each step
// maps the hash one to one, so a change of one value of fixed size always changes the key.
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

    void addBytes (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (; size >= sizeof (std::uint64_t); size -= sizeof (std::uint64_t), bytes += sizeof (std::uint64_t))
        {
            std::uint64_t word;
            std::memcpy (&word, bytes, sizeof (word));
            add (word);
        }
        for (; size > 0; --size)
            add (*bytes++);
    }

    std::uint64_t value = 14695981039346656037ull;

private:
    void add (std::uint64_t word) noexcept
    {
        value ^= word;
        value *= 1099511628211ull;
    }
};

//==============================================================================
// The keyed elements as runs of adjacent bytes, worked out from recordFields when compiling.
struct ByteRuns
{
    struct Run
    {
        std::size_t offset = 0, size = 0;
    };
    std::array<Run, 64> runs {};
    int count = 0;
};

constexpr ByteRuns keyedRuns()
{
    ByteRuns r;
    for (const auto& field : recordFields)
        for (int i = 0; i < field.elementCount(); ++i)
        {
            if (! field.keyed (i))
                continue;
            const auto offset = field.offset + (size_t) i * field.elementSize;
            if (r.count > 0 && r.runs[(size_t) r.count - 1].offset + r.runs[(size_t) r.count - 1].size == offset)
                r.runs[(size_t) r.count - 1].size += field.elementSize;
            else
                r.runs[(size_t) r.count++] = { offset, field.elementSize };
        }
    return r;
}
constexpr auto recordRuns = keyedRuns();

// The display record as the graph's key takes it: the elements recordFields marks keyed and
// nothing else, so that a field the graph never shows (the Auto Level gain moves with every
// block) does not redraw the most expensive area. The band rows' readouts are keyed on the texts
// they show.
void hashRecord (Hash& hash, const Record& record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (&record);
    for (int i = 0; i < recordRuns.count; ++i)
        hash.addBytes (bytes + recordRuns.runs[(size_t) i].offset, recordRuns.runs[(size_t) i].size);
}

// The fields follow each other without a gap and end where only the record's tail padding is
// left; a keyed bit names an element the field has. These fail to compile when a field is
// added, removed or moved anywhere in the record, until it is entered in recordFields.
constexpr bool fieldsCoverTheRecord()
{
    std::size_t end = 0;
    for (const auto& field : recordFields)
    {
        if (field.offset != end || field.size % field.elementSize != 0 || field.elementCount() > 32)
            return false;
        if (field.keyedElements != detail::every && field.elementCount() < 32
            && (field.keyedElements >> field.elementCount()) != 0)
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

//==============================================================================
// The sources begin with the buttons, then the sliders.
constexpr bool isButton (Source s) { return s <= Source::lowMidSmartButton; }
constexpr bool isSlider (Source s) { return s >= Source::highSlider && s <= Source::eqBlendSlider; }

// Every area has an input, and each input's kind fits its source.
constexpr bool inputsFitTheirSources()
{
    bool areaHasInput[areaCount + 1] {};
    for (const auto& input : editorInputs)
    {
        if (input.area < 0 || input.area > areaCount)
            return false;
        areaHasInput[input.area] = true;
        const bool fits = input.kind == InputKind::state ? ! isButton (input.source) && ! isSlider (input.source)
                          : input.kind == InputKind::sliderValue ? isSlider (input.source)
                                                                 : isButton (input.source);
        if (! fits)
            return false;
    }
    for (const bool has : areaHasInput)
        if (! has)
            return false;
    return true;
}
static_assert (inputsFitTheirSources(), "an editor input's kind does not fit its source, or an area has no input");

template <typename E>
using ButtonFor = std::conditional_t<std::is_const_v<E>, const juce::Button, juce::Button>;
template <typename E>
using SliderFor = std::conditional_t<std::is_const_v<E>, const juce::Slider, juce::Slider>;

// The controls in the order of Source.
template <typename E>
ButtonFor<E>* button (E& e, const EditorInput& input) noexcept
{
    if (! isButton (input.source))
        return nullptr;
    ButtonFor<E>* const buttons[] { &e.slotButtons[(size_t) juce::jlimit (0, 3, input.index)],
                                    &e.copyButton,
                                    &e.resetButton,
                                    &e.masteringModeButton,
                                    &e.infoButton,
                                    &e.lowFocusButton,
                                    &e.autoMatchButton,
                                    &e.manualButton,
                                    &e.websiteButton,
                                    &e.hpfButton,
                                    &e.lpfButton,
                                    &e.midSmartButton,
                                    &e.lowMidSmartButton };
    static_assert (std::extent_v<decltype (buttons)> == (size_t) Source::lowMidSmartButton + 1);
    return buttons[(size_t) input.source];
}

template <typename E>
SliderFor<E>* slider (E& e, const EditorInput& input) noexcept
{
    if (! isSlider (input.source))
        return nullptr;
    SliderFor<E>* const sliders[] { &e.highSlider,   &e.midSlider,    &e.lowMidSlider,
                                    &e.bassSlider,   &e.colourSlider, &e.eqBlendSlider };
    static_assert (std::extent_v<decltype (sliders)> == (size_t) Source::eqBlendSlider - (size_t) Source::highSlider + 1);
    return sliders[(size_t) input.source - (size_t) Source::highSlider];
}

// What the readouts show: the smoothed record once there is one.
void hashState (Hash& hash, const Editor& e, const EditorInput& input, const Record& shown)
{
    const auto index = (size_t) juce::jmax (0, input.index);
    switch (input.source)
    {
        case Source::toggleAnimation:
            hash << e.toggleAnimations[index];
            return;
        case Source::activeSlot:
            hash << e.lastActiveSlot;
            return;
        case Source::slotModified:
            hash << e.lastSlotModified;
            return;
        case Source::copyArmed:
            hash << e.copyMode;
            return;
        case Source::resetArmed:
            hash << e.resetArmed;
            return;
        case Source::statusText:
            hash << statusLineText (e);
            return;
        case Source::statusHighlight:
            hash << (e.copyMode || e.resetArmed || e.statusTicks > 0);
            return;
        case Source::hoveredBand:
            hash << (e.hoveredBand == input.index);
            return;
        case Source::auditionedBand:
            if (input.index < 0)
                hash << e.auditionedBand;
            else
                hash << (e.auditionedBand == input.index);
            return;
        case Source::auditionPulse:
            hash << e.auditionPhase;
            return;
        case Source::analyserSwitch:
            hash << e.processorRef.perceptualTruthEnabled.load (std::memory_order_relaxed);
            return;
        case Source::analyserData:
            hash << e.truthArrays[index];
            return; // the presence flag follows from them
        case Source::displayRecord:
            hashRecord (hash, e.latestVisualState);
            return;
        case Source::shownMode:
            hash << shown.masteringModeActive;
            return;
        case Source::readoutText:
            hash << dynamicReadoutText (e, input.index);
            return;
        case Source::meterLevel:
            hash << e.meterLevels[index];
            return;
        case Source::popupOpen:
            hash << e.infoPopupOpen;
            return;
        case Source::bypass:
            hash << DisplayReaders::readBypassed (e.processorRef);
            return;
        case Source::slotButton:
        case Source::copyButton:
        case Source::resetButton:
        case Source::masterButton:
        case Source::infoButton:
        case Source::lowFocusButton:
        case Source::autoMatchButton:
        case Source::manualButton:
        case Source::websiteButton:
        case Source::hpfButton:
        case Source::lpfButton:
        case Source::midSmartButton:
        case Source::lowMidSmartButton:
        case Source::highSlider:
        case Source::midSlider:
        case Source::lowMidSlider:
        case Source::bassSlider:
        case Source::colourSlider:
        case Source::eqBlendSlider:
            jassertfalse; // a control: not a state input
            return;
    }
}

void hashInput (Hash& hash, const Editor& e, const EditorInput& input, const Record& shown)
{
    if (input.shownIn != ShownIn::bothModes && shown.masteringModeActive != (input.shownIn == ShownIn::masterMode))
        return;

    switch (input.kind)
    {
        case InputKind::pointerOver:
            hash << button (e, input)->isMouseOver (false);
            return;
        case InputKind::buttonOver:
            hash << button (e, input)->isOver();
            return;
        case InputKind::buttonDown:
            hash << button (e, input)->isDown();
            return;
        case InputKind::toggleState:
            hash << button (e, input)->getToggleState();
            return;
        case InputKind::sliderValue:
            hash << slider (e, input)->getValue();
            return;
        case InputKind::state:
            hashState (hash, e, input, shown);
            return;
    }
}

//==============================================================================
constexpr const char* areaNames[areaCount] {
    "slot buttons", "COPY and RESET", "status line",    "MASTER",        "info button",    "graph",
    "HIGH switch",  "HIGH label",     "HIGH slider",    "HIGH readout",  "MID switch",     "MID label",
    "MID slider",   "MID readout",    "LOW MID switch", "LOW MID label", "LOW MID slider", "LOW MID readout",
    "BASS switch",  "BASS label",     "BASS slider",    "BASS readout",  "colour control", "utility row",
};

juce::Rectangle<float> areaRectangle (int area)
{
    if (area >= firstBandRowArea && area < colourControlArea)
    {
        const int row = (area - firstBandRowArea) / 4;
        switch ((area - firstBandRowArea) % 4)
        {
            case 0:
                return LiveAreas::bandSwitch (row);
            case 1:
                return LiveAreas::bandLabel (row);
            case 2:
                return LiveAreas::bandSlider (row);
            default:
                return LiveAreas::bandReadout (row);
        }
    }

    switch (area)
    {
        case slotButtonsArea:
            return LiveAreas::slotButtons;
        case copyAndResetArea:
            return LiveAreas::copyAndReset;
        case statusLineArea:
            return LiveAreas::statusLine;
        case masterArea:
            return LiveAreas::master;
        case infoButtonArea:
            return LiveAreas::infoButton;
        case graphArea:
            return LiveAreas::graph;
        case colourControlArea:
            return LiveAreas::colourControl;
        default:
            return LiveAreas::utilityRow;
    }
}
} // namespace

LiveAreaKeys::Keys LiveAreaKeys::compute (const KorvalentAudioProcessorEditor& e)
{
    std::array<Hash, areaCount + 1> hashes;
    const auto& shown = e.smoothedVisualStateValid ? e.smoothedVisualState : e.latestVisualState;
    for (const auto& input : editorInputs)
        hashInput (hashes[(size_t) input.area], e, input, shown);

    Keys keys;
    for (size_t i = 0; i < (size_t) areaCount; ++i)
    {
        keys.names[i] = areaNames[i];
        keys.areas[i] = areaRectangle ((int) i);
        keys.keys[i] = hashes[i].value;
    }
    keys.wholeCanvas = hashes[(size_t) wholeCanvasArea].value;
    return keys;
}

juce::Button* LiveAreaKeys::buttonOf (KorvalentAudioProcessorEditor& editor, const EditorInput& input) noexcept
{
    return input.kind == InputKind::state ? nullptr : button (editor, input);
}

juce::Slider* LiveAreaKeys::sliderOf (KorvalentAudioProcessorEditor& editor, const EditorInput& input) noexcept
{
    return input.kind == InputKind::state ? nullptr : slider (editor, input);
}
