// What opening the plug-in's window costs a host, measured from outside as a user would see it
// on a DAW's meter: the built VST3 bundle loaded through JUCE's VST3 hosting, audio running in
// real time on a thread of its own (a programme through 512-sample blocks at 48 kHz, settings as
// a user would have them), and this process's CPU time over a stretch with the window closed,
// then over one with it open at its default size. Needs an X display (run it under
// tests/host/run-under-xvfb.sh).
//
//   KorvalentWindowCost [--bundle PATH] [--seconds S]
//
// PATH defaults to the bundle of this build; S (default 15, at least 1: a shorter value is
// raised, with a line saying so) is the length of each stretch.

#include "bench/Programme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
constexpr int blockSize = 512;

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + 1.0e-6 * (double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_sec
           + 1.0e-6 * (double) usage.ru_stime.tv_usec;
}

// Percent of one core used while the message loop runs for `seconds`.
double coreShareOver (double seconds)
{
    const auto cpuBefore = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
    return 100.0 * (processCpuSeconds() - cpuBefore) / wall.count();
}

void setParameter (juce::AudioProcessor& processor, const juce::String& name, float normalised)
{
    for (auto* p : processor.getParameters())
        if (p->getName (100) == name)
            p->setValueNotifyingHost (normalised);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::String bundle = KORVALENT_VST3_BUNDLE;
    double seconds = 15.0;

    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp (argv[i], "--bundle") == 0)
            bundle = argv[++i];
        else if (std::strcmp (argv[i], "--seconds") == 0)
        {
            const char* given = argv[++i];
            seconds = std::atof (given);
            if (! (seconds >= 1.0))
            {
                std::printf ("--seconds %s is below the shortest stretch measured: raised to 1 s\n", given);
                seconds = 1.0;
            }
        }
    }

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::printf ("no X display: run this under tests/host/run-under-xvfb.sh\n");
        return 1;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle);
    juce::String error;
    auto instance = descriptions.isEmpty()
                        ? nullptr
                        : format.createInstanceFromDescription (*descriptions[0], korvalentbench::Programme::sampleRate,
                                                                blockSize, error);
    if (instance == nullptr)
    {
        std::printf ("cannot load %s %s\n", bundle.toRawUTF8(), error.toRawUTF8());
        return 1;
    }

    instance->setPlayConfigDetails (2, 2, korvalentbench::Programme::sampleRate, blockSize);
    instance->prepareToPlay (korvalentbench::Programme::sampleRate, blockSize);
    for (auto* name : { "HPF", "LPF", "Low Mid Smart", "Mid Smart" })
        setParameter (*instance, name, 1.0f);
    setParameter (*instance, "Bass", 11.0f / 16.0f);
    setParameter (*instance, "Low Mid", 6.0f / 16.0f);
    setParameter (*instance, "Mid", 10.5f / 16.0f);
    setParameter (*instance, "High", 9.5f / 16.0f);
    setParameter (*instance, "Colour", 0.4f);

    // The host's audio thread: one block every 512 samples' worth of time.
    std::atomic<bool> playing { true };
    std::thread audio ([&]
                       {
                           korvalentbench::Programme programme;
                           juce::AudioBuffer<float> buffer (2, blockSize);
                           juce::MidiBuffer midi;
                           const auto period = std::chrono::duration<double> (blockSize / korvalentbench::Programme::sampleRate);
                           auto next = std::chrono::steady_clock::now();
                           while (playing.load())
                           {
                               programme.render (buffer);
                               instance->processBlock (buffer, midi);
                               next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                               std::this_thread::sleep_until (next);
                           }
                       });

    coreShareOver (2.0); // settle
    const double closed = coreShareOver (seconds);

    std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
    window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window->setVisible (true);
    coreShareOver (2.0);
    const double open = coreShareOver (seconds);
    const auto width = window->getWidth(), height = window->getHeight();

    window->setVisible (false);
    instance->editorBeingDeleted (window.get());
    window.reset();
    playing.store (false);
    audio.join();

    std::printf ("%s, window %d x %d, %.0f s each: %.1f %% of a core closed, %.1f %% open, the window adds %.1f %%\n",
                 juce::File (bundle).getFileName().toRawUTF8(), width, height, seconds, closed, open, open - closed);
    return 0;
}
