// The saved-state blob, its save and restore, the editor-size rule and the
// smart-centre mailbox writer.

#include "StateTestSupport.h"

#include "processor/StateXmlReader.h"

#include <climits>
#include <cmath>
#include <functional>
#include <map>

using namespace statetest;

namespace
{
// The trailing space matches the saved text, which FreshInstanceBlobLayout expects to begin with
// this declaration followed directly by "<PARAMETERS ".
constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

juce::String slotXml (int index, const juce::String& attributes = {})
{
    // With no attributes this gives a slot element holding only its index, so every value of that
    // slot is read from its fallback.
    return "<slot index=\"" + juce::String (index) + "\" " + attributes + "/>";
}

// A whole state text: root attributes, PARAM children and an optional memory child.
juce::String stateText (const juce::String& rootAttributes, const juce::String& params, const juce::String& memory)
{
    // rootAttributes follow a space inside the root tag, so an empty string still gives a valid
    // root "<PARAMETERS >".
    return juce::String (declaration) + "<PARAMETERS " + rootAttributes + ">" + params + memory + "</PARAMETERS>";
}

juce::String paramXml (const char* id, const juce::String& value)
{
    return "<PARAM id=\"" + juce::String (id) + "\" value=\"" + value + "\"/>";
}

juce::String memoryXml (const juce::String& attributes, const juce::String& slots)
{
    // Every memory child these tests build declares version 4, the version a fresh save writes.
    return "<ondrelDSPMemory version=\"4\" " + attributes + ">" + slots + "</ondrelDSPMemory>";
}

std::unique_ptr<juce::XmlElement> parseBlob (const juce::MemoryBlock& block)
{
    // The framework's reader gives null when the header or the XML does not parse, and tests
    // assert on that before dereferencing.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::uint32 lengthField (const juce::MemoryBlock& block)
{
    // Bytes 4..7 as a little-endian count, whatever the host's byte order.
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
}

void setLengthField (juce::MemoryBlock& block, juce::uint32 n)
{
    // Mirrors lengthField: the count is stored little-endian, so patching a saved blob gives a
    // header the processor reads back as n.
    const auto le = juce::ByteOrder::swapIfBigEndian (n);
    std::memcpy (static_cast<char*> (block.getData()) + 4, &le, 4);
}
} // namespace

//==============================================================================
TEST (SavedState, FreshInstanceBlobLayout)
{
    KorvalentAudioProcessor processor;
    const auto block = save (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();

    // More than 9 bytes means the blob carries at least one byte of text after the header.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (bytes[0], 'V');
    EXPECT_EQ (bytes[1], 'C');
    EXPECT_EQ (bytes[2], '2');
    EXPECT_EQ (bytes[3], '!');
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length field counts only the text: size minus the 8 header bytes and the final zero.
    EXPECT_EQ (lengthField (block), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);
    // The first zero byte is the terminator at size - 1; none may appear earlier inside the text.
    EXPECT_EQ (std::memchr (bytes + 8, 0, size - 9), nullptr) << "the text contains no zero byte";

    const auto text = blobText (block);
    EXPECT_TRUE (text.startsWith (juce::String (declaration) + "<PARAMETERS ")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n\t")) << "single-line form";
    EXPECT_TRUE (text.endsWith ("</ondrelDSPMemory></PARAMETERS>")) << text;

    const auto xml = parseBlob (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    // Exactly two root attributes, in this order, holding the default editor size of 1125 x 700.
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "editorWidth");
    EXPECT_EQ (xml->getAttributeValue (0), "1125");
    EXPECT_EQ (xml->getAttributeName (1), "editorHeight");
    EXPECT_EQ (xml->getAttributeValue (1), "700");

    // Fourteen PARAM children, one per parameter, then the memory child as the last of the 15.
    ASSERT_EQ (xml->getNumChildElements(), 15);
    juce::StringArray ids;
    for (int i = 0; i < 14; ++i)
    {
        const auto* param = xml->getChildElement (i);
        EXPECT_EQ (param->getTagName(), "PARAM");
        ASSERT_EQ (param->getNumAttributes(), 2);
        EXPECT_EQ (param->getAttributeName (0), "id");
        EXPECT_EQ (param->getAttributeName (1), "value");
        ids.add (param->getStringAttribute ("id"));
    }
    for (auto* id : allParameterIDs)
        EXPECT_TRUE (ids.contains (id)) << id;

    const auto* memory = xml->getChildElement (14);
    EXPECT_EQ (memory->getTagName(), "ondrelDSPMemory");
    ASSERT_EQ (memory->getNumAttributes(), 2);
    EXPECT_EQ (memory->getAttributeName (0), "version");
    EXPECT_EQ (memory->getAttributeValue (0), "4");
    EXPECT_EQ (memory->getAttributeName (1), "activeSlot");
    EXPECT_EQ (memory->getAttributeValue (1), "0");
    // Four slot children, one per memory slot.
    ASSERT_EQ (memory->getNumChildElements(), 4);

    const juce::StringArray slotAttributes { "index",
                                             "bass",
                                             "lowMid",
                                             "mid",
                                             "high",
                                             "colour",
                                             "eqBlend",
                                             "lowMidSmartCentreHz",
                                             "midSmartCentreHz",
                                             "lowMidSmart",
                                             "midSmart",
                                             "hpf",
                                             "lpf",
                                             "lowFocus",
                                             "autoMatch" };
    for (int i = 0; i < 4; ++i)
    {
        const auto* slot = memory->getChildElement (i);
        EXPECT_EQ (slot->getTagName(), "slot");
        // Each slot writes all fifteen attributes, index first, in a fixed order.
        ASSERT_EQ (slot->getNumAttributes(), slotAttributes.size());
        for (int a = 0; a < slotAttributes.size(); ++a)
            EXPECT_EQ (slot->getAttributeName (a), slotAttributes[a]);
        EXPECT_EQ (slot->getIntAttribute ("index"), i);
        // A fresh slot holds the default centres of 362 Hz and 2050 Hz and an eqBlend of 1, while
        // every gain is 0.
        EXPECT_EQ (slot->getDoubleAttribute ("lowMidSmartCentreHz"), 362.0);
        EXPECT_EQ (slot->getDoubleAttribute ("midSmartCentreHz"), 2050.0);
        EXPECT_EQ (slot->getDoubleAttribute ("eqBlend"), 1.0);
    }

    // The default slot in the framework's text forms (doubles, ints, booleans).
    EXPECT_TRUE (
        text.contains ("<slot index=\"3\" bass=\"0.0\" lowMid=\"0.0\" mid=\"0.0\" high=\"0.0\" colour=\"0.0\" "
                       "eqBlend=\"1.0\" lowMidSmartCentreHz=\"362.0\" midSmartCentreHz=\"2050.0\" "
                       "lowMidSmart=\"0\" midSmart=\"0\" hpf=\"0\" lpf=\"0\" lowFocus=\"0\" autoMatch=\"0\"/>"))
        << text;
}

TEST (SavedState, SaveCommitsLiveSettingsToActiveSlotAndCancelsAutoSave)
{
    KorvalentAudioProcessor processor;
    setParameter (processor, "bass", 2.5f);
    setParameter (processor, "hpf", 1.0f);
    processor.currentLowMidCentreHz = 100.0f; // clamped to 181 in the slot
    processor.processMemoryAutoSaveTimer(); // schedules an auto-save
    ASSERT_TRUE (processor.memoryAutoSavePending.load());

    // Captured before the save, to show that the save records the counter value it read.
    const int counter = processor.parameterChangeCounter.load();
    const auto block = save (processor);

    // The save wrote the live settings into slot 0, the active slot, before serialising.
    const auto slots = slotsOf (processor);
    EXPECT_EQ (slots[0].bass, 2.5f);
    EXPECT_TRUE (slots[0].hpf);
    // The slot keeps the clamped centre: 100 Hz is raised to the 181 Hz floor of the low-mid
    // range.
    EXPECT_EQ (slots[0].lowMidSmartCentreHz, 181.0f);
    // Committing the slot makes the pending auto-save redundant, so the save clears the flag and
    // the countdown and records the counter.
    EXPECT_FALSE (processor.memoryAutoSavePending.load());
    EXPECT_FALSE (processor.memoryAutoSaveScheduled);
    EXPECT_EQ (processor.memoryAutoSaveCountdown, 0);
    EXPECT_EQ (processor.memorySchedulerLastChange, counter);

    const auto xml = parseBlob (block);
    // The blob carries the same committed values as the in-memory slot 0.
    const auto* slot0 = xml->getChildByName ("ondrelDSPMemory")->getChildElement (0);
    EXPECT_EQ (slot0->getDoubleAttribute ("bass"), 2.5);
    EXPECT_EQ (slot0->getIntAttribute ("hpf"), 1);
}

TEST (SavedState, ParameterChangeDuringTheCopyRestartsTheAutoSave)
{
    KorvalentAudioProcessor processor;
    setParameter (processor, "bass", 1.0f); // the copy flushes this value into the tree

    // A change that lands between the two counter reads: the flush inside the copy is the
    // only point between them that can be observed, so the "other thread" acts there.
    struct RacingChange : juce::ValueTree::Listener
    {
        // Reference to the processor whose change counter the listener bumps.
        KorvalentAudioProcessor& p;
        // Set on the first tree property change, so the counter is bumped only once.
        bool fired = false;
        explicit RacingChange (KorvalentAudioProcessor& proc) : p (proc) {}
        // Runs inside the save's copy of the tree, between the save's two readings of the change
        // counter.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            // Bumping the counter here looks to the save like a parameter change from another
            // thread.
            if (! fired)
                p.parameterChangeCounter.fetch_add (1);
            fired = true;
        }
    } racingChange (processor);

    processor.apvts.state.addListener (&racingChange);
    // The counter before the save; the racing change moves it to c0 + 1 during the copy.
    const int c0 = processor.parameterChangeCounter.load();
    save (processor);
    processor.apvts.state.removeListener (&racingChange);

    // If the listener never fired, the save never flushed into the tree and the test would show
    // nothing.
    ASSERT_TRUE (racingChange.fired);
    // The save kept c0, the counter it read before the copy. Because the counter moved during the
    // copy, the save left the auto-save pending with a fresh countdown of 40, where the previous
    // test saw it cancelled.
    EXPECT_TRUE (processor.memoryAutoSavePending.load());
    EXPECT_TRUE (processor.memoryAutoSaveScheduled);
    EXPECT_EQ (processor.memoryAutoSaveCountdown, 40);
    EXPECT_EQ (processor.memorySchedulerLastChange, c0);
}

TEST (SavedState, RoundTripReproducesParametersSlotsActiveSlotAndEditorSize)
{
    KorvalentAudioProcessor source;
    makeDistinctive (source);
    const auto block = save (source);

    KorvalentAudioProcessor target;
    // Attached before the restore, so it counts only the notifications the restore sends.
    HostNotificationCounter notifications (target);
    restore (target, block);

    // Plain values match for all fourteen parameters.
    for (auto* id : allParameterIDs)
        EXPECT_EQ (parameterValue (target, id), parameterValue (source, id)) << id;

    const auto sourceSlots = slotsOf (source);
    const auto targetSlots = slotsOf (target);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE (sameSnapshot (sourceSlots[i], targetSlots[i]))
            << i << ": " << sourceSlots[i] << " vs " << targetSlots[i];

    // The active slot travels in the memory child's activeSlot attribute.
    EXPECT_EQ (target.activeMemorySlot.load(), 2);
    EXPECT_EQ (target.editorWidth.load(), source.editorWidth.load());
    EXPECT_EQ (target.editorHeight.load(), source.editorHeight.load());
    // The editor size is read from the root attributes; 1250 x 778 is what makeDistinctive stored.
    EXPECT_EQ (target.editorWidth.load(), 1250);
    EXPECT_EQ (target.editorHeight.load(), 778);
    // After a restore, the live parameters and the active slot agree, so nothing is pending.
    EXPECT_FALSE (target.isActiveMemorySlotModified());
    EXPECT_FALSE (target.memoryAutoSavePending.load());
    EXPECT_EQ (notifications.nonParameterStateChanges, 0) << "a restore does not call updateHostDisplay";

    // Saving the restored instance gives the same bytes again.
    const auto again = save (target);
    // The blob compares equal byte for byte, so the restore lost nothing the save writes.
    EXPECT_TRUE (again == block) << blobText (block) << "\n" << blobText (again);
}

// A host may leave a switch at any normalised value; the switch keeps it (0.214 is off), while
// the tree holds the rounded plain value. Restoring the state the switch is already in must
// still leave it reporting exactly 0 or 1, and tell the host so.
TEST (SavedState, ARestoreLeavesEverySwitchReportingExactlyItsRestoredValue)
{
    // Records the last normalised value the processor reported for each parameter index, as a host
    // would see it.
    struct HostView : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            lastValues[index] = value;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        // Keyed by parameter index, so only the last report of each parameter is kept.
        std::map<int, float> lastValues;
    };

    // A switch's saved state and the normalised value a host then leaves it at.
    struct Case
    {
        bool on;
        float hostValue;
    };

    // Every switch is tried with three host values. 0.214482 and 0.4999 read as off and 0.7 as on,
    // so the tree's rounded value always equals the saved one.
    for (const char* id : { "lpf", "midSmart", "lowMidSmart", "hpf", "lowFocus", "autoMatch" })
        for (const auto c : { Case { false, 0.214482f }, Case { true, 0.7f }, Case { false, 0.4999f } })
        {
            SCOPED_TRACE (juce::String (id) + (c.on ? " on, host " : " off, host ") + juce::String (c.hostValue));

            KorvalentAudioProcessor processor;
            auto* parameter = processor.apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr);
            // The state is saved with the switch at an exact 0 or 1.
            setParameter (processor, id, c.on ? 1.0f : 0.0f);
            const auto state = save (processor);

            // As a host sets it: the normalised value through the parameter.
            parameter->setValueNotifyingHost (c.hostValue);
            // The parameter holds the host's value as given, while the tree below holds the
            // rounded plain value.
            ASSERT_EQ (parameter->getValue(), c.hostValue);
            ASSERT_EQ (parameterValue (processor, id), c.on ? 1.0f : 0.0f);

            HostView host;
            processor.addListener (&host);
            // Counter before the restore, compared after it to show that no setting change was
            // counted.
            const int changes = processor.parameterChangeCounter.load();
            restore (processor, state);
            processor.removeListener (&host);

            // The restore wrote the switch even though its rounded value did not change, so
            // getValue is again exactly 0 or 1.
            EXPECT_EQ (parameter->getValue(), c.on ? 1.0f : 0.0f);
            EXPECT_EQ (parameterValue (processor, id), c.on ? 1.0f : 0.0f);
            // The host heard the exact value too, through the parameter's own notification.
            const auto told = host.lastValues.find (parameter->getParameterIndex());
            EXPECT_TRUE (told != host.lastValues.end() && told->second == (c.on ? 1.0f : 0.0f))
                << "the host is not told the restored value";

            // The setting itself did not change: no parameter change counted, the slot unmodified.
            EXPECT_EQ (processor.parameterChangeCounter.load(), changes);
            EXPECT_FALSE (processor.isActiveMemorySlotModified());
        }
}

