// Cost of the processor's audio path on stereo noise, as a table that is easy to compare
// between runs: nanoseconds per stereo sample frame and the real-time factor.

#include "processor/PluginProcessor.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace
{
template <typename SampleType>
double measureSeconds (KorvalentAudioProcessor& processor, double sampleRate, double seconds)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<SampleType> noise (2, blockSize);
    juce::AudioBuffer<SampleType> buffer (2, blockSize);
    juce::MidiBuffer midi;

    std::mt19937 random (1234);
    std::uniform_real_distribution<double> distribution (-0.5, 0.5);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (ch, i, (SampleType) distribution (random));

    const int blocks = (int) (seconds * sampleRate / blockSize);
    double elapsed = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        buffer.makeCopyOf (noise, true);
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    return elapsed / ((double) blocks * blockSize);
}

void setSwitch (KorvalentAudioProcessor& processor, const char* id, bool on)
{
    processor.apvts.getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const double seconds = argc > 1 ? juce::jmax (0.1, std::atof (argv[1])) : 4.0;

    std::printf ("%-8s %-7s %-7s %-9s %12s %12s\n", "rate", "buffer", "mode", "analyser", "ns/sample", "x realtime");

    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const bool useDouble : { false, true })
            for (const bool master : { false, true })
                for (const bool analyser : { true, false })
                {
                    KorvalentAudioProcessor processor;
                    setSwitch (processor, "masteringMode", master);
                    // Typical settings: every band moved, the adaptive stages on.
                    for (auto* id : { "hpf", "lpf", "lowMidSmart", "midSmart", "lowFocus", "autoMatch" })
                        setSwitch (processor, id, true);
                    for (auto* id : { "bass", "lowMid", "mid", "high" })
                        processor.apvts.getParameter (id)->setValueNotifyingHost (0.75f);
                    processor.apvts.getParameter ("colour")->setValueNotifyingHost (0.4f);

                    processor.perceptualTruthEnabled = analyser;
                    processor.prepareToPlay (sampleRate, 512);

                    const double perSample = useDouble ? measureSeconds<double> (processor, sampleRate, seconds)
                                                       : measureSeconds<float> (processor, sampleRate, seconds);

                    std::printf ("%-8.0f %-7s %-7s %-9s %12.1f %12.1f\n", sampleRate, useDouble ? "double" : "float",
                                 master ? "Master" : "Live", analyser ? "on" : "off", perSample * 1.0e9,
                                 1.0 / (perSample * sampleRate));
                }

    return 0;
}
