#pragma once

// A processor with its editor open, as a plug-in client holds them; closed the way the clients
// close it. Message thread (the test's main thread).

#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <memory>

namespace editortest
{
inline KorvalentAudioProcessorEditor* openEditor (KorvalentAudioProcessor& processor)
{
    auto* editor = dynamic_cast<KorvalentAudioProcessorEditor*> (processor.createEditor());
    EXPECT_NE (editor, nullptr);
    return editor;
}

inline void closeEditor (KorvalentAudioProcessor& processor, KorvalentAudioProcessorEditor*& editor)
{
    processor.editorBeingDeleted (editor);
    delete editor;
    editor = nullptr;
}

struct OpenEditor
{
    OpenEditor() : processor (std::make_unique<KorvalentAudioProcessor>()) {}
    ~OpenEditor() { close(); }

    KorvalentAudioProcessorEditor& open()
    {
        close();
        editor = openEditor (*processor);
        return *editor;
    }

    void close()
    {
        if (editor != nullptr)
            closeEditor (*processor, editor);
    }

    std::unique_ptr<KorvalentAudioProcessor> processor;
    KorvalentAudioProcessorEditor* editor = nullptr;
};

// Counts the host notifications of non-parameter state (slots, editor size).
struct HostNotifications : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }

    int count = 0;
};
} // namespace editortest
