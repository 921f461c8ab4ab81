/*
 * Gives the editor tests one folder for image outputs, test-output/editor under the working
 * directory, and writes a named PNG into it.
 */
#pragma once

// Images written as test outputs: test-output/editor/ under the test's working directory.

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace editortest
{
inline juce::File imageOutputFolder()
{
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("test-output").getChildFile ("editor");
    folder.createDirectory();
    return folder;
}

inline void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = imageOutputFolder().getChildFile (name);
    // Deleted first, since a FileOutputStream on an existing file appends to it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    // A failed open returns from here and marks the test as failed, with the path.
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}
} // namespace editortest