TEST (SavedState, RestoreBracketFlagAndMailbox)
{
    KorvalentAudioProcessor processor;
    // The slot below has low-mid smart off, so this live centre must survive the restore.
    processor.currentLowMidCentreHz = 400.0f;

    // Active slot 2: low-mid smart off (centre 600), mid smart on (centre 3000).
    const auto text =
        stateText ("", paramXml ("midSmart", "1"),
                   memoryXml ("activeSlot=\"2\"", slotXml (2, "lowMidSmartCentreHz=\"600\" midSmartCentreHz=\"3000\" "
                                                              "lowMidSmart=\"0\" midSmart=\"1\"")));

    // While the restore writes, the sequence is odd and an auto-save tick changes nothing.
    struct DuringRestore : juce::AudioProcessorValueTreeState::Listener
    {
        // The processor whose counters the listener reads while the restore writes.
        KorvalentAudioProcessor& p;
        // All changes seen, and how many of them came while the write sequence was odd.
        int calls = 0, oddCalls = 0;
        // Whether any auto-save tick during the restore moved anything the fingerprint records.
        bool tickChangedSomething = false;
        explicit DuringRestore (KorvalentAudioProcessor& proc) : p (proc) {}
        // Listens only to midSmart, which goes from its default 0 to the restored 1, so it fires
        // once, from inside the restore.
        void parameterChanged (const juce::String&, float) override
        {
            ++calls;
            // The restore raises the write sequence by one before writing and by one after, so an
            // odd value marks the time inside.
            if ((p.parameterWriteSequence.load() & 1) != 0)
                ++oddCalls;

            const auto before = Fingerprint::of (p);
            // A tick inside the restore must be a no-op; the fingerprints on either side catch any
            // change.
            p.processMemoryAutoSaveTimer();
            tickChangedSomething |= Fingerprint::of (p) != before;
        }
    } duringRestore (processor);

    processor.apvts.addParameterListener ("midSmart", &duringRestore);
    const int sequence = processor.parameterWriteSequence.load();
    const int mailbox = processor.pendingCentreSequence.load();
    restore (processor, blobFromText (text));
    processor.apvts.removeParameterListener ("midSmart", &duringRestore);

    EXPECT_EQ (duringRestore.calls, 1);
    EXPECT_EQ (duringRestore.oddCalls, 1);
    EXPECT_FALSE (duringRestore.tickChangedSomething);

    // Two steps in all: into the restore and out of it.
    EXPECT_EQ (processor.parameterWriteSequence.load(), sequence + 2);
    EXPECT_TRUE (processor.stateRestoredFlag.load());
    // The smart-centre mailbox is published once, which moves its sequence by 2.
    EXPECT_EQ (processor.pendingCentreSequence.load(), mailbox + 2);
    // Bit 0 stands for low-mid smart and bit 1 for mid smart, so slot 2 with only mid smart on
    // gives 2; the next test gets 1 for low-mid alone.
    EXPECT_EQ (processor.pendingCentreFlags.load(), 2) << "no bit 0: the active slot's low-mid smart is off";
    // The pending centres carry both of the slot's centres, even the one whose smart switch is
    // off.
    EXPECT_EQ (processor.pendingLowMidCentreHz.load(), 600.0f);
    EXPECT_EQ (processor.pendingMidCentreHz.load(), 3000.0f);
    EXPECT_EQ (processor.currentLowMidCentreHz.load(), 400.0f) << "unchanged";
    // Only the centre whose smart switch is on also becomes the current one.
    EXPECT_EQ (processor.currentMidCentreHz.load(), 3000.0f);
    EXPECT_EQ (processor.activeMemorySlot.load(), 2);
}

