/*
 * Helpers shared by the saved-state tests: they set and read parameters through the processor's
 * parameter tree, save and restore the state blob, build blobs from text or from raw bytes, and
 * compare memory snapshots field by field. Fingerprint gathers every value a restore can touch, so
 * a test can show that a rejected blob left the processor exactly as it was. That includes the
 * parameter values, the four slots and scheduler fields (read under the slot mutex), the editor
 * size, the smart-centre mailbox, the sequence counters and the tree's XML.
 * HostNotificationCounter counts host change notifications while it exists. makeDistinctive
 * prepares a source whose state a round trip must carry over.
 */
#pragma once

// Shared helpers of the saved-state and memory-slot tests.

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <array>
#include <cstring>
#include <ostream>
#include <vector>

// Global, so that argument-dependent lookup finds it for gtest messages.
inline std::ostream& operator<< (std::ostream& os, const MemorySnapshot& s)
{
    // The six switches print with no separator between them and, as the stream has no boolalpha,
    // as digits, so a snapshot with only hpf and autoMatch on prints "switches 001001".
    return os << "{bass " << s.bass << ", lowMid " << s.lowMid << ", mid " << s.mid << ", high " << s.high
              << ", colour " << s.colour << ", eqBlend " << s.eqBlend << ", centres " << s.lowMidSmartCentreHz << "/"
              << s.midSmartCentreHz << ", switches " << s.lowMidSmart << s.midSmart << s.hpf << s.lpf << s.lowFocus
              << s.autoMatch << "}";
}

