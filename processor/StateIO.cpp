// The saved state (binary XML blob), its save and restore, the editor-size
// rule and the writer side of the smart-centre mailbox.

#include "processor/PluginProcessor.h"
#include "processor/StateXmlReader.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Static state identifiers, built once at load in this order.
const juce::Identifier KorvalentAudioProcessor::editorWidthStateID { "editorWidth" };
const juce::Identifier KorvalentAudioProcessor::editorHeightStateID { "editorHeight" };
const juce::Identifier KorvalentAudioProcessor::memoryRootID { "ondrelDSPMemory" };
const juce::Identifier KorvalentAudioProcessor::memorySlotID { "slot" };
const juce::Identifier KorvalentAudioProcessor::memorySlotIndexID { "index" };
const juce::Identifier KorvalentAudioProcessor::memorySchemaVersionID { "version" };
const juce::Identifier KorvalentAudioProcessor::activeSlotID { "activeSlot" };
const juce::Identifier KorvalentAudioProcessor::memoryBassID { "bass" };
const juce::Identifier KorvalentAudioProcessor::memoryLowMidID { "lowMid" };
const juce::Identifier KorvalentAudioProcessor::memoryMidID { "mid" };
const juce::Identifier KorvalentAudioProcessor::memoryHighID { "high" };
const juce::Identifier KorvalentAudioProcessor::memoryColourID { "colour" };
const juce::Identifier KorvalentAudioProcessor::memoryEqBlendID { "eqBlend" };
const juce::Identifier KorvalentAudioProcessor::memoryLowMidSmartID { "lowMidSmart" };
const juce::Identifier KorvalentAudioProcessor::memoryMidSmartID { "midSmart" };
const juce::Identifier KorvalentAudioProcessor::memoryLowMidSmartCentreID { "lowMidSmartCentreHz" };
const juce::Identifier KorvalentAudioProcessor::memoryMidSmartCentreID { "midSmartCentreHz" };
const juce::Identifier KorvalentAudioProcessor::memoryHPFID { "hpf" };
const juce::Identifier KorvalentAudioProcessor::memoryLPFID { "lpf" };
const juce::Identifier KorvalentAudioProcessor::memoryLowFocusID { "lowFocus" };
const juce::Identifier KorvalentAudioProcessor::memoryAutoMatchID { "autoMatch" };
const juce::Identifier KorvalentAudioProcessor::apvtsParameterType { "PARAM" };
const juce::Identifier KorvalentAudioProcessor::apvtsParameterID { "id" };
const juce::Identifier KorvalentAudioProcessor::apvtsParameterValue { "value" };

namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!"
constexpr int memorySchemaVersion = 4;

constexpr int designWidth = 1125, designHeight = 700;
constexpr int minimumStoredWidth = 900, minimumStoredHeight = 560;

//==============================================================================
// Conversions of stored values. A value read from a state is text (the XML attribute); in a
// tree the framework has written it may also be a number. Text is read the way the framework
// reads it, with two differences for damaged data: integers saturate at the int range instead
// of wrapping modulo 2^32, and a text with no number in it reads as not a number, so that it
// takes the fallback as NaN does.

// The framework reads an integer with the C library's atoi: leading white space, one
// optional sign, then decimal digits.
int saturatingIntFromText (const juce::String& text) noexcept
{
    const char* p = text.toRawUTF8();

    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;

    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin ((juce::int64) INT_MAX + 1, value * 10 + (*p - '0'));

    if (negative)
        value = -value;

    return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, value);
}

// The framework's reading of a floating-point number (white space, sign, digits, fraction,
// exponent, "nan", "inf"), independent of the C locale; NaN when the text holds no number.
double doubleFromText (const juce::String& text) noexcept
{
    const auto start = text.getCharPointer().findEndOfWhitespace();
    auto end = start;
    const double value = juce::CharacterFunctions::readDoubleValue (end);
    return end == start ? std::numeric_limits<double>::quiet_NaN() : value;
}