TEST (SavedState, MailboxWriterClampsAndFlags)
{
    KorvalentAudioProcessor processor;
    MemorySnapshot slot;
    // Below the low-mid range, so it is raised to the 181 Hz floor.
    slot.lowMidSmartCentreHz = 50.0f;
    // Above the mid range, so it is lowered to the 3250 Hz ceiling.
    slot.midSmartCentreHz = 9000.0f;
    slot.lowMidSmart = true;
    slot.midSmart = false;

    const int before = processor.pendingCentreSequence.load();
    // Called directly, outside a restore, to test only the mailbox writer.
    processor.postSmartCentreRecall (slot);
    EXPECT_EQ (processor.pendingCentreSequence.load(), before + 2);
    EXPECT_EQ (processor.pendingLowMidCentreHz.load(), 181.0f);
    EXPECT_EQ (processor.pendingMidCentreHz.load(), 3250.0f);
    // Low-mid smart alone sets only bit 0.
    EXPECT_EQ (processor.pendingCentreFlags.load(), 1);
    // The clamped 181 Hz also becomes the current low-mid centre, because low-mid smart is on.
    EXPECT_EQ (processor.currentLowMidCentreHz.load(), 181.0f);
    // Mid smart is off, so the current mid centre keeps its default of 2050 Hz though the pending
    // one holds 3250 Hz.
    EXPECT_EQ (processor.currentMidCentreHz.load(), 2050.0f);
}

TEST (SavedState, MemorySnapshotFromStateReadsTheChildEachParameterIsBoundTo)
{
    KorvalentAudioProcessor processor;
    // memorySnapshotFromState takes both centres from these live values: 1000 Hz is clamped to the
    // 724 Hz low-mid ceiling and 1500 Hz already lies in the mid range.
    processor.currentLowMidCentreHz = 1000.0f;
    processor.currentMidCentreHz = 1500.0f;

    juce::ValueTree tree ("PARAMETERS");
    const auto add = [&tree] (const char* type, const char* id, const juce::var& value)
    {
        juce::ValueTree child (type);
        child.setProperty ("id", id, nullptr);
        // A void value leaves the child without a value attribute, so the child binds the
        // parameter but supplies no value.
        if (! value.isVoid())
            child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    };

    // The framework binds a parameter to the last direct child naming it, whatever its type.
    add ("PARAM", "bass", 2.0);
    // The later child of another type wins over the PARAM before it, giving bass 5.
    add ("OTHER", "bass", 5.0);
    add ("PARAM", "lowMid", 12.0); // clamped to 8
    add ("PARAM", "Mid", 3.0); // case-sensitive: not "mid", so the fallback 0
    add ("PARAM", "high", 3.0);
    // This child binds "high" after the PARAM, and having no value it yields the default 0 rather
    // than 3.
    add ("x", "high", {}); // bound, without a value: the default 0
    add ("PARAM", "colour", "0.4");
    add ("PARAM", "eqBlend", "abc"); // no number: the default 1
    // 0.5 rounds to on and 0.49 to off.
    add ("PARAM", "hpf", 0.5);
    add ("PARAM", "lpf", 0.49);
    add ("param", "lowMidSmart", "inf"); // clamped to 1

    // The snapshot follows the binding rule traced above.
    const auto s = processor.memorySnapshotFromState (tree);
    EXPECT_EQ (s.bass, 5.0f);
    EXPECT_EQ (s.lowMid, 8.0f);
    EXPECT_EQ (s.mid, 0.0f);
    EXPECT_EQ (s.high, 0.0f);
    // A string "0.4" is read as a number; the float may not be exactly 0.4, hence the tolerant
    // comparison.
    EXPECT_FLOAT_EQ (s.colour, 0.4f);
    EXPECT_EQ (s.eqBlend, 1.0f);
    EXPECT_TRUE (s.hpf);
    EXPECT_FALSE (s.lpf);
    EXPECT_TRUE (s.lowMidSmart);
    EXPECT_EQ (s.lowMidSmartCentreHz, 724.0f);
    EXPECT_EQ (s.midSmartCentreHz, 1500.0f);

    // One rule for both: restoring the same tree gives the parameters exactly these values.
    KorvalentAudioProcessor restored;
    // The same tree goes through the full restore path, whose parameter values must equal the
    // snapshot's.
    restore (restored, blobFromText (tree.toXmlString (juce::XmlElement::TextFormat().singleLine())));
    // 2 means this restore was accepted: a fresh processor starts at 0 and one restore adds 2.
    ASSERT_EQ (restored.parameterWriteSequence.load(), 2);
    auto live = restored.captureCurrentMemorySnapshot();
    // The centres come from live processor values, which differ between the two instances, so only
    // the switches and gains are compared.
    live.lowMidSmartCentreHz = s.lowMidSmartCentreHz;
    live.midSmartCentreHz = s.midSmartCentreHz;
    EXPECT_TRUE (sameSnapshot (live, s)) << live << " vs " << s;
}

