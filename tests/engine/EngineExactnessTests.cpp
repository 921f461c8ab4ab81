// The engine's output is fixed to the bit: a programme of gain moves, switch toggles,
// mode, bypass and audition changes, rate changes, block sizes, mono and stereo, float
// and double buffers is hashed sample by sample, together with the engine's published
// values at every block end.
//
// The golden hash pins the engine's output (the core's was first produced by the plain
// scalar engine, one stage per call, before the engine took its fast shape). A change meant
// to alter the sound takes the hash this test prints; for the second hash run it with
// GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX512F,-AVX.

#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "engine/EngineDispatch.h"

#include <cstdint>
#include <cstring> // (with any C library header, __GLIBC__ where the C library is glibc)
#include <random>

using namespace korvalent::testing;

namespace
{
#if defined(__GLIBC__)
// The reference hashes are glibc's: its exp, pow, sin and cos feed the engine's coefficients
// and test signal, and other C libraries (Apple's, Microsoft's) round some results differently
// in the last place. On x86-64 glibc picks those functions by CPU at load time, and its FMA
// variants round a few results differently from the generic ones: one hash for each (tanh and
// tan are the engine's own, engine/LaneMath.h, the same on every CPU).
std::uint64_t goldenHash()
{
#if defined(__x86_64__)
    const bool fmaLibm = juce::SystemStats::hasAVX2() && juce::SystemStats::hasFMA3();
#else
    // Elsewhere glibc's routines are built for a processor that fuses every multiply-add.
    const bool fmaLibm = true;
#endif
    return fmaLibm ? 0xd2b98aedd6659527ull : 0xdeac8de53b0472c0ull;
}
#endif

struct Hash
{
    std::uint64_t value = 1469598103934665603ull;

    void add (double x)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        for (int i = 0; i < 8; ++i)
        {
            value ^= (bits >> (8 * i)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
};

// One switch or gain change per period, each on its own beat.
void applyProgrammeStep (KorvalentAudioProcessor& p, int b)
{
    const auto gain = [b] (int period, int phase) { return 0.5f * static_cast<float> ((b / period + phase) % 33 - 16); };

    if (b % 37 == 0)
        setParameter (p, "bass", gain (37, 3));
    if (b % 41 == 5)
        setParameter (p, "lowMid", gain (41, 11));
    if (b % 43 == 9)
        setParameter (p, "mid", gain (43, 20));
    if (b % 47 == 13)
        setParameter (p, "high", gain (47, 27));

    struct Toggle
    {
        const char* id;
        int period, phase;
    };
    for (const auto& t : { Toggle { "hpf", 97, 2 }, Toggle { "lpf", 67, 30 }, Toggle { "lowMidSmart", 89, 7 },
                           Toggle { "midSmart", 83, 50 }, Toggle { "lowFocus", 79, 40 }, Toggle { "autoMatch", 71, 60 } })
        if (b % t.period == t.phase)
            setParameter (p, t.id, ((b / t.period) % 2 == 0) ? 1.0f : 0.0f);

    if (b % 61 == 17)
        setParameter (p, "eqBlend", static_cast<float> ((b / 61) % 5) / 4.0f);
    if (b % 59 == 23)
        setParameter (p, "colour", static_cast<float> ((b / 59) % 4) / 3.0f);
    if (b % 211 == 50)
        setParameter (p, "masteringMode", ((b / 211) % 2 == 0) ? 1.0f : 0.0f);
    if (b % 173 == 100)
        setParameter (p, "bypass", ((b / 173) % 2 == 0) ? 1.0f : 0.0f);
    if (b % 150 == 20)
        p.activeBandAudition = (b / 150) % 5 - 1;

    if (b == 500)
        p.prepareToPlay (96000.0, 512);
    if (b == 900)
        p.prepareToPlay (44100.0, 512);
    if (b == 1200)
        p.reset();
}

template <typename SampleType>
void runBlockInPlace (KorvalentAudioProcessor& p, std::mt19937& rng, int size, int channels, long& n, Hash& hash)
{
    std::uniform_real_distribution<double> noise (-0.4, 0.4);
    juce::AudioBuffer<SampleType> buffer (channels, size);

    for (int i = 0; i < size; ++i, ++n)
    {
        const double t = static_cast<double> (n) / 48000.0;
        const double common = 0.3 * std::sin (2.0 * 3.141592653589793 * 55.0 * t) + noise (rng);
        buffer.setSample (0, i, static_cast<SampleType> (common + 0.2 * std::sin (2.0 * 3.141592653589793 * 2300.0 * t)));
        if (channels > 1)
            buffer.setSample (1, i, static_cast<SampleType> (common * 0.7 + noise (rng) * 0.5));
    }

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < size; ++i)
            hash.add (static_cast<double> (buffer.getSample (c, i)));
}

std::uint64_t programmeHash()
{
    auto processor = makeProcessor();
    auto& p = *processor;
    p.prepareToPlay (48000.0, 512);

    std::mt19937 rng (20261213);
    Hash hash;
    long n = 0;

    for (int b = 0; b < 1400; ++b)
    {
        applyProgrammeStep (p, b);

        const int size = 1 + (b * 7919) % 700;
        const int channels = (b >= 1000 && b < 1100) ? 1 : 2;

        if ((b / 100) % 2 == 1)
            runBlockInPlace<float> (p, rng, size, channels, n, hash);
        else
            runBlockInPlace<double> (p, rng, size, channels, n, hash);

        auto& dsp = p.dsp;
        dsp.refreshSmartMsDb();
        for (double v : dsp.smoothedBiquad)
            hash.add (v);
        for (double v : dsp.contributionWeights)
            hash.add (v);
        for (double v : dsp.effectiveGainDb)
            hash.add (v);
        for (double v : { dsp.smoothedHpfCutoffHz, dsp.appliedHpfAmount, dsp.effectiveCompensationDb,
                          dsp.lowEndExcessIndex, dsp.subRumbleIndex, dsp.lowEndDominanceIndex, dsp.airIndex,
                          dsp.presenceIndex, dsp.movementIndex, dsp.transientIndex, dsp.smoothedEqBlend,
                          dsp.smoothedLowMidCentreHz, dsp.smoothedMidCentreHz, dsp.lowMidFocusIndex,
                          dsp.midFocusIndex, dsp.bellQ[0], dsp.bellQ[1] })
            hash.add (v);
        for (size_t k = 0; k < 4; ++k)
        {
            hash.add (dsp.smartMsWeights[k]);
            hash.add (dsp.smartMsDb[k]);
        }
    }

    return hash.value;
}
} // namespace

TEST (EngineExactness, ProgrammeMatchesTheReferenceHash)
{
#if defined(__GLIBC__)
    const auto hash = programmeHash();
    EXPECT_EQ (hash, goldenHash()) << std::hex << "programme hash 0x" << hash;
#else
    GTEST_SKIP() << "the reference hashes hold for glibc's maths functions, and this C library's differ in the last bits";
#endif
}

TEST (EngineExactness, EveryInstructionSetGivesTheSameBits)
{
    const auto available = korvalent::availableEngineInstructionSets();
    ASSERT_FALSE (available.empty());

    std::uint64_t first = 0;
    for (size_t i = 0; i < available.size(); ++i)
    {
        const korvalent::ScopedEngineInstructionSet use (available[i]);
        const auto hash = programmeHash();
        if (i == 0)
            first = hash;
        EXPECT_EQ (hash, first) << korvalent::engineInstructionSetName (available[i]);
    }
}