int toInt (const juce::var* value, int fallback) noexcept
{
    if (value == nullptr || value->isVoid())
        return fallback;

    if (value->isString())
        return saturatingIntFromText (value->toString());

    if (value->isDouble())
    {
        const double d = (double) *value;
        return std::isnan (d) ? fallback : (int) juce::jlimit ((double) INT_MIN, (double) INT_MAX, d);
    }

    if (value->isInt64())
        return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, (juce::int64) *value);

    return (int) *value;
}

// The framework's meaning of a boolean text: a non-zero integer, "true" or "yes".
bool toBool (const juce::var* value, bool fallback) noexcept
{
    if (value == nullptr || value->isVoid())
        return fallback;

    if (value->isString())
    {
        const auto text = value->toString();
        const auto trimmed = text.trim();
        return saturatingIntFromText (text) != 0 || trimmed.equalsIgnoreCase ("true")
               || trimmed.equalsIgnoreCase ("yes");
    }

    return (bool) *value;
}

// NaN for a missing value.
double toDouble (const juce::var* value) noexcept
{
    if (value == nullptr || value->isVoid())
        return std::numeric_limits<double>::quiet_NaN();

    return value->isString() ? doubleFromText (value->toString()) : (double) *value;
}

// A stored number clamped to [low, high] (infinities included) and narrowed to float; a
// missing value or one that is not a number gives the fallback.
float toClampedFloat (const juce::var* value, float fallback, float low, float high) noexcept
{
    const double d = toDouble (value);

    if (std::isnan (d))
        return fallback;

    return (float) juce::jlimit ((double) low, (double) high, d);
}

//==============================================================================
// Parameter values in a state tree. The framework (JUCE 7.0.5) connects a parameter to every
// direct child, whatever its type, whose "id" is the parameter's ID, one after the other,
// and sets the parameter from that child's "value" (its default when there is none). So the
// last such child stays connected, and it is the child the framework later writes the
// parameter's changes into. The restore and the save's lookup both follow that rule.

// The direct children of a tree that name each parameter, in order, indexed like the
// processor's parameter list.
std::vector<std::vector<juce::ValueTree>> childrenNamingParameters (const juce::ValueTree& state,
                                                                    const juce::AudioProcessorValueTreeState& apvts)
{
    std::vector<std::vector<juce::ValueTree>> named ((size_t) apvts.processor.getParameters().size());

    for (const auto& child : state)
    {
        const auto* id = child.getPropertyPointer (KorvalentAudioProcessor::apvtsParameterID);

        if (id == nullptr)
            continue;

        if (auto* parameter = apvts.getParameter (id->toString()))
            if (juce::isPositiveAndBelow (parameter->getParameterIndex(), (int) named.size()))
                named[(size_t) parameter->getParameterIndex()].push_back (child);
    }

    return named;
}

// The value a parameter takes from a stored one: a missing value or one that is not a number
// gives the default; anything else is clamped into the range (infinities included) and
// snapped as the parameter snaps it. The framework snaps when it sets the parameter and reads
// the result back through the range once more, so this repeats until nothing changes.
float settledParameterValue (const juce::RangedAudioParameter& parameter, const juce::var* stored)
{
    const auto& range = parameter.getNormalisableRange();
    float value =
        toClampedFloat (stored, parameter.convertFrom0to1 (parameter.getDefaultValue()), range.start, range.end);

    for (int i = 0; i < 4; ++i)
    {
        const float next = parameter.convertFrom0to1 (parameter.convertTo0to1 (value));

        if (next == value)
            break;

        value = next;
    }

    return value;
}