//==============================================================================
// Blobs that fail a check change nothing at all and report nothing.

TEST (SavedState, RejectedBlobsChangeNothing)
{
    KorvalentAudioProcessor reference;
    makeDistinctive (reference);
    const auto valid = save (reference);
    const auto validText = blobText (valid);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };

    std::vector<Case> cases;
    // No data at all.
    cases.push_back ({ "empty", {} });
    // A valid header whose length field claims 10 bytes, with no text after it.
    cases.push_back ({ "header only (8 bytes)", blobFromBytes ({ 0x56, 0x43, 0x32, 0x21, 10, 0, 0, 0 }) });

    {
        auto b = valid;
        setLengthField (b, 0);
        cases.push_back ({ "length field 0", b });
    }
    {
        auto b = valid;
        // A length field with the top bit set, which as a signed value is negative.
        setLengthField (b, 0x80000000u);
        cases.push_back ({ "length field with top bit set", b });
    }
    {
        auto b = valid;
        setLengthField (b, 0xffffffffu);
        cases.push_back ({ "length field -1", b });
    }
    {
        auto b = valid;
        // One wrong byte in the magic.
        static_cast<char*> (b.getData())[0] = 'W';
        cases.push_back ({ "wrong magic", b });
    }
    {
        auto b = valid;
        auto* d = static_cast<unsigned char*> (b.getData());
        // The magic with its four bytes reversed.
        std::swap (d[0], d[3]);
        std::swap (d[1], d[2]);
        cases.push_back ({ "big-endian magic", b });
    }
    {
        auto b = valid;
        // A zero at the first text byte ends the text before it begins.
        static_cast<char*> (b.getData())[8] = 0;
        cases.push_back ({ "text starts with a zero byte", b });
    }
    {
        auto b = valid;
        // A length field shorter than the text is refused, whereas
        // LengthFieldLargerThanTheDataUsesTheBytesPresent shows a longer one is accepted.
        setLengthField (b, 20);
        cases.push_back ({ "length field shorter than the text", b });
    }
    // A header claiming 1 byte followed by only the zero terminator: no text.
    cases.push_back ({ "nine bytes", blobFromBytes ({ 0x56, 0x43, 0x32, 0x21, 1, 0, 0, 0, 0 }) });
    cases.push_back ({ "not XML", blobFromText ("hello") });
    cases.push_back ({ "truncated XML", blobFromText (validText.substring (0, validText.length() / 2)) });
    cases.push_back ({ "root \"parameters\"", blobFromText (validText.replace ("PARAMETERS", "parameters")) });
    cases.push_back ({ "root of another type", blobFromText (validText.replace ("PARAMETERS", "SOMETHING")) });
    // The declaration alone has no root element.
    cases.push_back ({ "no root element", blobFromText (declaration) });

    // Texts that are not well-formed XML, or that declare a document type, are unparsable.
    cases.push_back ({ "document type with entities",
                       blobFromText ("<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY a \"&a;&a;\">]>"
                                     "<PARAMETERS x=\"&a;\"/>") });
    // Even a document type with no entity declarations makes the text unparsable.
    cases.push_back ({ "document type without entities", blobFromText ("<!DOCTYPE PARAMETERS><PARAMETERS/>") });
    cases.push_back ({ "unknown entity", blobFromText ("<PARAMETERS editorWidth=\"&foo;\"/>") });
    cases.push_back ({ "run of ampersands",
                       blobFromText ("<PARAMETERS>" + juce::String::repeatedString ("&", 100000) + "</PARAMETERS>") });
    // 100000 unclosed levels, far beyond StateXmlLimits::maximumDepth.
    cases.push_back ({ "deep nesting", blobFromText ("<PARAMETERS>" + juce::String::repeatedString ("<a>", 100000)) });
    cases.push_back ({ "an attribute given twice",
                       blobFromText ("<PARAMETERS><PARAM id=\"bass\" value=\"1\" value=\"2\"/></PARAMETERS>") });
    cases.push_back ({ "a reference to a character XML does not allow",
                       blobFromText ("<PARAMETERS editorWidth=\"&#1;\"/>") });

    // Byte sequences that a juce::String cannot hold, behind a correct header.
    const auto blobFromBytesOfText = [] (const char* text)
    {
        juce::MemoryBlock b;
        const auto length = std::strlen (text);
        b.append ("VC2!", 4);
        // The length field counts the text only, as in a saved blob.
        const auto n = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        b.append (&n, 4);
        b.append (text, length + 1); // with the final zero byte
        return b;
    };
    cases.push_back ({ "invalid UTF-8", blobFromBytesOfText ("<PARAMETERS editorWidth=\"1000\xff\"/>") });
    cases.push_back ({ "truncated UTF-8 sequence", blobFromBytesOfText ("<PARAMETERS a=\"\xf0") });
    cases.push_back ({ "overlong UTF-8", blobFromBytesOfText ("<PARAMETERS a=\"\xc0\xaf\"/>") });
    cases.push_back ({ "UTF-8 of a surrogate", blobFromBytesOfText ("<PARAMETERS a=\"\xed\xa0\x80\"/>") });

    for (const auto& c : cases)
    {
        KorvalentAudioProcessor processor;
        makeDistinctive (processor);
        // A tick before the restore, so the auto-save scheduler state is part of what the rejected
        // restore must leave as it was.
        processor.processMemoryAutoSaveTimer();
        HostNotificationCounter notifications (processor);

        const auto before = Fingerprint::of (processor);
        restore (processor, c.block);
        // Every recorded value, the tree's XML included, is exactly as before the rejected
        // restore.
        EXPECT_TRUE (Fingerprint::of (processor) == before) << c.name;
        // A rejected restore sends the host no notification of any kind.
        EXPECT_EQ (notifications.nonParameterStateChanges + notifications.otherChanges, 0) << c.name;

        // The state mutex was released: a save still works.
        EXPECT_GT (save (processor).getSize(), 9u) << c.name;
    }

    KorvalentAudioProcessor processor;
    const auto before = Fingerprint::of (processor);
    // A null pointer with a nonzero size must be refused before anything is read.
    processor.setStateInformation (nullptr, 100);
    EXPECT_TRUE (Fingerprint::of (processor) == before) << "null data";
}

TEST (SavedState, LengthFieldLargerThanTheDataUsesTheBytesPresent)
{
    KorvalentAudioProcessor source;
    makeDistinctive (source);
    auto block = save (source);
    // Four times the real text length; the restore reads up to the end of the data instead.
    setLengthField (block, (juce::uint32) block.getSize() * 4);

    KorvalentAudioProcessor target;
    restore (target, block);
    EXPECT_EQ (parameterValue (target, "bass"), parameterValue (source, "bass"));
    // The restore was complete: even the memory child at the end of the text was read.
    EXPECT_EQ (target.activeMemorySlot.load(), 2);
}

//==============================================================================
// The restore cases.

namespace
{
// One restore scenario: its name, the state text to restore and the checks to run afterwards.
struct RestoreCase
{
    const char* name;
    juce::String text;
    std::function<void (KorvalentAudioProcessor&)> check;
};

// Four slot children with only their index, so every slot restores to the defaults.
const juce::String defaultSlots = slotXml (0) + slotXml (1) + slotXml (2) + slotXml (3);
} // namespace

