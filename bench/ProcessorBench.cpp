// Cost of the audio path on stereo noise, as one table that compares between commits:
// nanoseconds per stereo frame (median and minimum over several passes) and the real-time
// factor, per rate and configuration; at 48 kHz Live also with the low-pass, Auto Level and
// Low Focus off and with a band under audition; then the bare engine loop and the built
// VST3 bundle; last Master-mode band protection fully active and skipped.
//
//   KorvalentBench [--seconds S] [--passes N] [--isa baseline|avx2|avx512] [--only TEXT]
//
// S is the audio length of one pass (default 0.5 s), N the number of passes (default 5);
// with --only, just the rows whose line starts with TEXT (e.g. "processor 48000").
// Typical settings throughout: every band moved, the adaptive stages and smart bands on,
// 512-sample float blocks.

#include "bench/InstructionSet.h"
#include "engine/EngineDispatch.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 512;

struct Options
{
    double seconds = 0.5;
    int passes = 5;
    const char* isa = nullptr;
    const char* only = nullptr;
};

struct Timing
{
    double medianNs = 0.0, minimumNs = 0.0;
};

// Runs `pass` (which processes `frames` stereo frames) `passes` times after one warm-up.
Timing measure (int passes, long frames, const std::function<void()>& pass)
{
    pass();
    std::vector<double> perFrame;

    for (int i = 0; i < passes; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        perFrame.push_back (elapsed.count() / (double) frames);
    }

    std::sort (perFrame.begin(), perFrame.end());
    return { perFrame[perFrame.size() / 2], perFrame.front() };
}

juce::AudioBuffer<float> makeNoise()
{
    juce::AudioBuffer<float> noise (2, blockSize);
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (ch, i, distribution (random));

    return noise;
}

void setParameter (juce::AudioProcessor& processor, const juce::String& name, float normalised)
{
    for (auto* p : processor.getParameters())
        if (p->getName (100) == name)
            p->setValueNotifyingHost (normalised);
}

// Typical settings: every band moved, the adaptive stages and smart bands on.
void applyTypicalSettings (juce::AudioProcessor& processor, bool master)
{
    const auto set = [&processor] (const juce::String& name, float normalised) { setParameter (processor, name, normalised); };

    set ("Master Mode", master ? 1.0f : 0.0f);
    for (auto* name : { "HPF", "LPF", "Low Mid Smart", "Mid Smart", "Low Focus", "Auto Level" })
        set (name, 1.0f);
    for (auto* name : { "Bass", "Low Mid", "Mid", "High" })
        set (name, 0.75f);
    set ("Colour", 0.4f);
}

// Blocks of noise through processBlock, enough for `seconds` of audio at `rate`.
Timing measureProcessor (juce::AudioProcessor& processor, double rate, const Options& options)
{
    const auto noise = makeNoise();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const long blocks = std::max (1L, (long) (options.seconds * rate / blockSize));

    return measure (options.passes, blocks * blockSize,
                    [&]
                    {
                        for (long b = 0; b < blocks; ++b)
                        {
                            buffer.makeCopyOf (noise, true);
                            processor.processBlock (buffer, midi);
                        }
                    });
}

const char* rowFilter = nullptr;

// Measures and prints one row, unless --only leaves it out.
void printRow (const char* what, double rate, const char* mode, const char* analyser, const std::function<Timing()>& time)
{
    char head[96];
    std::snprintf (head, sizeof head, "%-12s %7.0f  %-7s %-9s", what, rate, mode, analyser);

    // The filter is matched against the row's words with single spaces between them.
    std::string words;
    for (const char* c = head; *c != 0; ++c)
        if (*c != ' ' || (! words.empty() && words.back() != ' '))
            words += *c;
    if (rowFilter != nullptr && words.rfind (rowFilter, 0) != 0)
        return;

    const Timing t = time();
    std::printf ("%s %10.1f %10.1f %12.1f\n", head, t.medianNs, t.minimumNs, 1.0e9 / (t.medianNs * rate));
}