// Before the framework applies a restored tree: the child each parameter will be bound to
// gets the value the parameter will hold, so that it holds exactly the live value (the
// framework writes a parameter into its child only after the parameter changes). The
// framework also applies the other children naming the parameter on the way, so a value of
// theirs that is not a number becomes the default and one out of range is clamped; values in
// range stay as stored, and a save of the restored tree restores to the same tree. A parameter
// that no child names keeps its value; its PARAM child, which the framework would add
// without a value, is added with it.
void settleParameterValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    using P = KorvalentAudioProcessor;

    auto named = childrenNamingParameters (tree, apvts);
    const auto& parameters = apvts.processor.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (parameters[i]);

        if (parameter == nullptr)
            continue;

        auto& children = named[(size_t) i];

        if (children.empty())
        {
            juce::ValueTree child (P::apvtsParameterType);
            child.setProperty (P::apvtsParameterID, parameter->paramID, nullptr);
            child.setProperty (P::apvtsParameterValue, (double) apvts.getRawParameterValue (parameter->paramID)->load(),
                               nullptr);
            tree.appendChild (child, nullptr);
            continue;
        }

        const auto& range = parameter->getNormalisableRange();

        for (size_t c = 0; c + 1 < children.size(); ++c)
        {
            const auto* stored = children[c].getPropertyPointer (P::apvtsParameterValue);
            const double d = toDouble (stored);

            if (stored != nullptr && (std::isnan (d) || d < (double) range.start || d > (double) range.end))
                children[c].setProperty (P::apvtsParameterValue, (double) settledParameterValue (*parameter, stored),
                                         nullptr);
        }

        children.back().setProperty (
            P::apvtsParameterValue,
            (double) settledParameterValue (*parameter, children.back().getPropertyPointer (P::apvtsParameterValue)),
            nullptr);
    }
}

// After the framework has applied a restored tree: every parameter reports exactly the value it
// now holds. The framework sets a parameter only when the restored plain value differs from the
// one it last recorded, and a switch keeps the raw normalised value a host gave it (0.214 is
// off and is recorded as 0), so a restored "off" would leave that switch reporting 0.214 to the
// host. Each parameter whose reported value differs is handed its value; the plain value does
// not change, so no listener of the tree hears of it, and the host learns the exact value.
void reportRestoredValues (juce::AudioProcessorValueTreeState& apvts)
{
    for (auto* p : apvts.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (parameter == nullptr)
            continue;

        const auto* plain = apvts.getRawParameterValue (parameter->paramID);

        if (plain == nullptr)
            continue;

        const float normalised = parameter->convertTo0to1 (plain->load());

        if (parameter->getValue() != normalised)
            parameter->setValueNotifyingHost (normalised);
    }
}

// Steps 2 to 5 of the restore: the blob's checks, the parse and the conversion. Returns an
// invalid tree when any check fails; nothing is changed by this function.
juce::ValueTree readStateTree (const void* data, int sizeInBytes, const juce::Identifier& treeType)
{
    using P = KorvalentAudioProcessor;

    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return {};

    const auto declaredLength = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declaredLength <= 0)
        return {};

    // min(n, size - 8) bytes of text, read up to the first zero byte as the framework reads it.
    const auto available = (size_t) juce::jmin ((juce::int64) declaredLength, (juce::int64) sizeInBytes - 8);
    const char* text = bytes + 8;
    const auto* firstZero = static_cast<const char*> (std::memchr (text, 0, available));
    const auto length = firstZero != nullptr ? (size_t) (firstZero - text) : available;

    auto tree = readStateXml (text, length,
                              { treeType, P::editorWidthStateID, P::editorHeightStateID, P::memoryRootID,
                                P::memorySlotID, P::memorySlotIndexID, P::memorySchemaVersionID, P::activeSlotID,
                                P::memoryBassID, P::memoryLowMidID, P::memoryMidID, P::memoryHighID, P::memoryColourID,
                                P::memoryEqBlendID, P::memoryLowMidSmartID, P::memoryMidSmartID,
                                P::memoryLowMidSmartCentreID, P::memoryMidSmartCentreID, P::memoryHPFID, P::memoryLPFID,
                                P::memoryLowFocusID, P::memoryAutoMatchID, P::apvtsParameterType, P::apvtsParameterID,
                                P::apvtsParameterValue });

    // The root's tag must be the tree's type exactly (a tag that differs only in case passes
    // the framework's tag check, but its tree is not of this type).
    if (! tree.isValid() || tree.getType() != treeType)
        return {};

    return tree;
}

// Removes the memory children in one pass: removing them one by one would move the
// children behind each of them, which is quadratic when there are many.
void removeMemoryChildren (juce::ValueTree& tree)
{
    std::vector<juce::ValueTree> kept;
    bool found = false;

    for (const auto& child : tree)
    {
        if (child.hasType (KorvalentAudioProcessor::memoryRootID))
            found = true;
        else
            kept.push_back (child);
    }

    if (! found)
        return;

    tree.removeAllChildren (nullptr);

    for (const auto& child : kept)
        tree.appendChild (child, nullptr);
}