TEST (SavedState, RestoreTable)
{
    // Each case restores into a fresh processor; the loop below first checks that the restore was
    // accepted, then runs the case's checks.
    const std::vector<RestoreCase> cases {
        { "activeSlot 9 restores as 3", stateText ("", "", memoryXml ("activeSlot=\"9\"", defaultSlots)),
          [] (auto& p) { EXPECT_EQ (p.activeMemorySlot.load(), 3); } },
        { "activeSlot -2 restores as 0", stateText ("", "", memoryXml ("activeSlot=\"-2\"", defaultSlots)),
          [] (auto& p) { EXPECT_EQ (p.activeMemorySlot.load(), 0); } },
        { "missing activeSlot restores as 0", stateText ("", "", memoryXml ("", defaultSlots)),
          [] (auto& p) { EXPECT_EQ (p.activeMemorySlot.load(), 0); } },
        { "activeSlot beyond the int range saturates to 3",
          stateText ("", "", memoryXml ("activeSlot=\"99999999999\"", defaultSlots)),
          [] (auto& p) { EXPECT_EQ (p.activeMemorySlot.load(), 3); } },
        { "activeSlot that is not a number restores as 0",
          stateText ("", "", memoryXml ("activeSlot=\"two\"", defaultSlots)),
          [] (auto& p) { EXPECT_EQ (p.activeMemorySlot.load(), 0); } },
        { "two slot children with index 1: the first one is used",
          stateText ("", "", memoryXml ("activeSlot=\"0\"", slotXml (1, "bass=\"2\"") + slotXml (1, "bass=\"5\""))),
          [] (auto& p) { EXPECT_EQ (slotsOf (p)[1].bass, 2.0f); } },
        { "index 4, a missing index and an index beyond the int range are ignored",
          stateText ("", "",
                     memoryXml ("activeSlot=\"0\"", slotXml (4, "bass=\"2\"") + "<slot bass=\"3\"/>"
                                                        + "<slot index=\"4294967297\" bass=\"4\"/>"
                                                        + "<slot index=\"-1\" bass=\"5\"/>")),
          [] (auto& p)
          {
              // Slots at index 4, with no index, at index 4294967297 (which would be 1 if cut to
              // 32 bits) and at index -1 are all dropped, so every slot stays at its defaults.
              for (const auto& s : slotsOf (p))
                  EXPECT_TRUE (sameSnapshot (s, MemorySnapshot {})) << s;
          } },
        { "children of other types inside the memory child are ignored",
          stateText ("", "",
                     memoryXml ("activeSlot=\"0\"", "<other index=\"0\" bass=\"2\"/>" + slotXml (2, "bass=\"1\""))),
          [] (auto& p)
          {
              // The "other" child names index 0 but is no slot, so slot 0 keeps bass 0.
              EXPECT_EQ (slotsOf (p)[0].bass, 0.0f);
              EXPECT_EQ (slotsOf (p)[2].bass, 1.0f);
          } },
        { "bass 12.5 restores as 8, a missing eqBlend as 1, a low-mid centre of 100 Hz as 181",
          stateText ("", "", memoryXml ("activeSlot=\"1\"", slotXml (1, "bass=\"12.5\" lowMidSmartCentreHz=\"100\""))),
          [] (auto& p)
          {
              const auto s = slotsOf (p)[1];
              // Slot gains are clamped to -8..8, so 12.5 becomes 8.
              EXPECT_EQ (s.bass, 8.0f);
              EXPECT_EQ (s.eqBlend, 1.0f);
              EXPECT_EQ (s.lowMidSmartCentreHz, 181.0f);
          } },
        { "every slot value clamped or defaulted",
          stateText ("", "",
                     memoryXml ("activeSlot=\"3\"",
                                slotXml (3, "bass=\"-1e300\" lowMid=\"1e300\" mid=\"nan\" high=\"-inf\" colour=\"7\" "
                                            "eqBlend=\"-1\" lowMidSmartCentreHz=\"inf\" midSmartCentreHz=\"5\" "
                                            "lowMidSmart=\"true\" midSmart=\"yes\" hpf=\"2\" lpf=\"no\" "
                                            "lowFocus=\"0.9\" autoMatch=\"\""))),
          [] (auto& p)
          {
              const auto s = slotsOf (p)[3];
              // Gains clamp to the range ends: -1e300 to -8, 1e300 and +inf... to 8 and -inf to
              // -8.
              EXPECT_EQ (s.bass, -8.0f);
              EXPECT_EQ (s.lowMid, 8.0f);
              EXPECT_EQ (s.mid, 0.0f) << "not a number: the fallback";
              EXPECT_EQ (s.high, -8.0f);
              // colour and eqBlend clamp to 0..1, so 7 becomes 1 and -1 becomes 0.
              EXPECT_EQ (s.colour, 1.0f);
              EXPECT_EQ (s.eqBlend, 0.0f);
              // An infinite centre clamps to the 724 Hz low-mid ceiling and 5 Hz rises to the 1020
              // Hz mid floor.
              EXPECT_EQ (s.lowMidSmartCentreHz, 724.0f);
              EXPECT_EQ (s.midSmartCentreHz, 1020.0f);
              EXPECT_TRUE (s.lowMidSmart);
              EXPECT_TRUE (s.midSmart);
              EXPECT_TRUE (s.hpf);
              EXPECT_FALSE (s.lpf);
              EXPECT_FALSE (s.lowFocus) << "\"0.9\" reads as the integer 0";
              EXPECT_FALSE (s.autoMatch);
          } },
        { "no memory child: slot A from the restored parameters with default centres",
          stateText ("", paramXml ("bass", "2.5") + paramXml ("lowMidSmart", "1") + paramXml ("eqBlend", "0.5"), ""),
          [] (auto& p)
          {
              // Without a memory child, slot 0 is built from the restored parameters and the other
              // three are left at their defaults.
              const auto slots = slotsOf (p);
              MemorySnapshot expected;
              expected.bass = 2.5f;
              expected.eqBlend = 0.5f;
              expected.lowMidSmart = true;
              EXPECT_TRUE (sameSnapshot (slots[0], expected)) << slots[0];
              for (size_t i = 1; i < 4; ++i)
                  EXPECT_TRUE (sameSnapshot (slots[i], MemorySnapshot {})) << i;
              EXPECT_EQ (p.activeMemorySlot.load(), 0);
              // The live low-mid centre returns to the 362 Hz default.
              EXPECT_EQ (p.currentLowMidCentreHz.load(), 362.0f);
              // Slot 0 matches the live parameters, so there is nothing to auto-save.
              EXPECT_FALSE (p.memoryAutoSavePending.load());
          } },
        { "parameter values out of range are clamped, not-a-number becomes the default",
          stateText ("",
                     paramXml ("bass", "12") + paramXml ("mid", "-1e300") + paramXml ("eqBlend", "nan")
                         + paramXml ("colour", "inf") + paramXml ("hpf", "7"),
                     memoryXml ("activeSlot=\"0\"", defaultSlots)),
          [] (auto& p)
          {
              // 12 clamps to 8 and -1e300 to -8.
              EXPECT_EQ (parameterValue (p, "bass"), 8.0f);
              EXPECT_EQ (parameterValue (p, "mid"), -8.0f);
              // A NaN eqBlend takes its default of 1, while an infinite colour clamps to its range
              // end.
              EXPECT_EQ (parameterValue (p, "eqBlend"), 1.0f);
              EXPECT_EQ (parameterValue (p, "colour"), 1.0f);
              EXPECT_EQ (parameterValue (p, "hpf"), 1.0f);
          } },
        { "parameters that differ from the active slot schedule its auto-save",
          stateText ("", paramXml ("bass", "2"), memoryXml ("activeSlot=\"1\"", defaultSlots)),
          [] (auto& p)
          {
              // The live bass of 2 differs from slot 1's 0, so an auto-save is scheduled with a
              // countdown of 40.
              EXPECT_TRUE (p.memoryAutoSavePending.load());
              EXPECT_EQ (p.memoryAutoSaveCountdown, 40);
              EXPECT_EQ (slotsOf (p)[1].bass, 0.0f) << "the active slot holds exactly what was stored";
          } },
        { "other root attributes and children are kept and saved again",
          stateText ("custom=\"x\"", paramXml ("bass", "1") + "<extra a=\"1\"/>",
                     memoryXml ("activeSlot=\"0\"", defaultSlots)),
          [] (auto& p)
          {
              // The save keeps the foreign root attribute ahead of the two editor attributes it
              // adds, and writes the foreign child back.
              const auto text = blobText (save (p));
              EXPECT_TRUE (text.contains ("<PARAMETERS custom=\"x\" editorWidth=\"1125\" editorHeight=\"700\">"))
                  << text;
              EXPECT_TRUE (text.contains ("<extra a=\"1\"/>")) << text;
              // Exactly one memory child is written, as the last child of the root.
              EXPECT_EQ (text.indexOf ("<ondrelDSPMemory"), text.lastIndexOf ("<ondrelDSPMemory")) << text;
              EXPECT_TRUE (text.endsWith ("</ondrelDSPMemory></PARAMETERS>")) << text;
          } },
        { "several memory children: the first is read, all are removed",
          stateText ("", "",
                     memoryXml ("activeSlot=\"1\"", defaultSlots) + memoryXml ("activeSlot=\"2\"", defaultSlots)),
          [] (auto& p)
          {
              // The first memory child supplies the active slot; the second is ignored.
              EXPECT_EQ (p.activeMemorySlot.load(), 1);
              // Every memory child is removed from the tree, so the next save writes a single
              // fresh one.
              EXPECT_FALSE (p.apvts.state.getChildWithName ("ondrelDSPMemory").isValid());
          } },
        { "text elements and comments are ignored",
          stateText ("", "hello<!-- note -->" + paramXml ("bass", "3") + "<![CDATA[x]]>",
                     memoryXml ("activeSlot=\"0\"", defaultSlots)),
          [] (auto& p) { EXPECT_EQ (parameterValue (p, "bass"), 3.0f); } },
        { "comments with & and <!, CDATA and processing instructions are valid and ignored",
          juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><?host note?><!-- a & b <!x <?y -->"
                        "<PARAMETERS><?a?>text")
              + paramXml ("bass", "3") + "<![CDATA[ & < <!-- ]]><!-- <? & -->"
              + memoryXml ("activeSlot=\"1\"", defaultSlots) + "</PARAMETERS><?tail?><!-- end -->",
          [] (auto& p)
          {
              EXPECT_EQ (parameterValue (p, "bass"), 3.0f);
              EXPECT_EQ (p.activeMemorySlot.load(), 1);
          } },
        { "a processing instruction in content followed by text", "<PARAMETERS><?a?>x</PARAMETERS>",
          [] (auto& p) { EXPECT_EQ (p.activeMemorySlot.load(), 0); } },
        { "integers take a leading sign and white space, and saturate",
          stateText ("editorWidth=\"+1000\" editorHeight=\" +600\"", "",
                     memoryXml ("activeSlot=\"+2\"",
                                slotXml (0, "bass=\"1\"") + "<slot index=\"+3\" bass=\"2\"/>"
                                    + "<slot index=\"99999999999\" bass=\"3\"/><slot index=\"-1\" bass=\"4\"/>")),
          [] (auto& p)
          {
              // 1000 x 600 passes through the editor-size rule and becomes 982 x 611, as in
              // StoredEditorSizes.
              EXPECT_EQ (p.editorWidth.load(), 982);
              EXPECT_EQ (p.editorHeight.load(), 611);
              // "+2" is read as 2.
              EXPECT_EQ (p.activeMemorySlot.load(), 2);
              const auto slots = slotsOf (p);
              // An index of "+3" is read as 3.
              EXPECT_EQ (slots[0].bass, 1.0f) << "\"+3\" is slot 3 and leaves slot 0 alone";
              EXPECT_EQ (slots[3].bass, 2.0f);
              // The indices 99999999999 and -1 match no slot, so slots 1 and 2 keep bass 0.
              EXPECT_EQ (slots[1].bass, 0.0f);
              EXPECT_EQ (slots[2].bass, 0.0f);
          } },
        { "switches read through the integer rule",
          stateText ("", "",
                     memoryXml ("activeSlot=\"-99999999999\"",
                                slotXml (0, "lpf=\"+1\" hpf=\" \t+7\" lowFocus=\"+0\" autoMatch=\"4294967296\" "
                                            "midSmart=\"-4294967296\" lowMidSmart=\"+-1\""))),
          [] (auto& p)
          {
              // A value below the int range saturates low and is clamped to slot 0.
              EXPECT_EQ (p.activeMemorySlot.load(), 0);
              const auto s = slotsOf (p)[0];
              EXPECT_TRUE (s.lpf);
              EXPECT_TRUE (s.hpf);
              EXPECT_FALSE (s.lowFocus);
              // 4294967296 would wrap to 0 if cut to 32 bits; saturation keeps it nonzero, so the
              // switch is on.
              EXPECT_TRUE (s.autoMatch) << "saturates instead of wrapping to 0";
              EXPECT_TRUE (s.midSmart);
              // "+-1" has no number in it, so the fallback leaves the switch off.
              EXPECT_FALSE (s.lowMidSmart);
          } },
        { "a slot value with no number in it takes the fallback",
          stateText ("", "",
                     memoryXml ("activeSlot=\"2\"",
                                slotXml (2, "eqBlend=\"abc\" colour=\" \" lowMidSmartCentreHz=\"-\" bass=\" .\""))),
          [] (auto& p)
          {
              // No digit anywhere: each value takes its fallback, eqBlend 1, colour 0, low-mid
              // centre 362 Hz and bass 0.
              const auto s = slotsOf (p)[2];
              EXPECT_EQ (s.eqBlend, 1.0f);
              EXPECT_EQ (s.colour, 0.0f);
              EXPECT_EQ (s.lowMidSmartCentreHz, 362.0f);
              EXPECT_EQ (s.bass, 0.0f);
          } },
    };

    for (const auto& c : cases)
    {
        KorvalentAudioProcessor processor;
        HostNotificationCounter notifications (processor);
        const int sequence = processor.parameterWriteSequence.load();
        restore (processor, blobFromText (c.text));
        // A restore that was refused leaves the write sequence alone, so +2 proves the case was
        // accepted before its checks run.
        EXPECT_EQ (processor.parameterWriteSequence.load(), sequence + 2) << c.name << " was not restored";
        // A restore never calls updateHostDisplay with only the non-parameter-state flag.
        EXPECT_EQ (notifications.nonParameterStateChanges, 0) << c.name;
        SCOPED_TRACE (c.name);
        c.check (processor);
    }
}

