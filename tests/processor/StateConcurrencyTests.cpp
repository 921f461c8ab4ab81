// State saves and restores on host threads while the processor timer ticks, the audio
// thread runs blocks and an editor polls: no deadlock, and every restore is applied whole.
// Short enough to run under ThreadSanitizer (KORVALENT_SANITIZE_THREAD=ON).

#include "StateTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <iterator>
#include <limits>
#include <thread>

using namespace statetest;

namespace
{
using Clock = std::chrono::steady_clock;

// One complete saved state and what a restore of it must produce.
struct Candidate
{
    // The saved state itself; the remaining fields are what restoring it must reproduce.
    juce::MemoryBlock blob;
    // Held in allParameterIDs order, so entry i belongs to allParameterIDs[i].
    std::vector<float> parameters;
    std::array<MemorySnapshot, 4> slots;
    int activeSlot = 0;
    int editorWidth = 0, editorHeight = 0;
};

// Builds candidate k in a throwaway processor so that candidates 0, 1 and 2 differ in every
// checked field. Example, k = 1: slot 2 is stored with lowMid -2, colour 0.1, lowMidSmart on and
// centres 300 and 1600 Hz. Then bass 2 and hpf off are stored into slot 1, and the editor size
// becomes 1050 x 660.
Candidate makeCandidate (int k)
{
    KorvalentAudioProcessor p;
    const float gain = (float) (k + 1); // bass identifies the candidate

    setParameter (p, "lowMid", -gain);
    setParameter (p, "colour", 0.1f * (float) k);
    setParameter (p, "lowMidSmart", (k & 1) ? 1.0f : 0.0f);
    setParameter (p, "midSmart", (k & 2) ? 0.0f : 1.0f);
    p.currentLowMidCentreHz = 200.0f + 100.0f * (float) k;
    p.currentMidCentreHz = 1100.0f + 500.0f * (float) k;
    p.storeCurrentToMemorySlot ((k + 1) % 4);

    setParameter (p, "bass", gain);
    setParameter (p, "hpf", (k & 1) ? 0.0f : 1.0f);
    p.storeCurrentToMemorySlot (k % 4); // the active slot matches the live settings
    p.storeEditorSize (900 + 150 * k, 560 + 100 * k, false);

    Candidate c;
    // The save runs after both stores, so the blob holds both slots as well as the live values.
    c.blob = save (p);
    for (auto* id : allParameterIDs)
        c.parameters.push_back (parameterValue (p, id));
    c.slots = slotsOf (p);
    c.activeSlot = p.activeMemorySlot.load();
    c.editorWidth = p.editorWidth.load();
    c.editorHeight = p.editorHeight.load();
    return c;
}

// All fields of a slot except the two centres, which the audio thread may refresh in the
// active slot between a restore and the next save.
bool sameExceptCentres (const MemorySnapshot& a, const MemorySnapshot& b)
{
    // Copying b's two centres into a copy of a makes sameSnapshot ignore exactly those two fields.
    auto x = a;
    x.lowMidSmartCentreHz = b.lowMidSmartCentreHz;
    x.midSmartCentreHz = b.midSmartCentreHz;
    return sameSnapshot (x, b);
}

// Which candidate a saved blob comes from, or -1 if it matches none of them whole. The
// blob is decoded directly (no processor is made off the message thread).
int wholeCandidateOf (const juce::MemoryBlock& blob, const std::vector<Candidate>& candidates)
{
    // Anything that is not valid binary-wrapped XML gives null, which counts as no match.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());

    if (xml == nullptr)
        return -1;

    const auto* memory = xml->getChildByName ("ondrelDSPMemory");

    // Anything other than exactly four slot children cannot be a whole candidate.
    if (memory == nullptr || memory->getNumChildElements() != 4)
        return -1;

    std::array<MemorySnapshot, 4> slots;
    // Slots are read by child position, not by any index attribute. A missing attribute reads as 0
    // or false, which then fails the comparison unless the candidate holds that value.
    for (int i = 0; i < 4; ++i)
    {
        const auto* e = memory->getChildElement (i);
        auto& s = slots[(size_t) i];
        s.bass = (float) e->getDoubleAttribute ("bass");
        s.lowMid = (float) e->getDoubleAttribute ("lowMid");
        s.mid = (float) e->getDoubleAttribute ("mid");
        s.high = (float) e->getDoubleAttribute ("high");
        s.colour = (float) e->getDoubleAttribute ("colour");
        s.eqBlend = (float) e->getDoubleAttribute ("eqBlend");
        s.lowMidSmartCentreHz = (float) e->getDoubleAttribute ("lowMidSmartCentreHz");
        s.midSmartCentreHz = (float) e->getDoubleAttribute ("midSmartCentreHz");
        s.lowMidSmart = e->getBoolAttribute ("lowMidSmart");
        s.midSmart = e->getBoolAttribute ("midSmart");
        s.hpf = e->getBoolAttribute ("hpf");
        s.lpf = e->getBoolAttribute ("lpf");
        s.lowFocus = e->getBoolAttribute ("lowFocus");
        s.autoMatch = e->getBoolAttribute ("autoMatch");
    }

    // Returns NaN when the id is missing. NaN compares unequal to every value, so a missing
    // parameter fails the match.
    const auto parameter = [&xml] (const char* id)
    {
        for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
            if (e->getStringAttribute ("id") == id)
                return (float) e->getDoubleAttribute ("value");
        return std::numeric_limits<float>::quiet_NaN();
    };

    for (size_t k = 0; k < candidates.size(); ++k)
    {
        const auto& c = candidates[k];
        // A match needs all three scalars, every parameter and every slot. The `&& same` in each
        // loop condition stops at the first mismatch.
        bool same = memory->getIntAttribute ("activeSlot") == c.activeSlot
                    && xml->getIntAttribute ("editorWidth") == c.editorWidth
                    && xml->getIntAttribute ("editorHeight") == c.editorHeight;

        for (size_t i = 0; i < std::size (allParameterIDs) && same; ++i)
            same = parameter (allParameterIDs[i]) == c.parameters[i];

        // The active slot is compared without its centres; every other slot must match exactly.
        for (size_t i = 0; i < 4 && same; ++i)
            same = (int) i == c.activeSlot ? sameExceptCentres (slots[i], c.slots[i])
                                           : sameSnapshot (slots[i], c.slots[i]);

        if (same)
            return (int) k;
    }

    return -1;
}

// The threads run until each has done its share of work, however slow the build (a sanitizer
// build runs several times slower); past this the work counts as not done and the test fails.
constexpr auto workTimeOut = std::chrono::seconds (60);

// Waits for the workers; a deadlock must not hang the test run.
void joinOrAbort (std::vector<std::future<void>>& workers, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;

    for (auto& w : workers)
    {
        // All workers share one deadline rather than each getting the full limit in turn.
        if (w.wait_until (deadline) != std::future_status::ready)
        {
            std::cerr << "StateConcurrency: workers did not finish in time (deadlock?)" << std::endl;
            // The run aborts rather than returning, because a deadlocked std::async future blocks
            // in its destructor, and returning would hang the run anyway.
            std::abort();
        }
    }
}

void runBlocks (KorvalentAudioProcessor& p, std::atomic<bool>& stop, std::atomic<int>& blocks)
{
    // Stereo blocks of 256 samples of noise in roughly ±0.125. The fixed seed makes every run feed
    // the same noise.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (7);

    while (! stop.load())
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.25f * (random.nextFloat() - 0.5f));

