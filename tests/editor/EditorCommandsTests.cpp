// The button actions on a real editor over a real processor: memory slots with COPY and recall,
// RESET armed and confirmed, the auto-save hold, the mode switches' messages, the website and the
// manual (with the launchers replaced, so nothing is started; a write cut short in a child
// process); every message with its exact text and duration, and the host notifications counted.

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "EditorInput.h"
#include "ScopedEnvironment.h"
#include "editor/EmbeddedAssets.h"
#include "editor/ExternalLaunch.h"
#include "editor/StatusMessages.h"

#include "KorvalentEmbeddedManual.h"

#include <map>

#if JUCE_LINUX || JUCE_BSD
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
using namespace editortest;

// Parameter notifications to the host, and non-parameter state announcements (slots).
struct HostCounts : juce::AudioProcessorListener
{
    // Counts every parameter change the host would hear, whatever its index or value; the tests
    // compare this count with the number of parameters a command sets.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameters; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Only changes flagged as non-parameter state are counted, so slot announcements can be
        // told apart from other change details the processor reports.
        if (details.nonParameterStateChanged)
            ++nonParameterState;
    }

    // Both counters are cleared by assigning a default-constructed object in resetCounts, so any
    // set-up steps taken before that call are not counted.
    int parameters = 0, nonParameterState = 0;
};

// Each test gets a fresh processor with its editor open and visible, a stopped editor timer, and a
// listener counting what reaches the host.
class EditorCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = &session.open();
        editor->setVisible (true); // as a host shows it; hit tests need it
        // With the timer stopped, ticks happen only through tick(), so a countdown such as a
        // 36-tick message ends on exactly the tick the test expects.
        editor->stopTimer(); // the ticks are driven by the test
        // The listener is registered after the editor opens, so whatever opening it announces is
        // not counted.
        processor().addListener (&counts);
    }

    // The listener must be removed here: counts is declared after session, so it is destroyed
    // before the processor and would otherwise be left registered as a dangling pointer.
    void TearDown() override { processor().removeListener (&counts); }

    KorvalentAudioProcessor& processor() { return *session.processor; }

    // Reads the parameter's plain value atomically; for example, after set ("bass", 3.0f) this
    // returns 3.0.
    float value (const char* id) { return processor().apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float plain)
    {
        auto* parameter = processor().apvts.getParameter (id);
        // Converts the plain value to the normalised range and notifies the host, as host
        // automation would, so each call adds one to counts.parameters.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    MemorySnapshot slot (int i)
    {
        // Slots are read under the processor's own mutex, and a copy is returned so later
        // comparisons do not touch shared state.
        const std::lock_guard<std::mutex> lock (processor().memorySlotMutex);
        return processor().memorySlots[(size_t) i];
    }

    void setSlot (int i, const MemorySnapshot& s)
    {
        const std::lock_guard<std::mutex> lock (processor().memorySlotMutex);
        processor().memorySlots[(size_t) i] = s;
    }

    void resetCounts() { counts = {}; }

    OpenEditor session;
    KorvalentAudioProcessorEditor* editor = nullptr;
    HostCounts counts;
};

// The cases fix each message's text and duration; they also expect out-of-range slot indices to
// land on the nearest slot, so 9 reads D and -3 reads A.
TEST (StatusMessages, TheVocabulary)
{
    struct Case
    {
        StatusMessages::Message message;
        const char* text;
        int ticks;
    };

    const Case cases[] {
        { StatusMessages::masteringMode (true), "MASTERING MODE", 42 },
        { StatusMessages::masteringMode (false), "LIVE MODE", 42 },
        { StatusMessages::lowFocus (true), "LOW FOCUS ON", 42 },
        { StatusMessages::lowFocus (false), "LOW FOCUS OFF", 42 },
        { StatusMessages::autoLevel (true), "AUTO LEVEL ON", 42 },
        { StatusMessages::autoLevel (false), "AUTO LEVEL OFF", 42 },
        { StatusMessages::copiedTo (2), "COPIED TO C", 48 },
        { StatusMessages::copiedTo (9), "COPIED TO D", 48 },
        { StatusMessages::recalled (-3), "RECALLED A", 36 },
        { StatusMessages::resetSaved(), "RESET SAVED", 48 },
        { StatusMessages::openingWebsite(), "OPENING WEBSITE", 45 },
        { StatusMessages::openingManual(), "OPENING MANUAL", 45 },
        { StatusMessages::manualUnavailable(), "MANUAL UNAVAILABLE", 90 },
        { StatusMessages::audition (0), "AUDITION BASS", 24 },
        { StatusMessages::audition (1), "AUDITION LOW MID", 24 },
        { StatusMessages::audition (2), "AUDITION MID", 24 },
        { StatusMessages::audition (3), "AUDITION HIGH", 24 },
        { StatusMessages::truthGraph (true), "TRUTH GRAPH ON", 60 },
        { StatusMessages::truthGraph (false), "TRUTH GRAPH OFF", 60 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.message.text, juce::String (c.text));
        // The case's text is streamed into the failure so that a wrong tick count names its
        // message.
        EXPECT_EQ (c.message.ticks, c.ticks) << c.text;
    }
}

