// Proves the block path never touches the heap: the global allocation
// functions of this test binary are replaced by counting ones, and counting is
// switched on only on this thread and only around processBlock.

#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
thread_local bool countingHeapUse = false;
std::atomic<int> heapUseCount { 0 };

void noteHeapUse() noexcept
{
    if (countingHeapUse)
        heapUseCount.fetch_add (1, std::memory_order_relaxed);
}

void* allocateOrThrow (std::size_t size)
{
    noteHeapUse();

    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteHeapUse();
    const auto align = static_cast<std::size_t> (alignment);
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (void* memory = std::aligned_alloc (align, rounded))
        return memory;

    throw std::bad_alloc();
}

void release (void* memory) noexcept
{
    if (memory != nullptr)
        noteHeapUse();

    std::free (memory);
}
} // namespace

// Without sized deallocation (Clang's default) <new> does not declare the sized forms;
// they are replaced here all the same.
#if ! defined(__cpp_sized_deallocation)
void operator delete (void* memory, std::size_t) noexcept;
void operator delete[] (void* memory, std::size_t) noexcept;
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept;
#endif

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteHeapUse();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteHeapUse();
    return std::malloc (size == 0 ? 1 : size);
}

void operator delete (void* memory) noexcept { release (memory); }
void operator delete[] (void* memory) noexcept { release (memory); }
void operator delete (void* memory, std::size_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { release (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept { release (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept { release (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { release (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { release (memory); }

using namespace korvalent::testing;

namespace
{
// Buffers of every shape the host may hand over, made before counting starts.
struct BlockKinds
{
    juce::AudioBuffer<float> floatStereo { 2, 512 };
    juce::AudioBuffer<double> doubleStereo { 2, 512 };
    juce::AudioBuffer<float> floatMono { 1, 512 };
    juce::AudioBuffer<double> doubleMono { 1, 333 };
    juce::AudioBuffer<double> doubleFourChannels { 4, 256 };
    juce::AudioBuffer<float> floatEmpty { 2, 0 };
    juce::AudioBuffer<float> floatNoChannels { 0, 64 };
    juce::MidiBuffer midi;

    BlockKinds()
    {
        fill (floatStereo);
        fill (doubleStereo);
        fill (floatMono);
        fill (doubleMono);
        fill (doubleFourChannels);
    }

    template <typename SampleType>
    static void fill (juce::AudioBuffer<SampleType>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, static_cast<SampleType> (0.4 * std::sin (0.07 * i + channel)));
    }

    // Every kind of block once, through processBlock and processBlockBypassed,
    // counting heap use only while the processor has the thread.
    int runAll (KorvalentAudioProcessor& processor, bool hostBypass)
    {
        int uses = 0;

        const auto counted = [&] (auto& buffer)
        {
            heapUseCount = 0;
            countingHeapUse = true;

            if (hostBypass)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            countingHeapUse = false;
            uses += heapUseCount.load();
            fill (buffer);
        };

        counted (floatStereo);
        counted (doubleStereo);
        counted (floatMono);
        counted (doubleMono);
        counted (doubleFourChannels);
        counted (floatEmpty);
        counted (floatNoChannels);
        return uses;
    }
};
} // namespace

TEST (AudioThreadAllocation, CountingHarnessSeesAnAllocation)
{
    // A new-expression whose storage goes unseen may be left out by the compiler (Clang
    // does): the pointer passes through a volatile, so both calls must happen.
    countingHeapUse = true;
    int* volatile probe = new int (3);
    delete probe;
    countingHeapUse = false;
    EXPECT_EQ (heapUseCount.exchange (0), 2) << "new and delete";

    // A container's storage, the way a heap fault in the block path would look (its
    // allocator's calls may be left out the same way).
    countingHeapUse = true;
    {
        std::vector<double> grown;
        grown.push_back (1.0);
        double* volatile storage = grown.data();
        juce::ignoreUnused (storage);
    }
    countingHeapUse = false;
    EXPECT_EQ (heapUseCount.exchange (0), 2) << "std::vector";
}

TEST (AudioThreadAllocation, NoBlockOfAnyKindUsesTheHeap)
{
    auto processor = makeProcessor();
    setParameter (*processor, "bass", 5.0f);
    setParameter (*processor, "mid", -3.0f);
    setParameter (*processor, "hpf", 1.0f);
    setParameter (*processor, "lpf", 1.0f);
    setParameter (*processor, "colour", 0.6f);
    setParameter (*processor, "autoMatch", 1.0f);
    setParameter (*processor, "lowFocus", 1.0f);
    processor->prepareToPlay (48000.0, 512);

    BlockKinds blocks;

    // Live mode, plain and host-bypassed.
    EXPECT_EQ (blocks.runAll (*processor, false), 0) << "Live";
    EXPECT_EQ (blocks.runAll (*processor, true), 0) << "processBlockBypassed";

    setParameter (*processor, "bypass", 1.0f);
    EXPECT_EQ (blocks.runAll (*processor, false), 0) << "bypass parameter on";
    setParameter (*processor, "bypass", 0.0f);
    EXPECT_EQ (blocks.runAll (*processor, false), 0) << "bypass parameter off";

    // Into Master mode: the transition and the look-ahead path.
    setParameter (*processor, "masteringMode", 1.0f);

    for (int round = 0; round < 3; ++round)
        EXPECT_EQ (blocks.runAll (*processor, false), 0) << "towards Master, round " << round;

    EXPECT_TRUE (processor->masteringModeActive.load());

    // Band audition on and off.
    processor->activeBandAudition = 1;
    EXPECT_EQ (blocks.runAll (*processor, false), 0) << "audition";
    processor->activeBandAudition = -1;
    EXPECT_EQ (blocks.runAll (*processor, false), 0) << "audition ending";

    // A state restore on another thread's behalf, outside the counted region.
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        setParameter (*processor, "lowMidSmart", 1.0f);
        setParameter (*processor, "midSmart", 1.0f);
        processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        processor->stateRestoredFlag = true;
    }

    EXPECT_EQ (blocks.runAll (*processor, false), 0) << "after a restore";

    // A slot posting, written the way the mailbox writer does.
    setParameter (*processor, "lowMidSmart", 1.0f);
    setParameter (*processor, "midSmart", 1.0f);
    {
        const std::lock_guard<std::mutex> lock (processor->pendingCentreMutex);
        processor->pendingCentreSequence.fetch_add (1);
        std::atomic_thread_fence (std::memory_order_release);
        processor->pendingLowMidCentreHz.store (420.0f, std::memory_order_relaxed);
        processor->pendingMidCentreHz.store (2400.0f, std::memory_order_relaxed);
        processor->pendingCentreFlags.store (3, std::memory_order_relaxed);
        processor->pendingCentreSequence.fetch_add (1);
    }

    EXPECT_EQ (blocks.runAll (*processor, false), 0) << "after a slot posting";

    // Back to Live, with a restore bracket held open for a while.
    setParameter (*processor, "masteringMode", 0.0f);
    processor->parameterWriteSequence.fetch_add (1);
    EXPECT_EQ (blocks.runAll (*processor, false), 0) << "restore bracket open";
    processor->parameterWriteSequence.fetch_add (1);

    for (int round = 0; round < 3; ++round)
        EXPECT_EQ (blocks.runAll (*processor, false), 0) << "towards Live, round " << round;

    processor->perceptualTruthEnabled = false;
    EXPECT_EQ (blocks.runAll (*processor, false), 0) << "analyser off";
    processor->perceptualTruthEnabled = true;
    EXPECT_EQ (blocks.runAll (*processor, false), 0) << "analyser on";
}

TEST (AudioThreadAllocation, ColourAtEveryRateUsesNoHeap)
{
    // Full colour at every oversampling factor: 4x, 2x and none.
    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (bool master : { false, true })
        {
            auto processor = makeProcessor();
            setParameter (*processor, "colour", 1.0f);
            setParameter (*processor, "masteringMode", master ? 1.0f : 0.0f);
            processor->prepareToPlay (rate, 512);

            BlockKinds blocks;
            for (int round = 0; round < 3; ++round)
                EXPECT_EQ (blocks.runAll (*processor, false), 0) << rate << (master ? " Master" : " Live");
            EXPECT_EQ (processor->dsp.engineMasteringMode, master);
        }
}

TEST (AudioThreadAllocation, MasterModeBandProtectionUsesNoHeap)
{
    // Every band boosted with full colour (protection fully active), then switched off
    // band by band while reductions run.
    auto processor = makeProcessor();
    for (auto* id : { "bass", "lowMid", "mid", "high" })
        setParameter (*processor, id, 8.0f);
    setParameter (*processor, "colour", 1.0f);
    setParameter (*processor, "masteringMode", 1.0f);
    processor->prepareToPlay (48000.0, 512);

    BlockKinds blocks;
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ (blocks.runAll (*processor, false), 0) << "protecting, round " << round;

    for (auto* id : { "bass", "lowMid", "mid", "high", "colour" })
    {
        setParameter (*processor, id, 0.0f);
        EXPECT_EQ (blocks.runAll (*processor, false), 0) << id << " off";
    }
}

TEST (AudioThreadAllocation, ResetAndReleaseUseNoHeap)
{
    // Hosts may call these from their audio thread too.
    auto processor = makeProcessor();
    setParameter (*processor, "masteringMode", 1.0f);
    processor->prepareToPlay (48000.0, 512);

    BlockKinds blocks;
    blocks.runAll (*processor, false);

    heapUseCount = 0;
    countingHeapUse = true;
    processor->reset();
    processor->releaseResources();
    countingHeapUse = false;

    EXPECT_EQ (heapUseCount.load(), 0);
}