MemorySnapshot slotFromTree (const juce::ValueTree& slot)
{
    using P = KorvalentAudioProcessor;
    using namespace MemorySnapshotRange;

    const auto get = [&slot] (const juce::Identifier& id) { return slot.getPropertyPointer (id); };

    MemorySnapshot s;
    s.bass = toClampedFloat (get (P::memoryBassID), 0.0f, gainMinDb, gainMaxDb);
    s.lowMid = toClampedFloat (get (P::memoryLowMidID), 0.0f, gainMinDb, gainMaxDb);
    s.mid = toClampedFloat (get (P::memoryMidID), 0.0f, gainMinDb, gainMaxDb);
    s.high = toClampedFloat (get (P::memoryHighID), 0.0f, gainMinDb, gainMaxDb);
    s.colour = toClampedFloat (get (P::memoryColourID), 0.0f, 0.0f, 1.0f);
    s.eqBlend = toClampedFloat (get (P::memoryEqBlendID), 1.0f, 0.0f, 1.0f);
    s.lowMidSmartCentreHz = toClampedFloat (get (P::memoryLowMidSmartCentreID), defaultLowMidCentreHz,
                                            lowMidCentreMinHz, lowMidCentreMaxHz);
    s.midSmartCentreHz =
        toClampedFloat (get (P::memoryMidSmartCentreID), defaultMidCentreHz, midCentreMinHz, midCentreMaxHz);
    s.lowMidSmart = toBool (get (P::memoryLowMidSmartID), false);
    s.midSmart = toBool (get (P::memoryMidSmartID), false);
    s.hpf = toBool (get (P::memoryHPFID), false);
    s.lpf = toBool (get (P::memoryLPFID), false);
    s.lowFocus = toBool (get (P::memoryLowFocusID), false);
    s.autoMatch = toBool (get (P::memoryAutoMatchID), false);
    return s;
}

juce::ValueTree slotToTree (int index, const MemorySnapshot& s)
{
    using P = KorvalentAudioProcessor;

    juce::ValueTree slot (P::memorySlotID);
    slot.setProperty (P::memorySlotIndexID, index, nullptr);
    slot.setProperty (P::memoryBassID, (double) s.bass, nullptr);
    slot.setProperty (P::memoryLowMidID, (double) s.lowMid, nullptr);
    slot.setProperty (P::memoryMidID, (double) s.mid, nullptr);
    slot.setProperty (P::memoryHighID, (double) s.high, nullptr);
    slot.setProperty (P::memoryColourID, (double) s.colour, nullptr);
    slot.setProperty (P::memoryEqBlendID, (double) s.eqBlend, nullptr);
    slot.setProperty (P::memoryLowMidSmartCentreID, (double) s.lowMidSmartCentreHz, nullptr);
    slot.setProperty (P::memoryMidSmartCentreID, (double) s.midSmartCentreHz, nullptr);
    slot.setProperty (P::memoryLowMidSmartID, s.lowMidSmart, nullptr);
    slot.setProperty (P::memoryMidSmartID, s.midSmart, nullptr);
    slot.setProperty (P::memoryHPFID, s.hpf, nullptr);
    slot.setProperty (P::memoryLPFID, s.lpf, nullptr);
    slot.setProperty (P::memoryLowFocusID, s.lowFocus, nullptr);
    slot.setProperty (P::memoryAutoMatchID, s.autoMatch, nullptr);
    return slot;
}
} // namespace