// A message lasts exactly its tick count: after 35 of 36 ticks it still shows, and the 36th clears
// it, bringing back the standing text for the active, unmodified slot A.
TEST_F (EditorCommands, AMessageStaysItsTicksThenTheStandingTextReturns)
{
    editor->showStatusMessage ("RECALLED B", 36);
    tick (*editor, 35);
    EXPECT_EQ (statusText (*editor), "RECALLED B");
    tick (*editor);
    EXPECT_EQ (statusText (*editor), "SLOT A");
    EXPECT_TRUE (editor->statusMessage.isEmpty());

    editor->showStatusMessage ("X", -5);
    // A negative duration leaves the countdown at 0, so the message is never shown.
    EXPECT_EQ (editor->statusTicks, 0);
    EXPECT_EQ (statusText (*editor), "SLOT A");
}

TEST_F (EditorCommands, CopyThenSlotC)
{
    set ("bass", 3.0f);
    set ("hpf", 1.0f);
    // The two parameter edits happen before the reset, so the copy alone must account for one
    // non-parameter announcement and no parameter changes.
    resetCounts();

    clickButton (*editor, editor->copyButton);
    EXPECT_TRUE (editor->copyMode);
    // Arming COPY holds the auto-save back until a slot is chosen.
    EXPECT_TRUE (processor().memoryAutoSaveHold);
    EXPECT_EQ (statusText (*editor), "COPY -> SELECT SLOT");

    // Slot buttons are indexed from 0, so index 2 is C.
    clickButton (*editor, editor->slotButtons[2]);
    EXPECT_TRUE (memorySnapshotsMatch (slot (2), processor().captureCurrentMemorySnapshot()));
    EXPECT_EQ (slot (2).bass, 3.0f);
    EXPECT_EQ (processor().activeMemorySlot.load(), 2);
    EXPECT_EQ (editor->lastActiveSlot, 2);
    EXPECT_FALSE (editor->copyMode);
    EXPECT_FALSE (processor().memoryAutoSaveHold);
    EXPECT_EQ (editor->statusMessage, "COPIED TO C");
    EXPECT_EQ (editor->statusTicks, 48);
    EXPECT_EQ (counts.nonParameterState, 1);
    EXPECT_EQ (counts.parameters, 0);

    // Once the 48 ticks run out, the standing text names the newly active slot.
    tick (*editor, 48);
    EXPECT_EQ (statusText (*editor), "SLOT C");
}

TEST_F (EditorCommands, CopyPressedTwiceDisarms)
{
    clickButton (*editor, editor->copyButton);
    clickButton (*editor, editor->copyButton);
    EXPECT_FALSE (editor->copyMode);
    EXPECT_FALSE (processor().memoryAutoSaveHold);
    EXPECT_TRUE (editor->statusMessage.isEmpty());
    EXPECT_EQ (editor->statusTicks, 0);
    EXPECT_EQ (statusText (*editor), "SLOT A");
    // Arming and disarming COPY changes nothing the host can see.
    EXPECT_EQ (counts.nonParameterState + counts.parameters, 0);
}

