// What the open editor costs while music plays: the editor's own 33 ms timer ticks over display
// records and analyser arrays that the processor publishes from a playing programme, and after
// each tick the areas it asked to repaint are painted into a window image, as a host window's
// paint message would. Reported per window size, mode and analyser switch as milliseconds of
// painting per second of ticks (a tenth of that is the percentage of one core), the timer's
// own work beside it.
//
//   KorvalentEditorBench [--ticks N] [--scale S] [--only TEXT] [--isa baseline|avx2|avx512]
//
// N ticks per row after a warm-up (default 300, ten seconds of music), S the device scale
// (default 1); --only keeps the rows whose line starts with TEXT (e.g. "1125"); --isa runs the
// engine's loop for that instruction set (baseline under valgrind, which has no AVX-512).
// Settings as a user would have them: every band moved, both smart bands, HPF and LPF on,
// Colour 0.4. The window's paints happen in paintWindow(), a function of its own, so that an
// instruction counter (callgrind --toggle-collect) can count just them.

#include "bench/InstructionSet.h"
#include "bench/Programme.h"
#include "editor/PluginEditor.h"
#include "engine/Inlining.h"
#include "processor/PluginProcessor.h"
#include "tests/editor/SimulatedWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace
{
constexpr double sampleRate = korvalentbench::Programme::sampleRate;
constexpr int samplesPerTick = 1584; // 33 ms
constexpr int blockSize = 528;

void setParameter (juce::AudioProcessor& processor, const juce::String& id, float normalised)
{
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == id)
            p->setValueNotifyingHost (normalised);
}

void applySettings (juce::AudioProcessor& processor, bool master)
{
    setParameter (processor, "masteringMode", master ? 1.0f : 0.0f);
    for (auto* id : { "hpf", "lpf", "lowMidSmart", "midSmart" })
        setParameter (processor, id, 1.0f);
    // -8..8 dB: bass +3, low mid -2, mid +2.5, high +1.5.
    setParameter (processor, "bass", 11.0f / 16.0f);
    setParameter (processor, "lowMid", 6.0f / 16.0f);
    setParameter (processor, "mid", 10.5f / 16.0f);
    setParameter (processor, "high", 9.5f / 16.0f);
    setParameter (processor, "colour", 0.4f);
}

KORVALENT_NOINLINE bool paintWindow (editortest::SimulatedWindow& window) { return window.paintPendingAreas(); }

struct Row
{
    double paintMsPerSecond = 0.0, tickMsPerSecond = 0.0, paintedShare = 0.0, largestPaintMs = 0.0;
};

Row run (int width, int height, float deviceScale, bool master, bool analyser, int ticks)
{
    auto processor = std::make_unique<KorvalentAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    applySettings (*processor, master);
    processor->perceptualTruthEnabled.store (analyser);

    korvalentbench::Programme programme;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto playOneTick = [&]
    {
        for (int done = 0; done < samplesPerTick; done += blockSize)
        {
            programme.render (buffer);
            processor->processBlock (buffer, midi);
        }
    };

    std::unique_ptr<KorvalentAudioProcessorEditor> editor (
        dynamic_cast<KorvalentAudioProcessorEditor*> (processor->createEditor()));
    editor->stopTimer(); // ticked by hand, one per 33 ms of music
    editor->setSize (width, height);
    editortest::SimulatedWindow window (*editor, deviceScale);

    // Two seconds of music to settle the smart bands, the meters and the first paints.
    for (int i = 0; i < 60; ++i)
    {
        playOneTick();
        editor->timerCallback();
        paintWindow (window);
    }

    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double, std::milli> painting {}, ticking {};
    int painted = 0;
    double largest = 0.0;

    for (int i = 0; i < ticks; ++i)
    {
        playOneTick();

        const auto tickStart = Clock::now();
        editor->timerCallback();
        const auto paintStart = Clock::now();
        painted += paintWindow (window) ? 1 : 0;
        const auto paintEnd = Clock::now();

        ticking += paintStart - tickStart;
        painting += paintEnd - paintStart;
        largest = std::max (largest, std::chrono::duration<double, std::milli> (paintEnd - paintStart).count());
    }

    processor->editorBeingDeleted (editor.get());
    const double seconds = ticks * (double) samplesPerTick / sampleRate;
    return { painting.count() / seconds, ticking.count() / seconds, (double) painted / ticks, largest };
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    int ticks = 300;
    float deviceScale = 1.0f;
    const char* only = nullptr;
    const char* isa = nullptr;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--ticks") == 0 && i + 1 < argc)
            ticks = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--scale") == 0 && i + 1 < argc)
            deviceScale = (float) std::max (0.5, std::atof (argv[++i]));
        else if (std::strcmp (argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp (argv[i], "--isa") == 0 && i + 1 < argc)
            isa = argv[++i];
    }

    std::unique_ptr<korvalent::ScopedEngineInstructionSet> forced;
    if (isa != nullptr && ! korvalentbench::forceInstructionSet (isa, forced))
        return 1;

    std::printf ("instruction set: %s; editor while music plays: %d ticks of 33 ms per row, device scale %.2f "
                 "(software renderer)\n",
                 korvalentbench::activeInstructionSetName(), ticks, deviceScale);
    std::printf ("%-11s %-7s %-9s %14s %14s %9s %10s\n", "size", "mode", "analyser", "paint ms/s", "tick ms/s",
                 "painted", "max ms");

    struct Case
    {
        int width, height;
        bool master, analyser;
    };
    const Case cases[] {
        { 1125, 700, false, true }, { 1125, 700, false, false }, { 1125, 700, true, true }, { 1125, 700, true, false },
        { 1350, 840, false, true }, { 1350, 840, false, false }, { 1350, 840, true, true }, { 1350, 840, true, false },
    };

    for (const auto& c : cases)
    {
        char head[64];
        std::snprintf (head, sizeof head, "%4d x %-4d %-7s %-9s", c.width, c.height, c.master ? "Master" : "Live",
                       c.analyser ? "on" : "off");
        if (only != nullptr && std::string (head).rfind (only, 0) != 0)
            continue;

        const auto row = run (c.width, c.height, deviceScale, c.master, c.analyser, ticks);
        std::printf ("%s %14.1f %14.2f %8.0f%% %10.2f\n", head, row.paintMsPerSecond, row.tickMsPerSecond,
                     100.0 * row.paintedShare, row.largestPaintMs);
        std::fflush (stdout);
    }
    return 0;
}