        p.processBlock (buffer, midi);
        // Counted after each block so the restoring thread can keep going until enough blocks have
        // run.
        blocks.fetch_add (1);
    }
}
} // namespace

TEST (StateConcurrency, RestoresAreAppliedWholeWhileEverythingElseRuns)
{
    // Three different candidates, so a save taken in the middle of a restore would show up as a
    // mixture of two of them.
    std::vector<Candidate> candidates;
    for (int k = 0; k < 3; ++k)
        candidates.push_back (makeCandidate (k));

    // The three postings a restore of a candidate makes through the mailbox.
    struct Posting
    {
        float lowMid, mid;
        int flags;
    };
    std::vector<Posting> postings;
    for (const auto& c : candidates)
    {
        // Only the active slot's centres and switches are posted. The flags pack lowMidSmart as
        // bit 0 and midSmart as bit 1, so both on gives 3.
        const auto& s = c.slots[(size_t) c.activeSlot];
        postings.push_back (
            { s.lowMidSmartCentreHz, s.midSmartCentreHz, (s.lowMidSmart ? 1 : 0) + (s.midSmart ? 2 : 0) });
    }

    KorvalentAudioProcessor processor;
    restore (processor, candidates[2].blob); // every save from here on is one candidate, whole
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    // The first row counts progress. partialRestores, partialSaves and tornPostings count failed
    // checks and must all end at zero.
    std::atomic<int> restores { 0 }, saves { 0 }, ticks { 0 }, blocks { 0 }, polls { 0 }, postingsRead { 0 };
    std::atomic<int> partialRestores { 0 }, partialSaves { 0 }, tornPostings { 0 };
    constexpr int restoresWanted = 200, savesWanted = 20, blocksWanted = 20;
    const auto start = Clock::now();

    std::vector<std::future<void>> workers;

    // Host thread 1: restores, each checked right after it returns (only restores change
    // the parameters, the non-active slots, the active slot and the editor size here).
    workers.push_back (std::async (
        std::launch::async,
        [&]
        {
            // Keeps restoring past restoresWanted until the saver and the audio thread have also
            // done their share. It stops at workTimeOut, so a starved thread fails the count
            // checks instead of looping forever.
            for (int i = 0; (i < restoresWanted || saves.load() < savesWanted || blocks.load() < blocksWanted)
                            && Clock::now() - start < workTimeOut;
                 ++i)
            {
                std::this_thread::yield(); // let the saver in between restores
                const auto& c = candidates[(size_t) (i % 3)];
                restore (processor, c.blob);
                restores.fetch_add (1);

                // The active slot is skipped in the slot check below because the audio thread may
                // refresh its centres at any time.
                bool whole = processor.activeMemorySlot.load() == c.activeSlot
                             && processor.editorWidth.load() == c.editorWidth
                             && processor.editorHeight.load() == c.editorHeight;
                for (size_t p = 0; p < std::size (allParameterIDs); ++p)
                    whole = whole && parameterValue (processor, allParameterIDs[p]) == c.parameters[p];
                const auto slots = slotsOf (processor);
                for (size_t s = 0; s < 4; ++s)
                    whole = whole && ((int) s == c.activeSlot || sameSnapshot (slots[s], c.slots[s]));

                if (! whole)
                    partialRestores.fetch_add (1);
            }
            // Only this thread sets stop; every other worker loops until it sees it.
            stop = true;
        }));

    // Host thread 2: saves; each blob must be one candidate, whole.
    workers.push_back (std::async (std::launch::async,
                                   [&]
                                   {
                                       while (! stop.load())
                                       {
                                           const auto blob = save (processor);
                                           saves.fetch_add (1);

                                           // A negative result means the blob matches no candidate
                                           // whole, i.e. the save caught a restore halfway.
                                           if (wholeCandidateOf (blob, candidates) < 0)
                                               partialSaves.fetch_add (1);
                                       }
                                   }));

    // The message thread's processor timer.
    workers.push_back (std::async (std::launch::async,
                                   [&]
                                   {
                                       while (! stop.load())
                                       {
                                           // Calls the timer directly from this thread to stand in
                                           // for the message thread's timer ticks.
                                           processor.timerCallback();
                                           ticks.fetch_add (1);
                                           std::this_thread::yield();
                                       }
                                   }));

    // The audio thread.
    workers.push_back (std::async (std::launch::async, [&] { runBlocks (processor, stop, blocks); }));

    // The editor's polling.
    workers.push_back (std::async (std::launch::async,
                                   [&]
                                   {
                                       while (! stop.load())
                                       {
                                           // The results are ignored; only the reads racing with
                                           // the other threads matter.
                                           processor.isActiveMemorySlotModified();
                                           (void) processor.memoryAutoSavePending.load (std::memory_order_relaxed);
                                           (void) processor.activeMemorySlot.load (std::memory_order_relaxed);
                                           polls.fetch_add (1);
                                           std::this_thread::yield();
                                       }
                                   }));

    // A second mailbox reader that follows the audio thread's reader protocol and checks
    // that every posting it accepts is one that a restore wrote, never a mixture.
    workers.push_back (std::async (
        std::launch::async,
        [&]
        {
            // Starts from the current sequence so that a posting made before this reader existed
            // is not counted.
            int seen = processor.pendingCentreSequence.load();
            while (! stop.load())
            {
                std::this_thread::yield();
                const int a = processor.pendingCentreSequence.load (std::memory_order_acquire);
                // An odd sequence means a write is in progress, and an unchanged one means there
                // is nothing new, so both are skipped.
                if ((a & 1) != 0 || a == seen)
                    continue;

                const Posting posting { processor.pendingLowMidCentreHz.load (std::memory_order_relaxed),
                                        processor.pendingMidCentreHz.load (std::memory_order_relaxed),
                                        processor.pendingCentreFlags.load (std::memory_order_relaxed) };
                // The acquire fence and the second read of the sequence confirm that no writer
                // started while the three fields were being read. If the sequence moved, the
                // fields may be mixed and the read is dropped.
                std::atomic_thread_fence (std::memory_order_acquire);
                if (processor.pendingCentreSequence.load (std::memory_order_relaxed) != a)
                    continue;

                seen = a;
                postingsRead.fetch_add (1);

                bool known = false;
                for (const auto& p : postings)
                    known = known || (p.lowMid == posting.lowMid && p.mid == posting.mid && p.flags == posting.flags);
                if (! known)
                    tornPostings.fetch_add (1);
            }
        }));

    // Twice the work limit gives the other workers time to see stop after the restorer has used
    // its own limit.
    joinOrAbort (workers, 2 * workTimeOut);

    std::cout << "[ threads  ] restores " << restores << ", saves " << saves << ", ticks " << ticks << ", blocks "
              << blocks << ", polls " << polls << ", postings read " << postingsRead << std::endl;

    EXPECT_GE (restores.load(), restoresWanted);
    EXPECT_GE (saves.load(), savesWanted);
    EXPECT_GE (blocks.load(), blocksWanted);
    EXPECT_EQ (partialRestores.load(), 0);
    EXPECT_EQ (partialSaves.load(), 0);
    EXPECT_EQ (tornPostings.load(), 0);
    // Even sequences at the end mean no write was left half done.
    EXPECT_EQ (processor.parameterWriteSequence.load() & 1, 0);
    EXPECT_EQ (processor.pendingCentreSequence.load() & 1, 0);
    processor.releaseResources();
}