TEST_F (EditorCommands, ResetOnceThenNothingDisarmsAfter72Ticks)
{
    set ("mid", -2.5f);
    const auto before = processor().captureCurrentMemorySnapshot();
    const auto slotA = slot (0);
    resetCounts();

    // RESET is armed with a 72-tick countdown, and the auto-save is held back while it is armed.
    clickButton (*editor, editor->resetButton);
    EXPECT_TRUE (editor->resetArmed);
    EXPECT_EQ (editor->resetArmTicks, 72);
    EXPECT_TRUE (processor().memoryAutoSaveHold);
    EXPECT_EQ (statusText (*editor), "RESET?");

    // At 71 ticks the prompt still stands; the 72nd tick disarms it and releases the hold.
    tick (*editor, 71);
    EXPECT_EQ (statusText (*editor), "RESET?");
    EXPECT_TRUE (processor().memoryAutoSaveHold);
    tick (*editor);
    EXPECT_FALSE (editor->resetArmed);
    EXPECT_FALSE (processor().memoryAutoSaveHold);
    // The standing text reads modified because the mid edit differs from slot A, and no auto-save
    // timer step runs in this test to store it.
    EXPECT_EQ (statusText (*editor), "A MODIFIED");

    EXPECT_TRUE (memorySnapshotsMatch (processor().captureCurrentMemorySnapshot(), before));
    EXPECT_TRUE (memorySnapshotsMatch (slot (0), slotA));
    EXPECT_EQ (counts.nonParameterState + counts.parameters, 0);
}

// Fourteen parameters are edited. A confirmed reset puts eleven of them to 0 and eqBlend to 1,
// while masteringMode and bypass keep their edited value of 1.
TEST_F (EditorCommands, ResetTwiceRestoresTheDefaultsButNotModeAndBypass)
{
    const std::map<const char*, float> edited { { "bass", 4.0f },    { "lowMid", -3.0f },   { "mid", 2.5f },
                                                { "high", -8.0f },   { "colour", 0.6f },    { "eqBlend", 0.25f },
                                                { "lowMidSmart", 1 }, { "midSmart", 1 },     { "hpf", 1 },
                                                { "lpf", 1 },         { "lowFocus", 1 },     { "autoMatch", 1 },
                                                { "masteringMode", 1 }, { "bypass", 1 } };
    for (const auto& [id, v] : edited)
        set (id, v);
    // B is made active and holds the edited state, so the reset's effect on the active slot shows:
    // it becomes a default snapshot.
    processor().activeMemorySlot = 1;
    setSlot (1, processor().captureCurrentMemorySnapshot());
    resetCounts();

    clickButton (*editor, editor->resetButton);
    clickButton (*editor, editor->resetButton);

    for (const auto* id : { "bass", "lowMid", "mid", "high", "colour", "lowMidSmart", "midSmart", "hpf", "lpf", "lowFocus",
                            "autoMatch" })
        EXPECT_EQ (value (id), 0.0f) << id;
    EXPECT_EQ (value ("eqBlend"), 1.0f);
    EXPECT_EQ (value ("masteringMode"), 1.0f);
    EXPECT_EQ (value ("bypass"), 1.0f);

    EXPECT_TRUE (memorySnapshotsMatch (slot (1), MemorySnapshot {}));
    EXPECT_EQ (processor().activeMemorySlot.load(), 1);
    EXPECT_FALSE (editor->resetArmed);
    EXPECT_FALSE (processor().memoryAutoSaveHold);
    EXPECT_EQ (editor->statusMessage, "RESET SAVED");
    EXPECT_EQ (editor->statusTicks, 48);
    EXPECT_FALSE (editor->lastSlotModified);
    // The editor's cached slider and switch values must agree with the reset parameters: five
    // zeros followed by eqBlend's 1.
    EXPECT_EQ (editor->lastSliderValues, (std::array<float, 6> { 0, 0, 0, 0, 0, 1 }));
    EXPECT_EQ (editor->lastToggleStates, (std::array<bool, 6> {}));

    // Twelve parameter sets, each seen by the host; the slot's new content announced once.
    EXPECT_EQ (counts.parameters, 12);
    EXPECT_EQ (counts.nonParameterState, 1);
}