#if JUCE_PLUGINHOST_VST3 && defined(KORVALENT_VST3_BUNDLE)
void benchBundle (const Options& options)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, KORVALENT_VST3_BUNDLE);

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    if (descriptions.size() == 1)
        instance = format.createInstanceFromDescription (*descriptions[0], 48000.0, blockSize, error);

    if (instance == nullptr)
    {
        std::printf ("VST3 bundle: not loaded (%s)\n", error.toRawUTF8());
        return;
    }

    // The analyser switch is not a parameter: the bundle runs with it on, its default.
    applyTypicalSettings (*instance, false);
    instance->prepareToPlay (48000.0, blockSize);
    printRow ("VST3", 48000.0, "Live", "on", [&] { return measureProcessor (*instance, 48000.0, options); });
    instance->releaseResources();
}
#else
void benchBundle (const Options&) { std::printf ("VST3 bundle: not measured (built without VST3 hosting)\n"); }
#endif
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    Options options;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--seconds") == 0)
            options.seconds = std::max (0.05, std::atof (argv[i + 1]));
        else if (std::strcmp (argv[i], "--passes") == 0)
            options.passes = std::max (1, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--isa") == 0)
            options.isa = argv[i + 1];
        else if (std::strcmp (argv[i], "--only") == 0)
            options.only = argv[i + 1];
    }

    rowFilter = options.only;

    std::unique_ptr<korvalent::ScopedEngineInstructionSet> forced;
    if (options.isa != nullptr && ! korvalentbench::forceInstructionSet (options.isa, forced))
        return 1;

    std::printf ("instruction set: %s; %d passes of %.2f s each; stereo noise, %d-sample float blocks\n",
                 korvalentbench::activeInstructionSetName(), options.passes, options.seconds, blockSize);
    std::printf ("%-12s %7s  %-7s %-9s %10s %10s %12s\n", "path", "rate", "mode", "analyser", "ns median", "ns min",
                 "x realtime");

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const bool master : { false, true })
            for (const bool analyser : { false, true })
            {
                KorvalentAudioProcessor processor;
                applyTypicalSettings (processor, master);
                processor.perceptualTruthEnabled = analyser;
                processor.prepareToPlay (rate, blockSize);
                printRow ("processor", rate, master ? "Master" : "Live", analyser ? "on" : "off",
                          [&] { return measureProcessor (processor, rate, options); });
            }

    // What the smart bands cost: the same settings with both smart switches off.
    for (const bool smart : { true, false })
    {
        KorvalentAudioProcessor processor;
        applyTypicalSettings (processor, false);
        setParameter (processor, "Low Mid Smart", smart ? 1.0f : 0.0f);
        setParameter (processor, "Mid Smart", smart ? 1.0f : 0.0f);
        processor.perceptualTruthEnabled = false;
        processor.prepareToPlay (48000.0, blockSize);
        printRow (smart ? "smart on" : "smart off", 48000.0, "Live", "off",
                  [&] { return measureProcessor (processor, 48000.0, options); });
    }

    // 48 kHz Live, analyser off, beside the typical row: with the low-pass, Auto Level and
    // Low Focus switched off, and with the mid band held under audition.
    for (const bool audition : { false, true })
    {
        KorvalentAudioProcessor processor;
        applyTypicalSettings (processor, false);
        if (! audition)
            for (auto* id : { "lpf", "autoMatch", "lowFocus" })
                processor.apvts.getParameter (id)->setValueNotifyingHost (0.0f);
        processor.perceptualTruthEnabled = false;
        processor.prepareToPlay (48000.0, blockSize);
        // Held after preparation, which ends any audition; the warm-up pass settles the fade.
        if (audition)
            processor.activeBandAudition = 2;
        printRow (audition ? "audition" : "stages off", 48000.0, "Live", "off",
                  [&] { return measureProcessor (processor, 48000.0, options); });
    }

    // The engine alone: processSample's loop over blocks of stereo frames.
    {
        KorvalentAudioProcessor processor;
        applyTypicalSettings (processor, false);
        processor.prepareToPlay (48000.0, blockSize);
        auto& dsp = processor.dsp;

        const auto noise = makeNoise();
        std::vector<double> left ((size_t) blockSize), right ((size_t) blockSize);
        const long blocks = std::max (1L, (long) (options.seconds * 48000.0 / blockSize));
        const auto& kernel = korvalent::activeEngineKernel();

        const auto time = [&] { return measure (options.passes, blocks * blockSize,
                                     [&]
                                     {
                                         const juce::ScopedNoDenormals noDenormals;
                                         for (long b = 0; b < blocks; ++b)
                                         {
                                             for (int i = 0; i < blockSize; ++i)
                                             {
                                                 left[(size_t) i] = noise.getSample (0, i);
                                                 right[(size_t) i] = noise.getSample (1, i);
                                             }
                                             kernel.processFrames (dsp, left.data(), right.data(), blockSize);
                                         }
                                     }); };
        printRow ("engine", 48000.0, "Live", "off", time);
    }

    // The colour stage at 48 kHz: Colour 0, 0.5 and 1 in Live (2x) and Master (4x, both
    // shapers), everything else as typical.
    for (const bool master : { false, true })
        for (const float colour : { 0.0f, 0.5f, 1.0f })
        {
            KorvalentAudioProcessor processor;
            applyTypicalSettings (processor, master);
            setParameter (processor, "Colour", colour);
            processor.perceptualTruthEnabled = false;
            processor.prepareToPlay (48000.0, blockSize);
            const auto label = "colour " + std::string (colour == 0.0f ? "0" : (colour == 1.0f ? "1" : "0.5"));
            printRow (label.c_str(), 48000.0, master ? "Master" : "Live", "off",
                      [&] { return measureProcessor (processor, 48000.0, options); });
        }

    // Master-mode band protection at 48 kHz: every band at +8 dB with Colour 1 (all five
    // protections active), and every band at 0 dB with Colour 0 (protection skipped).
    for (const bool boosted : { true, false })
    {
        KorvalentAudioProcessor processor;
        applyTypicalSettings (processor, true);
        for (auto* name : { "Bass", "Low Mid", "Mid", "High" })
            setParameter (processor, name, boosted ? 1.0f : 0.5f);
        setParameter (processor, "Colour", boosted ? 1.0f : 0.0f);
        processor.perceptualTruthEnabled = false;
        processor.prepareToPlay (48000.0, blockSize);
        printRow (boosted ? "protect full" : "protect idle", 48000.0, "Master", "off",
                  [&] { return measureProcessor (processor, 48000.0, options); });
    }

    benchBundle (options);
    return 0;
}