TEST (SavedState, NoRestoredValueReachesAParameterNonFinite)
{
    // The framework binds a parameter to a child naming it whatever the child's type, so the
    // screening covers every such child: not a number gives the default, the rest is clamped.
    KorvalentAudioProcessor source;
    makeDistinctive (source);
    const auto own = blobText (save (source));
    // Cuts the whole bass PARAM element out of a real save, so it can be replaced by a lower-case
    // "param" child that the framework still binds.
    const auto bassChild = own.fromFirstOccurrenceOf ("<PARAM id=\"bass\"", true, false).upToFirstOccurrenceOf ("/>", true, false);
    ASSERT_TRUE (bassChild.isNotEmpty()) << own;

    const juce::String texts[] {
        own.replace (bassChild, "<param id=\"bass\" value=\"nan\"/>"),
        stateText ("",
                   "<param id=\"bass\" value=\"nan\"/><param id=\"lowMid\" value=\"inf\"/>"
                   "<param id=\"mid\" value=\"-inf\"/><param id=\"high\" value=\"1e300\"/>"
                   "<param id=\"colour\" value=\"-1e300\"/><param id=\"eqBlend\" value=\"nan\"/>"
                   "<param id=\"hpf\" value=\"inf\"/><param id=\"lpf\" value=\"-inf\"/>"
                   "<param id=\"masteringMode\" value=\"1e300\"/><param id=\"bypass\" value=\"nan\"/>",
                   ""),
    };

    for (const auto& text : texts)
    {
        KorvalentAudioProcessor processor;
        makeDistinctive (processor);
        restore (processor, blobFromText (text));
        // 2 means the restore was accepted rather than refused.
        ASSERT_EQ (processor.parameterWriteSequence.load(), 2) << text;

        for (auto* id : allParameterIDs)
        {
            const auto& range = processor.apvts.getParameter (id)->getNormalisableRange();
            const float value = parameterValue (processor, id);
            // Each value is finite and within the parameter's own range, whichever child supplied
            // it.
            EXPECT_TRUE (std::isfinite (value) && value >= range.start && value <= range.end) << id << " = " << value;
        }

        // Not a number: the default.
        EXPECT_EQ (parameterValue (processor, "bass"), 0.0f);
    }

    KorvalentAudioProcessor processor;
    restore (processor, blobFromText (texts[1]));
    EXPECT_EQ (parameterValue (processor, "lowMid"), 8.0f);
    EXPECT_EQ (parameterValue (processor, "mid"), -8.0f);
    EXPECT_EQ (parameterValue (processor, "high"), 8.0f);
    // colour clamps -1e300 to 0, the low end of its range.
    EXPECT_EQ (parameterValue (processor, "colour"), 0.0f);
    EXPECT_EQ (parameterValue (processor, "eqBlend"), 1.0f);
    // Infinite values clamp to the switch's ends: +inf gives on, -inf gives off.
    EXPECT_EQ (parameterValue (processor, "hpf"), 1.0f);
    EXPECT_EQ (parameterValue (processor, "lpf"), 0.0f);
    EXPECT_EQ (parameterValue (processor, "masteringMode"), 1.0f);
    // bypass, given NaN, falls back to its default 0.
    EXPECT_EQ (parameterValue (processor, "bypass"), 0.0f);
}

