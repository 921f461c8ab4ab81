#pragma once

// An open editor in a stand-in host window (SimulatedWindow) at one window size and device scale,
// on a processor prepared at 48 kHz with every band moved, both smart bands, HPF and LPF on,
// Colour 0.4 and the analyser on: the start of the window tests that tick the editor while music
// plays. Message thread.

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "SimulatedWindow.h"
#include "engine/ProcessorHarness.h"

#include <cmath>
#include <memory>
#include <string>

namespace editortest
{
struct WindowCase
{
    int width, height;
    float deviceScale;
};

inline std::string caseName (const ::testing::TestParamInfo<WindowCase>& info)
{
    return std::to_string (info.param.width) + "x" + std::to_string (info.param.height) + "_scale"
           + std::to_string ((int) std::lround (100.0f * info.param.deviceScale));
}

class WindowSession : public ::testing::TestWithParam<WindowCase>
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int samplesPerTick = 1584; // 33 ms

    void SetUp() override
    {
        using korvalent::testing::setParameter;

        auto& processor = *session.processor;
        processor.prepareToPlay (sampleRate, samplesPerTick);
        for (const char* id : { "hpf", "lpf", "lowMidSmart", "midSmart" })
            setParameter (processor, id, 1.0f);
        setParameter (processor, "bass", 3.0f);
        setParameter (processor, "lowMid", -2.0f);
        setParameter (processor, "mid", 2.5f);
        setParameter (processor, "high", 1.5f);
        setParameter (processor, "colour", 0.4f);
        processor.perceptualTruthEnabled.store (true);

        editor = &session.open();
        editor->setSize (GetParam().width, GetParam().height);
        window = std::make_unique<SimulatedWindow> (*editor, GetParam().deviceScale);
    }

    void TearDown() override
    {
        window.reset();
        session.close();
    }

    OpenEditor session;
    KorvalentAudioProcessorEditor* editor = nullptr;
    std::unique_ptr<SimulatedWindow> window;
};
} // namespace editortest