namespace statetest
{
// Fingerprint pushes parameter values in this order, so two fingerprints compare position by
// position. FreshInstanceBlobLayout only checks that each of these fourteen IDs appears among the
// saved PARAM children, not their order.
inline const char* const allParameterIDs[] { "high",      "mid",         "lowMid",        "bass",   "lpf",
                                             "midSmart",  "lowMidSmart", "hpf",           "colour", "lowFocus",
                                             "autoMatch", "eqBlend",     "masteringMode", "bypass" };

// Sets a parameter to a plain value the way a host or the editor does (listeners run synchronously).
inline void setParameter (KorvalentAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    // ASSERT_NE in a void helper returns from this helper only; the calling test records the
    // failure and goes on.
    ASSERT_NE (parameter, nullptr) << id;
    // The plain value is mapped into the parameter's 0..1 range first, because
    // setValueNotifyingHost takes a normalised value.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float parameterValue (const KorvalentAudioProcessor& processor, const char* id)
{
    // Reads the plain value the processor uses, which for a switch is the rounded 0 or 1 even when
    // the parameter itself holds another normalised value.
    return processor.apvts.getRawParameterValue (id)->load();
}

inline juce::MemoryBlock save (KorvalentAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (KorvalentAudioProcessor& processor, const juce::MemoryBlock& block)
{
    // The size is narrowed to int because setStateInformation takes an int size.
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The blob's text (bytes 8 .. size - 2), without the header and the final zero byte.
inline juce::String blobText (const juce::MemoryBlock& block)
{
    // Eight header bytes plus the final zero are the least a blob can hold, so a header-only
    // 8-byte blob gives an empty string rather than a negative length.
    if (block.getSize() < 9)
        return {};

    const auto* bytes = static_cast<const char*> (block.getData());
    // Example: a 14-byte blob yields the 5 text bytes at offsets 8..12, leaving out the zero at
    // offset 13.
    return juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
}

// A blob in the framework's binary XML form around any text: magic, n = size - 9, the text, 0.
inline juce::MemoryBlock blobFromText (const juce::String& text)
{
    juce::MemoryBlock block;
    {
        // The braces end the stream before the length is patched; the stream writes its bytes into
        // the block and trims it to what was written when it goes away, so getSize below counts
        // exactly the written bytes.
        juce::MemoryOutputStream out (block, false);
        // writeInt stores little-endian, so these bytes are the "VC2!" that
        // FreshInstanceBlobLayout checks byte by byte.
        out.writeInt ((int) 0x21324356);
        // A placeholder length, overwritten once the final size is known.
        out.writeInt (0);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
    }
    // Example: text "hello" gives 4 + 4 + 5 + 1 = 14 bytes, so n = 5, the text length without its
    // zero.
    const auto n = juce::ByteOrder::swapIfBigEndian ((juce::uint32) block.getSize() - 9);
    // Written at offset 4 in little-endian order whatever the host's byte order, which is how
    // lengthField reads it back.
    std::memcpy (static_cast<char*> (block.getData()) + 4, &n, 4);
    return block;
}

inline juce::MemoryBlock blobFromBytes (std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (auto b : bytes)
    {
        // Going through unsigned char lets callers write bytes such as 0xff as plain ints.
        const auto c = (char) (unsigned char) b;
        block.append (&c, 1);
    }
    return block;
}

inline bool sameSnapshot (const MemorySnapshot& a, const MemorySnapshot& b)
{
    // Exact float comparison with no tolerance: restored values must be bit-for-bit what was
    // saved. A NaN field would never compare equal.
    return a.bass == b.bass && a.lowMid == b.lowMid && a.mid == b.mid && a.high == b.high && a.colour == b.colour
           && a.eqBlend == b.eqBlend && a.lowMidSmartCentreHz == b.lowMidSmartCentreHz
           && a.midSmartCentreHz == b.midSmartCentreHz && a.lowMidSmart == b.lowMidSmart && a.midSmart == b.midSmart
           && a.hpf == b.hpf && a.lpf == b.lpf && a.lowFocus == b.lowFocus && a.autoMatch == b.autoMatch;
}

inline std::array<MemorySnapshot, 4> slotsOf (const KorvalentAudioProcessor& processor)
{
    // Held while the slots are copied, so the test never reads a slot halfway through a write by
    // the processor.
    const std::lock_guard<std::mutex> lock (processor.memorySlotMutex);
    return processor.memorySlots;
}

// Everything a restore may write, and the counters it may move.
struct Fingerprint
{
    // One plain value for each ID in allParameterIDs, in that order.
    std::vector<float> parameters;
    std::array<MemorySnapshot, 4> slots;
    int activeSlot = 0, lastChange = 0, countdown = 0;
    bool scheduled = false, pending = false;
    int editorWidth = 0, editorHeight = 0;
    float pendingLowMid = 0, pendingMid = 0;
    int pendingFlags = 0, pendingSequence = 0, writeSequence = 0, changeCounter = 0;
    bool restoredFlag = false;
    float currentLowMid = 0, currentMid = 0;
    // The whole tree as XML, which also covers foreign attributes and children that no other field
    // records.
    juce::String treeXml;

    static Fingerprint of (const KorvalentAudioProcessor& p)
    {
        Fingerprint f;
        for (auto* id : allParameterIDs)
            f.parameters.push_back (parameterValue (p, id));

        {
            // The slots and the auto-save scheduler fields are read under one lock, so they come
            // from one consistent moment.
            const std::lock_guard<std::mutex> lock (p.memorySlotMutex);
            f.slots = p.memorySlots;
            f.activeSlot = p.activeMemorySlot.load();
            f.lastChange = p.memorySchedulerLastChange;
            f.countdown = p.memoryAutoSaveCountdown;
            f.scheduled = p.memoryAutoSaveScheduled;
            f.pending = p.memoryAutoSavePending.load();
        }

        f.editorWidth = p.editorWidth.load();
        f.editorHeight = p.editorHeight.load();
        f.pendingLowMid = p.pendingLowMidCentreHz.load();
        f.pendingMid = p.pendingMidCentreHz.load();
        f.pendingFlags = p.pendingCentreFlags.load();
        f.pendingSequence = p.pendingCentreSequence.load();
        f.writeSequence = p.parameterWriteSequence.load();
        f.changeCounter = p.parameterChangeCounter.load();
        f.restoredFlag = p.stateRestoredFlag.load();
        f.currentLowMid = p.currentLowMidCentreHz.load();
        f.currentMid = p.currentMidCentreHz.load();
        // Serialising the tree catches any change a restore makes to its properties or children,
        // even ones not bound to a parameter.
        f.treeXml = p.apvts.state.toXmlString();
        return f;
    }

    // Slots go through sameSnapshot; every other field is compared exactly, floats included.
    bool operator== (const Fingerprint& o) const
    {
        for (size_t i = 0; i < 4; ++i)
            if (! sameSnapshot (slots[i], o.slots[i]))
                return false;

        return parameters == o.parameters && activeSlot == o.activeSlot && lastChange == o.lastChange
               && countdown == o.countdown && scheduled == o.scheduled && pending == o.pending
               && editorWidth == o.editorWidth && editorHeight == o.editorHeight && pendingLowMid == o.pendingLowMid
               && pendingMid == o.pendingMid && pendingFlags == o.pendingFlags && pendingSequence == o.pendingSequence
               && writeSequence == o.writeSequence && changeCounter == o.changeCounter && restoredFlag == o.restoredFlag
               && currentLowMid == o.currentLowMid && currentMid == o.currentMid && treeXml == o.treeXml;
    }

    bool operator!= (const Fingerprint& o) const { return ! operator== (o); }
};

// Counts the host notifications that carry only the non-parameter-state flag.
struct HostNotificationCounter : juce::AudioProcessorListener
{
    // The listener is registered on construction and removed on destruction, so the counter must
    // not outlive the processor it refers to.
    explicit HostNotificationCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostNotificationCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Only a notification carrying the non-parameter-state flag alone counts here. Any other
        // mix of flags, including none at all, goes to otherChanges.
        if (details.nonParameterStateChanged && ! details.latencyChanged && ! details.parameterInfoChanged
            && ! details.programChanged)
            ++nonParameterStateChanges;
        else
            ++otherChanges;
    }

    juce::AudioProcessor& processor;
    int nonParameterStateChanges = 0;
    int otherChanges = 0;
};

// A processor whose settings, slots, active slot and editor size all differ from the defaults.
inline void makeDistinctive (KorvalentAudioProcessor& p)
{
    // These settings are then stored into slot 1, so that slot differs from its defaults.
    setParameter (p, "bass", 3.5f);
    setParameter (p, "lowMid", -2.0f);
    setParameter (p, "mid", 1.5f);
    setParameter (p, "high", -7.5f);
    setParameter (p, "colour", 0.25f);
    setParameter (p, "eqBlend", 0.75f);
    setParameter (p, "lowMidSmart", 1.0f);
    setParameter (p, "hpf", 1.0f);
    // Set directly on the processor rather than through a parameter, so the slot stored next
    // carries a non-default low-mid centre.
    p.currentLowMidCentreHz = 512.0f;
    p.storeCurrentToMemorySlot (1);

    // Slot 3 keeps the slot 1 settings except for these changes, so no two stored slots are equal.
    setParameter (p, "bass", -4.0f);
    setParameter (p, "midSmart", 1.0f);
    setParameter (p, "lpf", 1.0f);
    setParameter (p, "autoMatch", 1.0f);
    // The mid centre is also set directly on the processor before slot 3 is stored.
    p.currentMidCentreHz = 1500.0f;
    p.storeCurrentToMemorySlot (3);

    setParameter (p, "high", 6.0f);
    setParameter (p, "lowFocus", 1.0f);
    setParameter (p, "masteringMode", 1.0f);
    // Slot 2 is stored last; the round-trip test expects a restored copy of this processor to
    // report active slot 2.
    p.storeCurrentToMemorySlot (2);
    // The false argument stores the size without telling the host, as
    // EditorSizeRuleNotifiesOnlyOnChange shows. 1250 x 778 differs from the 1125 x 700 default.
    p.storeEditorSize (1250, 778, false);
}
} // namespace statetest