//==============================================================================
MemorySnapshot KorvalentAudioProcessor::memorySnapshotFromState (const juce::ValueTree& state) const
{
    using namespace MemorySnapshotRange;

    // The value of the child each parameter is connected to, as the restore settles it.
    const auto named = childrenNamingParameters (state, apvts);
    const auto value = [this, &named] (const char* id, float fallback)
    {
        const auto* parameter = apvts.getParameter (id);

        if (parameter == nullptr || named[(size_t) parameter->getParameterIndex()].empty())
            return fallback;

        return settledParameterValue (
            *parameter, named[(size_t) parameter->getParameterIndex()].back().getPropertyPointer (apvtsParameterValue));
    };
    const auto gain = [&value] (const char* id)
    { return clampOrFallback (value (id, 0.0f), 0.0f, gainMinDb, gainMaxDb); };
    const auto on = [&value] (const char* id) { return value (id, 0.0f) >= 0.5f; };

    MemorySnapshot s;
    s.bass = gain ("bass");
    s.lowMid = gain ("lowMid");
    s.mid = gain ("mid");
    s.high = gain ("high");
    s.colour = clampOrFallback (value ("colour", 0.0f), 0.0f, 0.0f, 1.0f);
    s.eqBlend = clampOrFallback (value ("eqBlend", 1.0f), 1.0f, 0.0f, 1.0f);
    s.lowMidSmart = on ("lowMidSmart");
    s.midSmart = on ("midSmart");
    s.hpf = on ("hpf");
    s.lpf = on ("lpf");
    s.lowFocus = on ("lowFocus");
    s.autoMatch = on ("autoMatch");
    s.lowMidSmartCentreHz = clampLowMidCentreHz (currentLowMidCentreHz.load (std::memory_order_relaxed));
    s.midSmartCentreHz = clampMidCentreHz (currentMidCentreHz.load (std::memory_order_relaxed));
    return s;
}

void KorvalentAudioProcessor::storeEditorSize (int width, int height, bool notifyHost)
{
    if (width < minimumStoredWidth || height < minimumStoredHeight)
        return;

    // One scale for both sides keeps the design aspect 1125:700.
    const double scale = juce::jlimit (0.8, 1.2, ((double) width / designWidth + (double) height / designHeight) / 2.0);

    // Nearest integer, ties to even (the default floating-point rounding mode).
    const int newWidth = (int) std::nearbyint (designWidth * scale);
    const int newHeight = (int) std::nearbyint (designHeight * scale);

    int oldWidth = 0, oldHeight = 0;
    {
        const std::lock_guard<std::mutex> lock (editorSizeMutex);
        oldWidth = editorWidth.exchange (newWidth);
        oldHeight = editorHeight.exchange (newHeight);
    }

    if (notifyHost && (oldWidth != newWidth || oldHeight != newHeight))
        notifyHostOfNonParameterState();
}

std::pair<int, int> KorvalentAudioProcessor::storedEditorSize() const
{
    const std::lock_guard<std::mutex> lock (editorSizeMutex);
    return { editorWidth.load(), editorHeight.load() };
}

void KorvalentAudioProcessor::postSmartCentreRecall (const MemorySnapshot& slot)
{
    const float lowMid = clampLowMidCentreHz (slot.lowMidSmartCentreHz);
    const float mid = clampMidCentreHz (slot.midSmartCentreHz);
    const int flags = (slot.lowMidSmart ? 1 : 0) + (slot.midSmart ? 2 : 0);

    {
        const std::lock_guard<std::mutex> lock (pendingCentreMutex);

        // Seqlock writer. The reader (audio thread, applyPendingSmartCentreRecall) loads the sequence, the
        // payload and the sequence again and takes the posting only if both loads agree
        // and are even. The first increment is ordered before the payload stores by the
        // release fence; the payload stores are ordered before the second increment by its
        // release order. A reader that loads the sequence with acquire order, the payload
        // with relaxed loads and then issues an acquire fence before its second load of the
        // sequence therefore never accepts a torn or half-written posting.
        pendingCentreSequence.fetch_add (1, std::memory_order_relaxed); // odd
        std::atomic_thread_fence (std::memory_order_release);

        pendingLowMidCentreHz.store (lowMid, std::memory_order_relaxed);
        pendingMidCentreHz.store (mid, std::memory_order_relaxed);
        pendingCentreFlags.store (flags, std::memory_order_relaxed);

        pendingCentreSequence.fetch_add (1, std::memory_order_release); // even
    }

    if (slot.lowMidSmart)
        currentLowMidCentreHz.store (lowMid, std::memory_order_relaxed);

    if (slot.midSmart)
        currentMidCentreHz.store (mid, std::memory_order_relaxed);
}

