// Cost of one full paint of the response graph on the message thread, the busiest picture it
// draws: Live mode with all four gap regions and nominal curves, both adaptive filters, the
// analyser with data in all 64 bands and the audition caption. Milliseconds per paint (median and
// minimum) at the design size and at 1.5 times it, against the editor's 33 ms timer tick: the
// graph painted directly into an image, and the graph's area repainted in a window the way the
// editor's timer asks for it (through the editor's canvas cache, where it has one). The record
// moves a little between paints, so that nothing drawn from it can be reused.
//
//   KorvalentGraphBench [--paints N] [--parts]
//
// --parts adds rows at the design size with less in the picture: no analyser data, the analyser
// off, and Master mode (no gap regions or nominal curves).

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "editor/CanvasLayout.h"
#include "tests/editor/BusiestGraphScene.h"
#include "tests/editor/SimulatedWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
struct Timing
{
    double median = 0.0, minimum = 0.0;
};

template <typename Paint>
Timing time (KorvalentAudioProcessorEditor& editor, int paints, Paint&& paint)
{
    std::vector<double> milliseconds;

    for (int i = 0; i <= paints; ++i)
    {
        editor.latestVisualState.lowMidCentreHz += (i % 2 == 0 ? 0.5f : -0.5f);
        const auto start = std::chrono::steady_clock::now();
        paint();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;

        if (i > 0) // the first paint warms the caches and the font
            milliseconds.push_back (elapsed.count());
    }

    std::sort (milliseconds.begin(), milliseconds.end());
    return { milliseconds[milliseconds.size() / 2], milliseconds.front() };
}

void measure (KorvalentAudioProcessorEditor& editor, int width, int height, int paints)
{
    editor.setSize (width, height);

    const auto scale = (float) width / 900.0f;
    editor.pixelSnapTransform = { scale, scale, 0.0, 0.0 };
    juce::Image image (juce::Image::ARGB, width, height, true);
    const auto direct = time (editor, paints,
                              [&]
                              {
                                  juce::Graphics g (image);
                                  g.addTransform (juce::AffineTransform::scale (scale));
                                  editor.paintGraph (g);
                              });

    editortest::SimulatedWindow window (editor, 1.0f);
    window.paintPendingAreas();
    const auto windowed = time (editor, paints,
                                [&]
                                {
                                    CanvasLayout::repaintDesignArea (editor, CanvasLayout::graphRepaintArea);
                                    window.paintPendingAreas();
                                });

    std::printf ("%5d x %-5d %12.3f %12.3f %12.3f %12.3f\n", width, height, direct.median, direct.minimum,
                 windowed.median, windowed.minimum);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    int paints = 100;
    bool parts = false;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--paints") == 0 && i + 1 < argc)
            paints = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--parts") == 0)
            parts = true;
    }

    auto processor = std::make_unique<KorvalentAudioProcessor>();
    std::unique_ptr<KorvalentAudioProcessorEditor> editor (
        dynamic_cast<KorvalentAudioProcessorEditor*> (processor->createEditor()));
    editortest::showBusiestGraphScene (*editor, *processor);

    std::printf ("graph paint, %d paints per size (software renderer, one thread)\n", paints);
    std::printf ("%-13s %25s %25s\n", "", "direct", "repainted in a window");
    std::printf ("%-13s %12s %12s %12s %12s\n", "size", "ms median", "ms min", "ms median", "ms min");
    measure (*editor, 900, 560, paints);
    measure (*editor, 1350, 840, paints);
    if (parts)
    {
        editor->hasTruthData = false;
        std::printf ("without analyser data\n");
        measure (*editor, 900, 560, paints);
        processor->perceptualTruthEnabled.store (false);
        std::printf ("analyser off\n");
        measure (*editor, 900, 560, paints);
        editor->latestVisualState.masteringModeActive = true;
        std::printf ("analyser off, master\n");
        measure (*editor, 900, 560, paints);
    }

    processor->editorBeingDeleted (editor.get());
    editor.reset();
    return 0;
}