// Each command ends the other one when pressed, but the auto-save hold stays in place for as long
// as either is armed.
TEST_F (EditorCommands, TheModesArePassedOneToAnother)
{
    // COPY, then RESET: reset armed, copy off, the hold kept.
    clickButton (*editor, editor->copyButton);
    clickButton (*editor, editor->resetButton);
    EXPECT_FALSE (editor->copyMode);
    EXPECT_TRUE (editor->resetArmed);
    EXPECT_TRUE (processor().memoryAutoSaveHold);

    // RESET armed, then COPY: copy mode, the countdown gone.
    clickButton (*editor, editor->copyButton);
    EXPECT_TRUE (editor->copyMode);
    EXPECT_FALSE (editor->resetArmed);
    EXPECT_EQ (editor->resetArmTicks, 0);
    EXPECT_TRUE (processor().memoryAutoSaveHold);

    // RESET armed, then a slot button: a plain recall, both commands ended.
    clickButton (*editor, editor->resetButton);
    // With RESET armed, a slot button disarms it and performs an ordinary recall of D.
    clickButton (*editor, editor->slotButtons[3]);
    EXPECT_FALSE (editor->resetArmed);
    EXPECT_FALSE (editor->copyMode);
    EXPECT_FALSE (processor().memoryAutoSaveHold);
    EXPECT_EQ (editor->statusMessage, "RECALLED D");
}

// Leaving slot A first stores its edited state into A, then B's snapshot is applied to the
// parameters.
TEST_F (EditorCommands, RecallOfBAfterEditingA)
{
    MemorySnapshot b;
    b.mid = -3.0f;
    b.colour = 0.4f;
    b.hpf = true;
    b.lowFocus = true;
    setSlot (1, b);

    set ("bass", 5.0f);
    set ("lpf", 1.0f);
    const auto editedA = processor().captureCurrentMemorySnapshot();
    resetCounts();

    clickButton (*editor, editor->slotButtons[1]);

    EXPECT_TRUE (memorySnapshotsMatch (slot (0), editedA));
    EXPECT_TRUE (memorySnapshotsMatch (processor().captureCurrentMemorySnapshot(), b));
    EXPECT_EQ (value ("bass"), 0.0f);
    EXPECT_EQ (value ("mid"), -3.0f);
    EXPECT_EQ (value ("lpf"), 0.0f);
    EXPECT_EQ (value ("hpf"), 1.0f);
    EXPECT_EQ (processor().activeMemorySlot.load(), 1);
    EXPECT_EQ (editor->statusMessage, "RECALLED B");
    EXPECT_EQ (editor->statusTicks, 36);
    EXPECT_EQ (editor->lastActiveSlot, 1);
    EXPECT_FALSE (editor->lastSlotModified);
    // No auto-save is left pending, so the recall's own parameter sets are not later saved back as
    // an edit of B.
    EXPECT_FALSE (processor().memoryAutoSavePending.load());

    EXPECT_EQ (counts.nonParameterState, 1);
    // The recall sets all twelve parameters, changed or not, and each one is counted, as in the
    // reset test.
    EXPECT_EQ (counts.parameters, 12);

    // The sliders and switches follow through their attachments.
    EXPECT_EQ (editor->midSlider.getValue(), -3.0);
    EXPECT_TRUE (editor->lowFocusButton.getToggleState());
}

TEST_F (EditorCommands, ClickingTheActiveSlotRefreshesItAndRecallsItUnchanged)
{
    set ("high", 6.5f);
    const auto live = processor().captureCurrentMemorySnapshot();

    // Clicking the active slot stores the live state into it, then recalls that same state, so no
    // parameter moves.
    clickButton (*editor, editor->slotButtons[0]);
    EXPECT_TRUE (memorySnapshotsMatch (slot (0), live));
    EXPECT_TRUE (memorySnapshotsMatch (processor().captureCurrentMemorySnapshot(), live));
    EXPECT_EQ (value ("high"), 6.5f);
    EXPECT_EQ (editor->statusMessage, "RECALLED A");
    EXPECT_EQ (statusText (*editor), "RECALLED A");
    tick (*editor, 36);
    EXPECT_EQ (statusText (*editor), "SLOT A");
}