//==============================================================================
void KorvalentAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const std::lock_guard<std::mutex> stateLock (stateMutex);

    // The framework's copy flushes every parameter into its PARAM child and takes a
    // deep copy, both under the tree's own lock.
    const int c0 = parameterChangeCounter.load();
    auto copy = apvts.copyState();
    const int c1 = parameterChangeCounter.load();

    const auto snapshot = memorySnapshotFromState (copy);

    std::array<MemorySnapshot, 4> slots;
    int active = 0;

    {
        const std::lock_guard<std::mutex> lock (memorySlotMutex);
        active = juce::jlimit (0, 3, activeMemorySlot.load (std::memory_order_relaxed));
        memorySlots[(size_t) active] = snapshot;
        slots = memorySlots;

        // The live settings are now in the slot; a change during the copy saves again later.
        setMemoryAutoSaveSchedule (c0, c0 != c1);
    }

    removeMemoryChildren (copy);

    juce::ValueTree memory (memoryRootID);
    memory.setProperty (memorySchemaVersionID, memorySchemaVersion, nullptr);
    memory.setProperty (activeSlotID, active, nullptr);

    for (int i = 0; i < 4; ++i)
        memory.appendChild (slotToTree (i, slots[(size_t) i]), nullptr);

    copy.appendChild (memory, nullptr);

    const auto [width, height] = storedEditorSize();
    copy.setProperty (editorWidthStateID, width, nullptr);
    copy.setProperty (editorHeightStateID, height, nullptr);

    // Magic, length, single-line text, zero byte; the framework writes n = size - 9 last.
    destData.reset();

    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void KorvalentAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const std::lock_guard<std::mutex> stateLock (stateMutex);

    // Nothing has been changed when any of these checks fails.
    auto tree = readStateTree (data, sizeInBytes, apvts.state.getType());

    if (! tree.isValid())
        return;

    const auto [storedWidth, storedHeight] = storedEditorSize();
    const int width = toInt (tree.getPropertyPointer (editorWidthStateID), storedWidth);
    const int height = toInt (tree.getPropertyPointer (editorHeightStateID), storedHeight);

    juce::ValueTree memory;

    for (const auto& child : tree)
    {
        if (child.hasType (memoryRootID))
        {
            memory = child.createCopy();
            break;
        }
    }

    removeMemoryChildren (tree);
    settleParameterValues (tree, apvts);

    // The bracket the audio thread and the auto-save see: odd while writing.
    parameterWriteSequence.fetch_add (1);
    std::atomic_thread_fence (std::memory_order_release);

    storeEditorSize (width, height, false);

    // The framework's replacement, under the tree's own lock; it applies the PARAM values.
    apvts.replaceState (tree);
    reportRestoredValues (apvts);

    std::array<MemorySnapshot, 4> slots {};
    int active = 0;

    if (memory.isValid())
    {
        active = juce::jlimit (0, 3, toInt (memory.getPropertyPointer (activeSlotID), 0));
        std::array<bool, 4> filled {};

        for (const auto& child : memory)
        {
            if (! child.hasType (memorySlotID))
                continue;

            const int index = toInt (child.getPropertyPointer (memorySlotIndexID), -1);

            if (index < 0 || index > 3 || filled[(size_t) index])
                continue;

            slots[(size_t) index] = slotFromTree (child);
            filled[(size_t) index] = true;
        }
    }
    else
    {
        slots[0] = captureCurrentMemorySnapshot();
        slots[0].lowMidSmartCentreHz = MemorySnapshotRange::defaultLowMidCentreHz;
        slots[0].midSmartCentreHz = MemorySnapshotRange::defaultMidCentreHz;
    }

    {
        const std::lock_guard<std::mutex> lock (memorySlotMutex);
        memorySlots = slots;
        activeMemorySlot.store (active, std::memory_order_relaxed);
        setMemoryAutoSaveSchedule (parameterChangeCounter.load(), false);
    }

    postSmartCentreRecall (slots[(size_t) active]);

    stateRestoredFlag.exchange (true);

    parameterWriteSequence.fetch_add (1);

    synchroniseMemorySchedulerToCurrent();
}