TEST (SavedState, AParameterNamedTwiceSavesWhatItHoldsAndReloadsAsSaved)
{
    struct DuplicateCase
    {
        // The children placed under the root, giving bass more than once.
        juce::String children;
        // The bass value the restore must end up with.
        float bass;
    };

    // An attribute given twice is not well-formed XML and is refused (RejectedBlobsChangeNothing).
    const DuplicateCase cases[] {
        { paramXml ("bass", "2") + paramXml ("bass", "-3"), -3.0f },
        { paramXml ("bass", "2") + "<param id=\"bass\" value=\"nan\"/>", 0.0f },
        { "<other id=\"bass\" value=\"5\"/>" + paramXml ("bass", "1.3"), 1.5f }, // snapped to the 0.5 dB step
        { paramXml ("bass", "4") + "<x id=\"bass\"/>", 0.0f }, // bound without a value: the default
        { paramXml ("bass", "-7") + "<x a=\"1\"/>" + paramXml ("bass", "12"), 8.0f },
    };

    for (const auto& c : cases)
    {
        // Saved straight after the restore, and after the user moves the parameter (the
        // framework then writes the new value into the one child the parameter is bound to).
        for (const bool moved : { false, true })
        {
            SCOPED_TRACE (c.children + (moved ? " (moved)" : ""));
            KorvalentAudioProcessor first;
            restore (first, blobFromText (stateText ("", c.children,
                                                     memoryXml ("activeSlot=\"1\"", slotXml (1, "bass=\"6\"")))));
            ASSERT_EQ (first.parameterWriteSequence.load(), 2);
            // The last child naming bass decides: -3, the default 0 for NaN, 1.3 snapped to 1.5,
            // the default 0 for a child without a value, and 12 clamped to 8.
            EXPECT_EQ (parameterValue (first, "bass"), c.bass);

            if (moved)
                setParameter (first, "bass", -2.5f);

            // The active slot saved next holds the live value.
            const auto saved = save (first);
            const auto xml = parseBlob (saved);
            ASSERT_NE (xml, nullptr);
            // The save commits the live bass into active slot 1 over the stored 6, so the blob's
            // slot and the parameter agree.
            EXPECT_EQ ((float) xml->getChildByName ("ondrelDSPMemory")->getChildElement (1)->getDoubleAttribute ("bass"),
                       parameterValue (first, "bass"));

            KorvalentAudioProcessor second;
            restore (second, saved);
            ASSERT_EQ (second.parameterWriteSequence.load(), 2);
            // The second instance, restored from that save, reports the same parameter values,
            // slots and bytes.
            for (auto* id : allParameterIDs)
                EXPECT_EQ (parameterValue (second, id), parameterValue (first, id)) << id;
            const auto a = slotsOf (first), b = slotsOf (second);
            for (size_t i = 0; i < 4; ++i)
                EXPECT_TRUE (sameSnapshot (a[i], b[i])) << i << ": " << a[i] << " vs " << b[i];
            // After restoring its own save, the active slot matches the live parameters, so
            // nothing is pending.
            EXPECT_FALSE (second.isActiveMemorySlotModified());
            EXPECT_TRUE (save (second) == saved) << blobText (saved) << "\n" << blobText (save (second));
        }
    }
}

TEST (SavedState, ContentWithinTheLimitsIsKeptAndReloadsAsSaved)
{
    using namespace StateXmlLimits;

    // Builds count attributes whose values each hold an entity reference, so that parsing work is
    // part of what is measured.
    const auto attributes = [] (int count, const char* prefix)
    {
        juce::String text;
        for (int i = 0; i < count; ++i)
            text << " " << prefix << i << "=\"&amp;" << i << "\"";
        return text;
    };

    // Unknown names: each child brings two (its type and its attribute's name).
    const auto namedChildren = [] (int names)
    {
        juce::MemoryOutputStream text;
        for (int i = 0; i < names / 2; ++i)
            text << "<u" << i << " v" << i << "=\"1\"><w/>t</u" << i << ">";
        return text.toString();
    };

    // The root and one child at the attribute limit (the save adds its own attributes to the
    // root), many non-empty unknown children and the most unknown names: kept, saved, and the
    // save reloads as saved.
    const auto withinLimits =
        stateText (attributes (maximumForeignAttributesPerElement, "r").substring (1),
                   paramXml ("bass", "2") + "<c" + attributes (maximumForeignAttributesPerElement, "a") + "/>"
                       + namedChildren (maximumForeignNames - 2 - maximumForeignAttributesPerElement * 2)
                       + juce::String::repeatedString ("<u0 v0=\"2\"><w/>t</u0>", 3000),
                   "");

    KorvalentAudioProcessor first;
    restore (first, blobFromText (withinLimits));
    ASSERT_EQ (first.parameterWriteSequence.load(), 2) << "within the limits";
    EXPECT_EQ (parameterValue (first, "bass"), 2.0f);
    const auto saved = save (first);

    KorvalentAudioProcessor second;
    restore (second, saved);
    ASSERT_EQ (second.parameterWriteSequence.load(), 2) << "the plug-in's own save";
    EXPECT_TRUE (save (second) == saved);
    // The root keeps its M foreign attributes plus the two editor attributes the save adds.
    EXPECT_EQ (second.apvts.state.getNumProperties(), maximumForeignAttributesPerElement + 2);
    EXPECT_EQ (second.apvts.state.getChildWithName ("c").getNumProperties(), maximumForeignAttributesPerElement);

    // One more of anything is refused.
    const juce::String beyond[] {
        // One attribute too many on the root, then on a child, then one name too many (the named
        // children, w, x1 and x2 come to the limit plus one).
        stateText (attributes (maximumForeignAttributesPerElement + 1, "r").substring (1), "", ""),
        stateText ("", "<c" + attributes (maximumForeignAttributesPerElement + 1, "a") + "/>", ""),
        stateText ("", namedChildren (maximumForeignNames - 2) + "<x1/><x2/>", ""), // and the shared <w/>
    };

    for (const auto& text : beyond)
    {
        KorvalentAudioProcessor processor;
        restore (processor, blobFromText (text));
        // A refused restore leaves a fresh processor's write sequence at 0.
        EXPECT_EQ (processor.parameterWriteSequence.load(), 0) << text.substring (0, 200);
    }
}