// Each click posts both smart centres to the pending fields, but it moves the current centres only
// where the slot's switch is on. For example, with only lowMidSmart on, the flags are 1, the
// current low-mid becomes 250 and the mid stays 2050.
TEST_F (EditorCommands, RecallPostsTheSmartCentresWhereTheSlotsSmartSwitchIsOn)
{
    struct Case
    {
        bool lowMidSmart, midSmart;
        int flags;
        float lowMidHz, midHz;
    };

    for (const auto c : { Case { false, false, 0, 362.0f, 2050.0f }, Case { false, true, 2, 362.0f, 3000.0f },
                          Case { true, false, 1, 250.0f, 2050.0f }, Case { true, true, 3, 250.0f, 3000.0f } })
    {
        // The current centres are restored before every case, so each case starts from the same
        // 362 and 2050.
        processor().currentLowMidCentreHz = 362.0f;
        processor().currentMidCentreHz = 2050.0f;

        MemorySnapshot target;
        target.lowMidSmart = c.lowMidSmart;
        target.midSmart = c.midSmart;
        target.lowMidSmartCentreHz = 250.0f;
        target.midSmartCentreHz = 3000.0f;
        setSlot (2, target);

        const int sequence = processor().pendingCentreSequence.load();
        clickButton (*editor, editor->slotButtons[2]);

        // The tests expect one recall to advance the sequence counter by 2.
        EXPECT_EQ (processor().pendingCentreSequence.load(), sequence + 2);
        // Bit 0 of the flags stands for low-mid and bit 1 for mid, so both switches on gives 3.
        EXPECT_EQ (processor().pendingCentreFlags.load(), c.flags);
        EXPECT_EQ (processor().pendingLowMidCentreHz.load(), 250.0f);
        EXPECT_EQ (processor().pendingMidCentreHz.load(), 3000.0f);
        EXPECT_EQ (processor().currentLowMidCentreHz.load(), c.lowMidHz);
        EXPECT_EQ (processor().currentMidCentreHz.load(), c.midHz);

        // Leave C with its switches off for the next case.
        clickButton (*editor, editor->slotButtons[0]);
    }
}

TEST_F (EditorCommands, ModeSwitchesAnnounceTheirState)
{
    struct Case
    {
        juce::ToggleButton* button;
        const char* id;
        const char* on;
        const char* off;
    };

    for (const auto& c : { Case { &editor->masteringModeButton, "masteringMode", "MASTERING MODE", "LIVE MODE" },
                           Case { &editor->lowFocusButton, "lowFocus", "LOW FOCUS ON", "LOW FOCUS OFF" },
                           Case { &editor->autoMatchButton, "autoMatch", "AUTO LEVEL ON", "AUTO LEVEL OFF" } })
    {
        // A click toggles the switch; the parameter follows through the attachment.
        editor->statusMessage = {};
        // A synchronous notification makes the switch's click handler and its attachment run
        // before the checks that follow.
        c.button->setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (editor->statusMessage, c.on);
        EXPECT_EQ (editor->statusTicks, 42);
        EXPECT_EQ (value (c.id), 1.0f);

        // The host changes the parameter.
        set (c.id, 0.0f);
        // A change coming from the host side produces the matching off message, with the same
        // 42-tick duration.
        EXPECT_EQ (editor->statusMessage, c.off) << c.id;
        EXPECT_EQ (editor->statusTicks, 42);

        // Pointing at the switch, pressing it without letting go, leaving it: no change of its
        // state, so no message.
        editor->statusMessage = {};
        editor->statusTicks = 0;
        // Hover, press and release states alone never toggle the switch, so none of them may post
        // a message or start a countdown.
        for (const auto state : { juce::Button::buttonOver, juce::Button::buttonDown, juce::Button::buttonNormal })
        {
            c.button->setState (state);
            EXPECT_TRUE (editor->statusMessage.isEmpty()) << c.id << " " << (int) state;
            EXPECT_EQ (editor->statusTicks, 0);
        }
    }
}

