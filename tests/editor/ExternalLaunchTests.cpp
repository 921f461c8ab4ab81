// The real launcher, not a replacement: a stand-in xdg-open first on PATH records what it was
// given, and the manual's path comes from a HOME full of shell syntax. The path must arrive as one
// whole argument, and nothing in it may run.

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "EditorInput.h"
#include "ScopedEnvironment.h"
#include "editor/EmbeddedAssets.h"

namespace
{
using namespace editortest;

#if JUCE_LINUX || JUCE_BSD
// A shell that ran a command hidden in the path would create its files in the working directory
// it inherited: this one, for the life of the object.
struct ScopedWorkingDirectory
{
    explicit ScopedWorkingDirectory (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
    ~ScopedWorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }

    juce::File previous = juce::File::getCurrentWorkingDirectory();
};

// A folder removed with all it holds when the test ends, however it ends.
struct ScratchFolder
{
    ~ScratchFolder() { temporary.getFile().deleteRecursively(); }

    juce::TemporaryFile temporary;
};

// Writes the count of its arguments, then each in brackets on a line of its own, and gives the
// record its final name only once it is complete, so a poll never reads half of it.
juce::String recordingOpener (const juce::File& record)
{
    const auto part = record.getFullPathName() + ".part";
    return "#!/bin/sh\n"
           "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '"
           + part + "'\nmv '" + part + "' '" + record.getFullPathName() + "'\n";
}

TEST (ExternalLaunch, TheManualPathReachesXdgOpenWholeAndNothingInItRuns)
{
    const ScratchFolder scratch;
    const auto base = scratch.temporary.getFile();
    const auto bin = base.getChildFile ("bin");
    const auto home = base.getChildFile ("home $(touch ran-from-path) with spaces");
    const auto record = base.getChildFile ("xdg-open-arguments");
    const auto marker = base.getChildFile ("ran-from-path");
    ASSERT_TRUE (bin.createDirectory());
    ASSERT_TRUE (home.createDirectory());

    const auto opener = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText (recordingOpener (record), false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    const auto searchPath =
        bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    const ScopedEnvironment pathVariable ("PATH", searchPath.toRawUTF8());
    const ScopedEnvironment homeVariable ("HOME", home.getFullPathName().toRawUTF8());
    const ScopedEnvironment configVariable ("XDG_CONFIG_HOME", nullptr);
    const ScopedWorkingDirectory workingDirectory (base);

    const auto manual = home.getChildFile (".config/Ondrel DSP/Korvalent/Korvalent_Manual_eng.pdf");
    ASSERT_EQ (EmbeddedAssets::manualCacheFile(), manual);

    {
        OpenEditor session;
        auto& editor = session.open();
        editor.setVisible (true);
        editor.stopTimer();
        clickButton (editor, editor.infoButton);
        clickButton (editor, editor.manualButton);
        EXPECT_EQ (editor.statusMessage, "OPENING MANUAL");
    }

    // The opener is a child process: wait for its record, but not for ever.
    for (int waitedMs = 0; ! record.existsAsFile() && waitedMs < 20000; waitedMs += 10)
        juce::Thread::sleep (10);

    ASSERT_TRUE (record.existsAsFile()) << "the stand-in xdg-open never ran";
    EXPECT_EQ (record.loadFileAsString(), "1\n[" + manual.getFullPathName() + "]\n");
    EXPECT_FALSE (marker.exists()) << "a shell ran the command in the path";
}
#endif
} // namespace