TEST (StateConcurrency, EveryWriterAtOnceNoDeadlock)
{
    std::vector<Candidate> candidates;
    for (int k = 0; k < 2; ++k)
        candidates.push_back (makeCandidate (k));

    KorvalentAudioProcessor processor;
    // Uses a different rate and block size from the first test; runBlocks still feeds 256-sample
    // blocks.
    processor.prepareToPlay (44100.0, 128);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, restores { 0 }, saves { 0 }, messageCalls { 0 }, automation { 0 };
    const auto start = Clock::now();

    // At least a second of everything at once, and each thread's share of work done.
    constexpr int blocksWanted = 50, restoresWanted = 100, savesWanted = 20, messageCallsWanted = 200,
                  automationWanted = 200;
    // The work is done after at least one second with every count reached. Only the restorer
    // checks this, and it then sets stop for the others.
    const auto workDone = [&]
    {
        return Clock::now() - start >= std::chrono::seconds (1) && blocks.load() >= blocksWanted
               && restores.load() >= restoresWanted && saves.load() >= savesWanted
               && messageCalls.load() >= messageCallsWanted && automation.load() >= automationWanted;
    };

    std::vector<std::future<void>> workers;

    // Host threads: restores of whole, truncated and bit-flipped blobs, and saves.
    workers.push_back (std::async (
        std::launch::async,
        [&]
        {
            juce::Random random (11);
            while (! workDone() && Clock::now() - start < workTimeOut)
            {
                // The blob is copied, so damage never reaches the candidate itself.
                auto blob = candidates[(size_t) random.nextInt (2)].blob;
                // Half the time, one random bit of one random byte is flipped.
                if (random.nextBool())
                    static_cast<char*> (blob.getData())[random.nextInt ((int) blob.getSize())] ^=
                        (char) (1 << random.nextInt (8));
                // Half the time, the length passed is cut to a random shorter size, so restores
                // also see truncated data.
                processor.setStateInformation (
                    blob.getData(), random.nextBool() ? (int) blob.getSize() : random.nextInt ((int) blob.getSize()));
                restores.fetch_add (1);
            }
            stop = true;
        }));

    workers.push_back (std::async (std::launch::async,
                                   [&]
                                   {
                                       while (! stop.load())
                                       {
                                           save (processor);
                                           saves.fetch_add (1);
                                       }
                                   }));

    // Message thread: the timer and the editor's slot commands, size changes and recalls.
    workers.push_back (std::async (
        std::launch::async,
        [&]
        {
            juce::Random random (13);
            while (! stop.load())
            {
                processor.timerCallback();

                switch (random.nextInt (5))
                {
                    case 0:
                        // nextInt (6) - 1 gives -1..4, so slot indexes outside 0..3 are tried as
                        // well.
                        processor.storeCurrentToMemorySlot (random.nextInt (6) - 1);
                        break;
                    case 1:
                        processor.isActiveMemorySlotModified();
                        break;
                    case 2:
                        // Sizes are drawn from 800..1599 wide by 500..999 high.
                        processor.storeEditorSize (800 + random.nextInt (800), 500 + random.nextInt (500), true);
                        break;
                    case 3:
                        // Recalls the centres of a random slot as read at that moment, while other
                        // threads may be changing them.
                        processor.postSmartCentreRecall (slotsOf (processor)[(size_t) random.nextInt (4)]);
                        break;
                    default:
                        processor.synchroniseMemorySchedulerToCurrent();
                        break;
                }
                messageCalls.fetch_add (1);
            }
        }));

    // Host automation on its own thread.
    workers.push_back (std::async (std::launch::async,
                                   [&]
                                   {
                                       juce::Random random (17);
                                       while (! stop.load())
                                       {
                                           auto* parameter = processor.apvts.getParameter (
                                               allParameterIDs[random.nextInt ((int) std::size (allParameterIDs))]);
                                           // Sets any parameter to any normalised value in [0, 1).
                                           parameter->setValueNotifyingHost (random.nextFloat());
                                           automation.fetch_add (1);
                                           std::this_thread::yield();
                                       }
                                   }));

    workers.push_back (std::async (std::launch::async, [&] { runBlocks (processor, stop, blocks); }));

    joinOrAbort (workers, 2 * workTimeOut);

    std::cout << "[ threads  ] restores " << restores << ", saves " << saves << ", message thread " << messageCalls
              << ", automation " << automation << ", blocks " << blocks << std::endl;
    EXPECT_GE (blocks.load(), blocksWanted);
    EXPECT_GE (restores.load(), restoresWanted);
    EXPECT_GE (saves.load(), savesWanted);
    EXPECT_GE (messageCalls.load(), messageCallsWanted);
    EXPECT_GE (automation.load(), automationWanted);
    EXPECT_EQ (processor.parameterWriteSequence.load() & 1, 0);
    EXPECT_EQ (processor.pendingCentreSequence.load() & 1, 0);

    const auto slots = slotsOf (processor);
    // Whatever mixture of writes ran, each slot must keep bass in -8..8, eqBlend in 0..1 and the
    // two centres in 181..724 Hz and 1020..3250 Hz.
    for (const auto& s : slots)
        EXPECT_TRUE (s.bass >= -8 && s.bass <= 8 && s.eqBlend >= 0 && s.eqBlend <= 1 && s.lowMidSmartCentreHz >= 181
                     && s.lowMidSmartCentreHz <= 724 && s.midSmartCentreHz >= 1020 && s.midSmartCentreHz <= 3250)
            << s;

    // Still responsive: a final save and restore round trip. The save first commits the
    // live settings to the active slot, so compare against the slots as saved.
    const auto blob = save (processor);
    const auto savedSlots = slotsOf (processor);
    // A fresh processor restores the blob, and each of its slots must match the ones just saved.
    KorvalentAudioProcessor other;
    restore (other, blob);
    for (size_t i = 0; i < savedSlots.size(); ++i)
        EXPECT_TRUE (sameSnapshot (slotsOf (other)[i], savedSlots[i])) << "slot " << i;
    processor.releaseResources();
}