TEST_F (EditorCommands, SavingThenSlotWhileTheAutoSaveRuns)
{
    clickButton (*editor, editor->slotButtons[1]);
    tick (*editor, 36);
    ASSERT_EQ (statusText (*editor), "SLOT B");

    set ("lowMid", 1.5f);
    // One timer step notices the change and marks a save pending, so the next editor tick shows B
    // as saving.
    processor().processMemoryAutoSaveTimer(); // the processor's 8 ms timer notices the change
    tick (*editor);
    EXPECT_EQ (statusText (*editor), "B SAVING");

    // Armed COPY holds the save back however long it waits.
    clickButton (*editor, editor->copyButton);
    // Even after 200 timer steps with COPY armed, the save is still pending and B still counts as
    // modified.
    for (int i = 0; i < 200; ++i)
        processor().processMemoryAutoSaveTimer();
    EXPECT_TRUE (processor().memoryAutoSavePending.load());
    EXPECT_TRUE (processor().isActiveMemorySlotModified());
    clickButton (*editor, editor->copyButton);

    // Once COPY is disarmed, 60 timer steps are enough here for the save to land in B.
    for (int i = 0; i < 60; ++i)
        processor().processMemoryAutoSaveTimer();
    tick (*editor);
    EXPECT_EQ (statusText (*editor), "SLOT B");
    EXPECT_EQ (slot (1).lowMid, 1.5f);

    // Closing the window with RESET armed lets the auto-save run again.
    clickButton (*editor, editor->resetButton);
    EXPECT_TRUE (processor().memoryAutoSaveHold);
    // Closing the editor while RESET is armed releases the hold.
    session.close();
    EXPECT_FALSE (processor().memoryAutoSaveHold);
}

//==============================================================================
// The launchers recorded instead of started.
struct RecordedLaunches
{
    // The override's lambdas capture this, so the object must stay where it is. They read result
    // at call time, so changing result between clicks changes what the next launch returns.
    RecordedLaunches()
        : scope ({ [this] (const juce::URL& url)
                   {
                       urls.add (url.toString (true));
                       return result;
                   },
                   [this] (const juce::File& file)
                   {
                       documents.add (file);
                       return result;
                   } })
    {
    }

    bool result = true;
    juce::StringArray urls;
    juce::Array<juce::File> documents;
    // The override is declared last, so it is set up after the members it writes to and is torn
    // down before them.
    ExternalLaunch::ScopedOverride scope;
};

TEST_F (EditorCommands, WebsiteOpensTheMakersAddressAndAlwaysSaysSo)
{
    RecordedLaunches launches;
    // clickButton asserts that a button is visible and on top at its centre, so the info button is
    // clicked before the website button is reached.
    clickButton (*editor, editor->infoButton);

    for (const bool started : { true, false })
    {
        launches.result = started;
        clickButton (*editor, editor->websiteButton);
        EXPECT_EQ (editor->statusMessage, "OPENING WEBSITE");
        EXPECT_EQ (editor->statusTicks, 45);
    }
    // Both clicks record the address and show the same message, whether or not the launch reports
    // that it started.
    EXPECT_EQ (launches.urls, juce::StringArray ("https://ondrel-dsp.example", "https://ondrel-dsp.example"));
    EXPECT_TRUE (launches.documents.isEmpty());
}

// Each test gets a temporary home folder, with XDG_CONFIG_HOME cleared, so the manual cache is
// expected under that home's .config folder.
class EditorManual : public EditorCommands
{
protected:
    void SetUp() override
    {
        // The home folder is created before the base SetUp; if this assertion fails, SetUp returns
        // before the editor opens.
        ASSERT_TRUE (home.getFile().createDirectory());
        EditorCommands::SetUp();
        clickButton (*editor, editor->infoButton);
    }

    juce::File folder() const { return home.getFile().getChildFile (".config/Ondrel DSP/Korvalent"); }
    juce::File cacheFile() const { return folder().getChildFile ("Korvalent_Manual_eng.pdf"); }

