// Band audition from the editor to the audio: a click on a band label makes a running processor
// play that band's contribution alone, and a second click fades back to the full mix without a
// jump in the signal.

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "EditorInput.h"
#include "engine/ProcessorHarness.h"

#include <cmath>

namespace
{
using namespace editortest;
using korvalent::testing::setParameter;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

struct Running
{
    explicit Running (float highDb) : processor (std::make_unique<KorvalentAudioProcessor>())
    {
        setParameter (*processor, "high", highDb);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    // One block of a 6 kHz tone; returns the left channel.
    std::vector<double> block()
    {
        juce::AudioBuffer<double> buffer (2, blockSize);
        for (int i = 0; i < blockSize; ++i, ++position)
        {
            const double x = 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 6000.0 * (double) position / sampleRate);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize };
    }

    std::unique_ptr<KorvalentAudioProcessor> processor;
    long position = 0;
};

double rms (const std::vector<double>& v)
{
    double sum = 0.0;
    for (double x : v)
        sum += x * x;
    return std::sqrt (sum / (double) v.size());
}

double largestStep (const std::vector<double>& v)
{
    double most = 0.0;
    for (size_t i = 1; i < v.size(); ++i)
        most = std::max (most, std::abs (v[i] - v[i - 1]));
    return most;
}
} // namespace

TEST (AuditionEndToEnd, ALabelClickPlaysTheBandAloneAndASecondFadesBack)
{
    Running full (6.0f), flat (0.0f), auditioned (6.0f);

    KorvalentAudioProcessorEditor* editor = openEditor (*auditioned.processor);
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);
    editor->setSize (900, 560);

    const auto run = [&] (int blocks, std::vector<double>& fullOut, std::vector<double>& contribution,
                          std::vector<double>& auditionedOut)
    {
        fullOut.clear();
        contribution.clear();
        auditionedOut.clear();
        for (int b = 0; b < blocks; ++b)
        {
            const auto f = full.block(), d = flat.block(), a = auditioned.block();
            for (int i = 0; i < blockSize; ++i)
            {
                fullOut.push_back (f[(size_t) i]);
                contribution.push_back (f[(size_t) i] - d[(size_t) i]);
                auditionedOut.push_back (a[(size_t) i]);
            }
        }
    };

    std::vector<double> fullOut, contribution, auditionedOut;
    run (40, fullOut, contribution, auditionedOut); // settle
    ASSERT_GT (rms (contribution), 0.05);

    // The HIGH label: after the cross-fade the output is the high band's contribution alone.
    pressEditorAt (*editor, { 230.0f, 359.0f });
    ASSERT_EQ (auditioned.processor->activeBandAudition.load(), 3);
    run (100, fullOut, contribution, auditionedOut);
    const std::vector<double> settledAudition (auditionedOut.end() - 4800, auditionedOut.end());
    const std::vector<double> settledContribution (contribution.end() - 4800, contribution.end());
    std::vector<double> difference (settledAudition.size());
    for (size_t i = 0; i < difference.size(); ++i)
        difference[i] = settledAudition[i] - settledContribution[i];
    EXPECT_LT (rms (difference), 0.01 * rms (settledContribution));

    // A second click: back to the full mix, through a fade without a jump.
    const double steadyStep = std::max (largestStep (fullOut), largestStep (contribution));
    pressEditorAt (*editor, { 230.0f, 359.0f });
    ASSERT_EQ (auditioned.processor->activeBandAudition.load(), -1);
    run (100, fullOut, contribution, auditionedOut);
    EXPECT_LT (largestStep (auditionedOut), 1.05 * steadyStep);
    std::vector<double> back (4800);
    for (size_t i = 0; i < back.size(); ++i)
    {
        const size_t k = auditionedOut.size() - back.size() + i;
        back[i] = auditionedOut[k] - fullOut[k];
    }
    EXPECT_LT (rms (back), 0.001 * rms (fullOut));

    closeEditor (*auditioned.processor, editor);
}