TEST (SavedState, StoredEditorSizes)
{
    struct SizeCase
    {
        juce::String attributes;
        int width, height;
    };

    // The accepted sizes keep close to the 1125:700 proportion within 900 x 560 to 1350 x 840.
    // Sizes below the minimum, non-numeric or missing values keep the current 1250 x 778, and a
    // missing width falls back to the current one.
    const SizeCase cases[] {
        { "editorWidth=\"1000\" editorHeight=\"600\"", 982, 611 },
        { "editorWidth=\"1350\" editorHeight=\"700\"", 1238, 770 },
        { "editorWidth=\"2000\" editorHeight=\"2000\"", 1350, 840 },
        { "editorWidth=\"900\" editorHeight=\"560\"", 900, 560 },
        { "editorWidth=\"1125\" editorHeight=\"700\"", 1125, 700 },
        { "editorWidth=\"899\" editorHeight=\"900\"", 1250, 778 }, // below 900 wide: unchanged
        { "editorWidth=\"1000\" editorHeight=\"559\"", 1250, 778 }, // below 560 high: unchanged
        { "editorWidth=\"-5000\" editorHeight=\"-5000\"", 1250, 778 },
        { "", 1250, 778 }, // missing: the current size
        { "editorWidth=\"wide\" editorHeight=\"700\"", 1250, 778 },
        { "editorHeight=\"840\"", 1300, 809 }, // width falls back to the current 1250
    };

    for (const auto& c : cases)
    {
        KorvalentAudioProcessor processor;
        // A non-default starting size, so "unchanged" can be told apart from "reset to default".
        processor.storeEditorSize (1250, 778, false);
        ASSERT_EQ (processor.editorWidth.load(), 1250);
        restore (processor, blobFromText (stateText (c.attributes, "", "")));
        EXPECT_EQ (processor.editorWidth.load(), c.width) << c.attributes;
        EXPECT_EQ (processor.editorHeight.load(), c.height) << c.attributes;
    }
}

TEST (SavedState, EditorSizeRuleNotifiesOnlyOnChange)
{
    KorvalentAudioProcessor processor;
    HostNotificationCounter notifications (processor);

    // Storing the size already held changes nothing and notifies no one.
    processor.storeEditorSize (1125, 700, true);
    EXPECT_EQ (notifications.nonParameterStateChanges, 0) << "unchanged";

    // Snapped to 982 x 611; the change is reported once.
    processor.storeEditorSize (1000, 600, true);
    EXPECT_EQ (processor.editorWidth.load(), 982);
    EXPECT_EQ (processor.editorHeight.load(), 611);
    EXPECT_EQ (notifications.nonParameterStateChanges, 1);

    // The same request gives the same stored size, so nothing is reported.
    processor.storeEditorSize (1000, 600, true);
    EXPECT_EQ (notifications.nonParameterStateChanges, 1);

    // A width below 900 is ignored, leaving the stored size and the count as they were.
    processor.storeEditorSize (850, 700, true);
    EXPECT_EQ (processor.editorWidth.load(), 982);
    EXPECT_EQ (notifications.nonParameterStateChanges, 1);

    // The size changes, but false suppresses the notification.
    processor.storeEditorSize (1350, 840, false);
    EXPECT_EQ (processor.editorWidth.load(), 1350);
    EXPECT_EQ (notifications.nonParameterStateChanges, 1);

    // INT_MAX is clamped to the 1350 x 840 maximum already stored, so nothing changes and nothing
    // is reported.
    processor.storeEditorSize (INT_MAX, INT_MAX, true);
    EXPECT_EQ (processor.editorWidth.load(), 1350);
    EXPECT_EQ (processor.editorHeight.load(), 840);
    EXPECT_EQ (notifications.nonParameterStateChanges, 1);
    EXPECT_EQ (notifications.otherChanges, 0);
}

TEST (SavedState, NestingWithinTheDepthLimitRestoresOnASmallStack)
{
    // Nesting within the depth limit is parsed and kept, and saved again, on a thread with a
    // small stack (the framework's tree operations recurse once per level).
    struct Restorer : juce::Thread
    {
        // The processor restored on the worker thread.
        KorvalentAudioProcessor& p;
        // The blob to restore, held by reference; it must outlive the thread.
        const juce::MemoryBlock& b;
        const bool saveAfter;
        // Filled only when saveAfter is set, after the restore finishes.
        juce::MemoryBlock saved;
        // A 256 KB stack, small enough that recursion without a depth limit could overflow it.
        Restorer (KorvalentAudioProcessor& proc, const juce::MemoryBlock& block, bool saveAfterRestore)
            : juce::Thread ("restorer", 256 * 1024), p (proc), b (block), saveAfter (saveAfterRestore)
        {
        }
        void run() override
        {
            restore (p, b);
            if (saveAfter)
                saved = save (p);
        }
    };

    // levels opening tags followed by as many closing ones.
    const auto nested = [] (int levels)
    { return juce::String::repeatedString ("<n>", levels) + juce::String::repeatedString ("</n>", levels); };

    // The root is at depth 1.
    for (const int levels : { 100, StateXmlLimits::maximumDepth - 1 })
    {
        const auto block = blobFromText (stateText ("", paramXml ("bass", "1") + nested (levels), ""));
        KorvalentAudioProcessor processor;
        Restorer restorer (processor, block, true);
        restorer.startThread();
        // Waits at most 10 s, so a hung restore fails the test instead of blocking it.
        ASSERT_TRUE (restorer.waitForThreadToExit (10000));
        EXPECT_EQ (parameterValue (processor, "bass"), 1.0f) << levels;
        // The innermost element is empty, so the save writes it as a self-closing tag.
        const auto savedNesting = juce::String::repeatedString ("<n>", levels - 1) + "<n/>"
                                  + juce::String::repeatedString ("</n>", levels - 1);
        EXPECT_TRUE (blobText (restorer.saved).contains (savedNesting)) << levels;
    }

    // One level more, and a deep unclosed text, are refused and change nothing.
    for (const auto& text : { stateText ("", nested (StateXmlLimits::maximumDepth), ""),
                              "<PARAMETERS>" + juce::String::repeatedString ("<n>", 254) })
    {
        KorvalentAudioProcessor other;
        const auto before = Fingerprint::of (other);
        const auto block = blobFromText (text);
        Restorer deep (other, block, false);
        deep.startThread();
        ASSERT_TRUE (deep.waitForThreadToExit (10000));
        // The refused restore on the small stack leaves every recorded value unchanged.
        EXPECT_TRUE (Fingerprint::of (other) == before);
    }
}