    bool holdsTheManual (const juce::File& file) const
    {
        juce::MemoryBlock bytes;
        // The check compares the whole file byte for byte with the embedded PDF, sizes included.
        return file.loadFileAsData (bytes)
               && bytes == juce::MemoryBlock (KorvalentEmbeddedManual::pdfData, (size_t) KorvalentEmbeddedManual::pdfDataSize);
    }

#if JUCE_LINUX || JUCE_BSD
    // The manual button pressed in a child process whose files may not grow past `limitBytes`
    // (with SIGXFSZ ignored, a write past it fails instead of ending the process). Gives the
    // status message and the number of documents opened there, or why the child did not report.
    juce::String clickManualWithFileSizeLimit (rlim_t limitBytes)
    {
        int channel[2] {};
        if (pipe (channel) != 0)
            return "no pipe";

        const pid_t child = fork();
        if (child < 0)
            return "no child";

        if (child == 0)
        {
            close (channel[0]);
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending
            // the child.
            std::signal (SIGXFSZ, SIG_IGN);
            const rlimit limit { limitBytes, limitBytes };
            // If the limit cannot be set, the report says so, and it will not match any expected
            // result.
            const bool limited = setrlimit (RLIMIT_FSIZE, &limit) == 0;
            const int openedBefore = launches.documents.size();

            // The click runs in the child's copy of the editor and of launches, so the parent's
            // records stay unchanged and the outcome comes back only through the pipe.
            editor->manualButton.onClick();

            const auto report = (limited ? editor->statusMessage : juce::String ("no limit")) + ", "
                                + juce::String (launches.documents.size() - openedBefore) + " opened";
            const std::string bytes = report.toStdString();
            for (size_t sent = 0; sent < bytes.size();)
            {
                // A short or failed write to the pipe ends the child with status 2, which the
                // parent reports as an unfinished child.
                const auto n = ::write (channel[1], bytes.data() + sent, bytes.size() - sent);
                if (n <= 0)
                    _exit (2);
                sent += (size_t) n;
            }
            _exit (0); // nothing of the parent's state is torn down here
        }

        // The parent closes its own write end; otherwise the read below would never see
        // end-of-file after the child exits.
        close (channel[1]);
        std::string report;
        char buffer[256];
        for (ssize_t n; (n = ::read (channel[0], buffer, sizeof (buffer))) > 0;)
            report.append (buffer, (size_t) n);
        close (channel[0]);

        int status = 0;
        // A report is trusted only if the child exited normally with status 0.
        if (waitpid (child, &status, 0) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            return "the child did not finish";
        return report;
    }
#endif

    juce::TemporaryFile home;
    // The members are built in order, so the temporary file's path exists before HOME is pointed
    // at it.
    ScopedEnvironment homeVariable { "HOME", home.getFile().getFullPathName().toRawUTF8() };
    ScopedEnvironment configVariable { "XDG_CONFIG_HOME", nullptr };
    RecordedLaunches launches;
};

TEST_F (EditorManual, MissingIsWrittenThenOpened)
{
    clickButton (*editor, editor->manualButton);
    EXPECT_EQ (EmbeddedAssets::manualCacheFile(), cacheFile());
    EXPECT_TRUE (holdsTheManual (cacheFile()));
    EXPECT_EQ (launches.documents, juce::Array<juce::File> (cacheFile()));
    EXPECT_EQ (editor->statusMessage, "OPENING MANUAL");
    EXPECT_EQ (editor->statusTicks, 45);

    // Nothing is left beside it.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// Only the file's size is compared: a right-sized file of zeros is opened as it stands, while
// sizes of 0, 10 and one byte too many are rewritten.
TEST_F (EditorManual, RightSizedIsOpenedWithoutRewritingWrongSizedIsRewritten)
{
    ASSERT_TRUE (folder().createDirectory());

    // The right size with other bytes: taken as the manual and left alone.
    juce::MemoryBlock zeros (KorvalentEmbeddedManual::pdfDataSize, true);
    ASSERT_TRUE (cacheFile().replaceWithData (zeros.getData(), zeros.getSize()));
    clickButton (*editor, editor->manualButton);
    juce::MemoryBlock after;
    ASSERT_TRUE (cacheFile().loadFileAsData (after));
    EXPECT_EQ (after, zeros);
    EXPECT_EQ (editor->statusMessage, "OPENING MANUAL");

    for (const int size : { 0, 10, KorvalentEmbeddedManual::pdfDataSize + 1 })
    {
        juce::MemoryBlock wrong ((size_t) size, true);
        ASSERT_TRUE (cacheFile().replaceWithData (wrong.getData(), wrong.getSize()));
        clickButton (*editor, editor->manualButton);
        EXPECT_TRUE (holdsTheManual (cacheFile())) << size;
        EXPECT_EQ (editor->statusMessage, "OPENING MANUAL");
    }
    // There are four opens: the zero-filled file, plus the three rewritten sizes.
    EXPECT_EQ (launches.documents.size(), 4);
}

TEST_F (EditorManual, UnwritableFolderSaysUnavailableAndLosesNothing)
{
    // A file where the folder should be: nothing can be written there.
    ASSERT_TRUE (folder().getParentDirectory().createDirectory());
    // A plain file occupies the path where the cache folder should go, so the folder cannot be
    // created.
    ASSERT_TRUE (folder().replaceWithText ("keep me"));

    clickButton (*editor, editor->manualButton);
    EXPECT_EQ (editor->statusMessage, "MANUAL UNAVAILABLE");
    EXPECT_EQ (editor->statusTicks, 90);
    EXPECT_TRUE (launches.documents.isEmpty());
    EXPECT_EQ (folder().loadFileAsString(), "keep me");
    // The parent folder still holds only that file, so no stray file was written beside it.
    EXPECT_EQ (folder().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (EditorManual, ADirectoryInItsPlaceIsKept)
{
    // Creating a file inside the cache path turns that path into a directory, which must survive
    // the click.
    ASSERT_TRUE (cacheFile().getChildFile ("inside").create().wasOk());

    clickButton (*editor, editor->manualButton);
    EXPECT_EQ (editor->statusMessage, "MANUAL UNAVAILABLE");
    EXPECT_TRUE (cacheFile().getChildFile ("inside").existsAsFile());
    EXPECT_TRUE (launches.documents.isEmpty());
}

#if JUCE_LINUX || JUCE_BSD
// A write that stops part-way (a file-size limit far below the manual's size) replaces nothing:
// a copy already there stays whole and is still opened, and no partial file is left behind.
TEST_F (EditorManual, AWriteThatFailsPartWayLeavesTheCachedCopy)
{
    // An earlier edition of another size, so the button tries to replace it; larger than the
    // limit, so a write in place would cut it short.
    juce::MemoryOutputStream earlierEdition;
    earlierEdition << "%PDF-1.6\n% an earlier edition of the manual\n";
    // The earlier edition grows past 200000 bytes, well above the 65536-byte limit used below, so
    // writing over it in place would be cut short.
    while (earlierEdition.getDataSize() < 200000)
        earlierEdition << "filler of the earlier edition\n";
    earlierEdition << "%%EOF\n";
    ASSERT_NE ((int) earlierEdition.getDataSize(), KorvalentEmbeddedManual::pdfDataSize);

    struct Case
    {
        bool earlierCopy;
        const char* report;
    };

    for (const auto& c : { Case { true, "OPENING MANUAL, 1 opened" }, Case { false, "MANUAL UNAVAILABLE, 0 opened" } })
    {
        SCOPED_TRACE (c.earlierCopy ? "over an earlier copy" : "with no copy");
        // Each case starts from an empty folder, holding the earlier copy only in the first case.
        ASSERT_TRUE (folder().deleteRecursively());
        ASSERT_TRUE (folder().createDirectory());
        if (c.earlierCopy)
        {
            ASSERT_TRUE (cacheFile().replaceWithData (earlierEdition.getData(), earlierEdition.getDataSize()));
        }

        // 64 * 1024 is 65536 bytes, far below the manual's size, so the child's write fails
        // part-way through.
        EXPECT_EQ (clickManualWithFileSizeLimit (64 * 1024), juce::String (c.report));

        const auto left = folder().findChildFiles (juce::File::findFilesAndDirectories, false);
        if (c.earlierCopy)
        {
            // Only the earlier copy is left, with no partial file next to it.
            EXPECT_EQ (left, juce::Array<juce::File> (cacheFile()));
            juce::MemoryBlock after;
            ASSERT_TRUE (cacheFile().loadFileAsData (after));
            EXPECT_TRUE (after == earlierEdition.getMemoryBlock())
                << "the copy now has " << after.getSize() << " bytes";
        }
        else
        {
            EXPECT_TRUE (left.isEmpty()) << left[0].getFullPathName();
        }

        // Without the limit the same button writes the whole manual.
        clickButton (*editor, editor->manualButton);
        // Back in the parent, with no limit in force, the same button writes the whole manual.
        EXPECT_TRUE (holdsTheManual (cacheFile()));
    }
}
#endif

TEST_F (EditorManual, AViewerThatDoesNotStartIsReported)
{
    // The viewer is reported as not starting, yet the manual is still written to the cache; only
    // the status message reports it as unavailable.
    launches.result = false;
    clickButton (*editor, editor->manualButton);
    EXPECT_EQ (editor->statusMessage, "MANUAL UNAVAILABLE");
    EXPECT_EQ (editor->statusTicks, 90);
    EXPECT_TRUE (holdsTheManual (cacheFile()));
}
} // namespace
