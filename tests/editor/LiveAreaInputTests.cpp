// Every input of every live area's key moved alone, from a state the window has painted, then
// two ticks of the editor's timer with the window painted where asked after each: the window
// must show what a direct paint shows. The inputs come from the lists the keys are built from
// (LiveAreaKeys.h): each field of the display record, every element of a field the graph keys
// and the whole of a field it does not, and each editor input, moved the way its kind is moved
// (the pointer onto a button, a switch flipped, a slider moved) or, for editor state, the way
// that state moves. An input that moves alone without its area being repainted leaves a stale
// picture, which the cache's own check never sees, as nothing is painted. An input the keys take
// must also move its area's key; an input with no way to move it here fails by name.

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "EditorInput.h"
#include "SimulatedWindow.h"
#include "WindowSession.h"
#include "editor/CanvasCache.h"
#include "editor/paint/LiveAreaKeys.h"
#include "editor/paint/LiveAreas.h"
#include "engine/ProcessorHarness.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>

namespace
{
using namespace editortest;
using korvalent::testing::setParameter;
using LiveAreaKeys::EditorInput;
using LiveAreaKeys::InputKind;
using LiveAreaKeys::Record;
using LiveAreaKeys::Source;

juce::String areaName (const LiveAreaKeys::Keys& keys, int area)
{
    return area == LiveAreaKeys::wholeCanvasArea ? juce::String ("whole canvas")
                                                 : juce::String (keys.names[(size_t) area]);
}

std::uint64_t keyOf (const LiveAreaKeys::Keys& keys, int area)
{
    return area == LiveAreaKeys::wholeCanvasArea ? keys.wholeCanvas : keys.keys[(size_t) area];
}

// The record's fields, without the padding after them.
bool sameRecords (const Record& a, const Record& b)
{
    const auto& last = LiveAreaKeys::recordFields[std::size (LiveAreaKeys::recordFields) - 1];
    return std::memcmp (&a, &b, last.offset + last.size) == 0;
}

bool sameKeys (const LiveAreaKeys::Keys& a, const LiveAreaKeys::Keys& b)
{
    return a.keys == b.keys && a.wholeCanvas == b.wholeCanvas;
}

// Pixels that differ between two images of one size; where the first is.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Point<int>& first)
{
    const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData y (b, juce::Image::BitmapData::readOnly);
    int differing = 0;
    for (int row = 0; row < x.height; ++row)
    {
        if (std::memcmp (x.getLinePointer (row), y.getLinePointer (row), (size_t) (x.width * x.pixelStride)) == 0)
            continue;
        for (int column = 0; column < x.width; ++column)
            if (x.getPixelColour (column, row) != y.getPixelColour (column, row) && differing++ == 0)
                first = { column, row };
    }
    return differing;
}

// A value far enough from `v` to show wherever it is drawn, and within its field's range.
float movedValue (float v)
{
    if (std::abs (v) >= 1.0f)
        return v * 0.7f;
    return v >= 0.7f ? v - 0.3f : v + 0.3f;
}

// The audio thread's side of the display record's triple buffer.
void publish (KorvalentAudioProcessor& processor, const Record& record)
{
    const int slot =
        korvalent::freeVisualEqSlot (processor.publishedVisualEqIndex.load(), processor.readingVisualEqIndex.load());
    processor.visualEqStates[(size_t) slot] = record;
    processor.publishedVisualEqIndex.exchange (slot);
}

std::array<std::atomic<float>, 64>& analyserArray (KorvalentAudioProcessor& processor, int which)
{
    return which == 0   ? processor.perceptualLevel
           : which == 1 ? processor.perceptualPerceived
                        : processor.perceptualAudibility;
}

class LiveAreaInputs : public WindowSession
{
protected:
    // A second of music (noise over a bass tone), ticked but painted only at the end.
    void playMusic()
    {
        for (int tick = 0; tick < 30; ++tick)
        {
            juce::AudioBuffer<float> buffer (2, samplesPerTick);
            for (int n = 0; n < samplesPerTick; ++n, ++position)
            {
                const double t = (double) position / sampleRate;
                const double bass = 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * t);
                buffer.setSample (0, n, (float) (0.3 * noise (random) + bass));
                buffer.setSample (1, n, (float) (0.25 * noise (random) + bass));
            }
            juce::MidiBuffer midi;
            session.processor->processBlock (buffer, midi);
            editor->timerCallback();
        }
        window->paintUntilSettled();
    }

    // With the music stopped, ticks until nothing moves any more (animations eased, readouts
    // glided), then the window painted and kept as the state every move starts from.
    void settle (const juce::String& when)
    {
        int still = 0;
        auto keys = LiveAreaKeys::compute (*editor);
        for (int tick = 0; tick < 2000 && still < 3; ++tick)
        {
            editor->timerCallback();
            const auto now = LiveAreaKeys::compute (*editor);
            const bool glided = sameRecords (editor->smoothedVisualState, editor->latestVisualState);
            still = sameKeys (now, keys) && glided ? still + 1 : 0;
            keys = now;
        }
        if (still < 3)
        {
            editor->timerCallback();
            const auto now = LiveAreaKeys::compute (*editor);
            juce::String moving;
            for (int a = 0; a <= LiveAreaKeys::areaCount; ++a)
                if (keyOf (now, a) != keyOf (keys, a))
                    moving << " " << areaName (now, a) << ";";
            if (! sameRecords (editor->smoothedVisualState, editor->latestVisualState))
                moving << " the readouts' glide";
            FAIL() << when << ": the editor never came to rest; still moving:" << moving;
        }

        editor->repaint();
        window->paintUntilSettled();
        settledKeys = keys;
        settledImage = window->image.createCopy();
        settledRecord = editor->latestVisualState;
        ASSERT_EQ (window->image.getBounds(), paintDirectly().getBounds());
    }

    // Two ticks, each with the paints it asks for and the window against a direct paint: the
    // move's first consequences, then what goes on moving by itself (an animation, the audition
    // pulse), so that an input left out of the lists is seen if it moves on its own.
    void tickAndCompare (const juce::String& what, bool repaintAfterEachTick = false)
    {
        moveShowed = false;
        for (int tick = 1; tick <= 2; ++tick)
        {
            editor->timerCallback();
            if (repaintAfterEachTick)
                editor->repaint();
            window->paintUntilSettled();

            juce::Point<int> first;
            const auto& direct = paintDirectly();
            const int differing = differingPixels (window->image, direct, first);
            EXPECT_EQ (differing, 0) << what << " moved alone: after tick " << tick
                                     << " the window differs from a direct paint in " << differing
                                     << " pixels, first at device " << first.toString();
            moveShowed = moveShowed || differingPixels (settledImage, direct, first) > 0;
        }
    }

    // The editor painted whole and directly, as SimulatedWindow::paintDirectly paints it, into one
    // image kept for the whole test (a large image made afresh for every check is slow under the
    // address sanitizer).
    const juce::Image& paintDirectly()
    {
        if (directImage.getBounds() != window->image.getBounds())
            directImage = juce::Image (juce::Image::ARGB, window->image.getWidth(), window->image.getHeight(), true);
        else
            directImage.clear (directImage.getBounds());
        juce::Graphics g (directImage);
        g.addTransform (juce::AffineTransform::scale (window->deviceScale));
        editor->paintEntireComponent (g, true);
        return directImage;
    }

    // Back to the settled state after a move: ticks until the keys are as they were, then a
    // repaint asked for (some moves are put back behind the timer's back). The window must then
    // show the settled picture again.
    void putBack (const juce::String& what)
    {
        const auto settledAgain = [this]
        {
            return sameKeys (LiveAreaKeys::compute (*editor), settledKeys)
                   && sameRecords (editor->latestVisualState, settledRecord)
                   && sameRecords (editor->smoothedVisualState, settledRecord);
        };
        editor->timerCallback();
        for (int tick = 0; tick < 300 && ! settledAgain(); ++tick)
            editor->timerCallback();
        editor->repaint();
        window->paintUntilSettled();

        juce::Point<int> first;
        if (! settledAgain() || differingPixels (window->image, settledImage, first) != 0)
        {
            ADD_FAILURE() << what << ": the editor did not come back to its settled state";
            settle ("after " + what);
        }
    }

    void expectKeyMoved (const LiveAreaKeys::Keys& before, int area, const juce::String& what)
    {
        const auto after = LiveAreaKeys::compute (*editor);
        EXPECT_NE (keyOf (after, area), keyOf (before, area))
            << what << " moved, but the key of the " << areaName (after, area) << " that lists it did not";
    }

    // Each field of the display record alone: every element of a field the graph keys (so that
    // a partial omission shows), a field it does not key all at once. A keyed element must move
    // the key of `area` and show; every move must leave the window as a direct paint.
    void moveEachRecordField (int area, const juce::String& mode, bool everything)
    {
        for (const auto& field : LiveAreaKeys::recordFields)
        {
            const int moves = field.anyKeyed() ? field.elementCount() : 1;
            for (int move = 0; move < moves; ++move)
            {
                if (! everything && field.keyed (move))
                    continue;
                auto record = settledRecord;
                auto* bytes = reinterpret_cast<unsigned char*> (&record) + field.offset;
                const int first = field.anyKeyed() ? move : 0,
                          last = field.anyKeyed() ? move + 1 : field.elementCount();
                for (int element = first; element < last; ++element)
                {
                    auto* at = bytes + (size_t) element * field.elementSize;
                    if (field.elementSize == sizeof (float))
                    {
                        float v;
                        std::memcpy (&v, at, sizeof (v));
                        v = movedValue (v);
                        std::memcpy (at, &v, sizeof (v));
                    }
                    else
                    {
                        ASSERT_EQ (field.elementSize, sizeof (bool)) << field.name;
                        bool b;
                        std::memcpy (&b, at, sizeof (b));
                        b = ! b;
                        std::memcpy (at, &b, sizeof (b));
                    }
                }

                const juce::String what = mode + ", display record " + field.name
                                          + (moves > 1 ? "[" + juce::String (move) + "]" : juce::String())
                                          + (field.anyKeyed() && ! field.keyed (move) ? " (not keyed)" : "");
                // The timer compares the record's floats; the mode flag moves with MASTER, whose
                // animation asks for the repaints.
                const bool modeFlag = field.offset == offsetof (Record, masteringModeActive);
                const auto before = LiveAreaKeys::compute (*editor);
                publish (*session.processor, record);
                tickAndCompare (what, modeFlag);
                const auto after = LiveAreaKeys::compute (*editor);
                for (int a = 0; a <= LiveAreaKeys::areaCount; ++a)
                    movedByRecord[(size_t) a] = movedByRecord[(size_t) a] || keyOf (after, a) != keyOf (before, a);
                if (field.keyed (move))
                {
                    expectKeyMoved (before, area, what + " (marked keyed)");
                    EXPECT_TRUE (moveShowed) << what << ": the move does not show, so it proves nothing";
                }

                publish (*session.processor, settledRecord);
                putBack (what);
                if (HasFatalFailure())
                    return;
            }
        }
    }

    // How an editor input of each kind, or of each source of editor state, is moved here; it
    // returns what puts it back. Empty when there is none.
    std::function<void()> move (const EditorInput& input)
    {
        auto& e = *editor;
        auto& processor = *session.processor;
        const auto title = CanvasLayout::mappingFor (e).toWindow (juce::Point<float> (100.0f, 30.0f)).roundToInt();

        switch (input.kind)
        {
            case InputKind::pointerOver:
            case InputKind::buttonOver:
            case InputKind::buttonDown:
            {
                auto* button = LiveAreaKeys::buttonOf (e, input);
                const bool popup = ! button->isVisible(); // the popup's buttons show only with it open
                if (popup)
                {
                    e.infoClicked();
                    e.timerCallback();
                    window->paintUntilSettled();
                }
                EXPECT_TRUE (button->isVisible()) << input.name;
                const bool press = input.kind == InputKind::buttonDown;
                window->movePointerOnto (*button, press);
                EXPECT_TRUE (press ? button->isDown() : button->isMouseOver()) << input.name;
                return [this, &e, title, press, popup]
                {
                    if (press) // dragged off before the release, so nothing is clicked
                        window->movePointerTo (e, title, true);
                    window->movePointerTo (e, title);
                    if (popup)
                        e.popupBackdropClicked();
                };
            }
            case InputKind::toggleState:
            {
                auto* button = LiveAreaKeys::buttonOf (e, input);
                const bool was = button->getToggleState();
                const auto animations = e.toggleAnimations;
                button->setToggleState (! was, juce::dontSendNotification);
                return [&e, button, was, animations]
                {
                    button->setToggleState (was, juce::dontSendNotification);
                    e.toggleAnimations = animations;
                };
            }
            case InputKind::sliderValue:
            {
                auto* slider = LiveAreaKeys::sliderOf (e, input);
                const double was = slider->getValue();
                const auto range = slider->getRange();
                slider->setValue (was < range.getStart() + 0.5 * range.getLength() ? was + 0.3 * range.getLength()
                                                                                   : was - 0.3 * range.getLength(),
                                  juce::dontSendNotification);
                return [slider, was] { slider->setValue (was, juce::dontSendNotification); };
            }
            case InputKind::state:
                break;
        }

        const auto index = (size_t) juce::jmax (0, input.index);
        switch (input.source)
        {
            case Source::toggleAnimation:
            {
                const float was = e.toggleAnimations[index];
                e.toggleAnimations[index] = 0.5f;
                return [&e, index, was] { e.toggleAnimations[index] = was; };
            }
            case Source::activeSlot:
            case Source::statusText: // the letter of the active slot changes
            {
                const int was = processor.activeMemorySlot.load();
                processor.activeMemorySlot.store ((was + 1) % 4);
                return [&processor, was] { processor.activeMemorySlot.store (was); };
            }
            case Source::slotModified:
            {
                auto& slot = processor.memorySlots[(size_t) processor.activeMemorySlot.load()];
                const bool modified = processor.isActiveMemorySlotModified();
                const auto current = processor.captureCurrentMemorySnapshot();
                const std::lock_guard<std::mutex> lock (processor.memorySlotMutex);
                const auto was = slot;
                if (modified)
                    slot = current;
                else
                    slot.colour = slot.colour > 0.5f ? 0.0f : 1.0f;
                return [&processor, &slot, was]
                {
                    const std::lock_guard<std::mutex> lockToPutBack (processor.memorySlotMutex);
                    slot = was;
                };
            }
            case Source::copyArmed:
                e.copyMode = ! e.copyMode;
                e.repaint();
                return [&e] { e.copyMode = ! e.copyMode; };
            case Source::resetArmed:
                e.resetArmed = ! e.resetArmed;
                e.repaint();
                return [&e] { e.resetArmed = ! e.resetArmed; };
            case Source::statusHighlight: // a countdown with no message of its own
                e.statusTicks = 3;
                e.repaint();
                return [&e] { e.statusTicks = 0; };
            case Source::hoveredBand:
                moveOverEditor (e, LiveAreas::bandLabel (3 - input.index).getCentre());
                EXPECT_EQ (e.hoveredBand, input.index) << input.name;
                return [&e] { moveOverEditor (e, { 450.0f, 200.0f }); };
            case Source::auditionedBand:
                e.auditionedBand = input.index < 0 ? 2 : input.index;
                return [&e]
                {
                    e.auditionedBand = -1;
                    e.auditionPhase = 0.0f;
                };
            case Source::auditionPulse: // an audition under way, then one more step of its pulse
                e.auditionedBand = 2;
                e.timerCallback();
                window->paintUntilSettled();
                return [&e]
                {
                    e.auditionedBand = -1;
                    e.auditionPhase = 0.0f;
                };
            case Source::analyserSwitch:
                processor.perceptualTruthEnabled.store (! processor.perceptualTruthEnabled.load());
                return [&processor]
                { processor.perceptualTruthEnabled.store (! processor.perceptualTruthEnabled.load()); };
            case Source::analyserData:
            {
                auto& values = analyserArray (processor, input.index);
                std::array<float, 64> was;
                for (size_t band = 0; band < was.size(); ++band)
                {
                    was[band] = values[band].load();
                    values[band].store (0.3f + 0.6f * was[band]);
                }
                return [&values, was]
                {
                    for (size_t band = 0; band < was.size(); ++band)
                        values[band].store (was[band]);
                };
            }
            case Source::meterLevel:
            {
                auto& meter = processor.masteringProtectionMeters[index];
                const float was = meter.load();
                meter.store (was > 0.5f ? 0.1f : 0.8f);
                return [&meter, was] { meter.store (was); };
            }
            case Source::popupOpen:
                e.infoClicked();
                return [&e] { e.popupBackdropClicked(); };
            case Source::bypass:
                setParameter (processor, "bypass", 1.0f);
                return [&processor] { setParameter (processor, "bypass", 0.0f); };

            case Source::displayRecord: // moved field by field
            case Source::shownMode: // moved by the record's mode flag
            case Source::readoutText: // moved by the record's gains and mid/side readouts
            case Source::slotButton:
            case Source::copyButton:
            case Source::resetButton:
            case Source::masterButton:
            case Source::infoButton:
            case Source::lowFocusButton:
            case Source::autoMatchButton:
            case Source::manualButton:
            case Source::websiteButton:
            case Source::hpfButton:
            case Source::lpfButton:
            case Source::midSmartButton:
            case Source::lowMidSmartButton:
            case Source::highSlider:
            case Source::midSlider:
            case Source::lowMidSlider:
            case Source::bassSlider:
            case Source::colourSlider:
            case Source::eqBlendSlider:
                break;
        }
        return {};
    }

    static bool movedThroughTheRecord (Source source)
    {
        return source == Source::displayRecord || source == Source::shownMode || source == Source::readoutText;
    }

    static bool shownInMode (const EditorInput& input, bool master)
    {
        return input.shownIn == LiveAreaKeys::ShownIn::bothModes
               || (input.shownIn == LiveAreaKeys::ShownIn::masterMode) == master;
    }

    // The inputs of the lists in the settled state of one mode: everything, or only what the
    // keys leave out in one mode and take in the other (the unkeyed record elements, the inputs
    // shown in one mode). An input the keys take in both modes moves its key in either; its
    // repaint is then checked by the cache's own check, in every test.
    void moveEveryInput (bool master, bool everything)
    {
        const juce::String mode = master ? "Master mode" : "Live mode";
        movedByRecord.fill (false);

        for (const auto& input : LiveAreaKeys::editorInputs)
            if (input.source == Source::displayRecord)
                moveEachRecordField (input.area, mode, everything);

        // Each input once, though several areas may list it.
        for (size_t i = 0; i < std::size (LiveAreaKeys::editorInputs); ++i)
        {
            const auto& input = LiveAreaKeys::editorInputs[i];
            const juce::String what = mode + ", " + input.name;
            bool listedBefore = false;
            for (size_t j = 0; j < i; ++j)
            {
                const auto& other = LiveAreaKeys::editorInputs[j];
                listedBefore =
                    listedBefore
                    || (other.kind == input.kind && other.source == input.source && other.index == input.index);
            }
            if (listedBefore || (! everything && input.shownIn == LiveAreaKeys::ShownIn::bothModes))
                continue;

            if (movedThroughTheRecord (input.source))
            {
                if (input.source != Source::displayRecord && shownInMode (input, master))
                {
                    EXPECT_TRUE (movedByRecord[(size_t) input.area])
                        << what << ": no field of the display record moved the key of the "
                        << areaName (settledKeys, input.area) << " that lists it";
                }
                continue;
            }

            const auto before = LiveAreaKeys::compute (*editor);
            const auto putBackTheMove = move (input);
            if (! putBackTheMove)
            {
                ADD_FAILURE() << what << ": no way to move this input alone here";
                continue;
            }
            // The moves that set things up first (the popup, an audition) start from there.
            const auto from = LiveAreaKeys::compute (*editor);
            tickAndCompare (what);
            for (const auto& listing : LiveAreaKeys::editorInputs)
                if (listing.kind == input.kind && listing.source == input.source && listing.index == input.index
                    && shownInMode (listing, master))
                    expectKeyMoved (input.source == Source::auditionPulse ? from : before, listing.area, what);

            putBackTheMove();
            putBack (what);
            if (HasFatalFailure())
                return;
        }
    }

    // The pointer over each shown control whose hover the lists do not take: whatever it changes
    // must reach the window too (an input missing from the lists altogether shows here).
    void hoverEveryUnlistedControl()
    {
        auto& e = *editor;
        const auto title = CanvasLayout::mappingFor (e).toWindow (juce::Point<float> (100.0f, 30.0f)).roundToInt();
        for (auto* child : e.getChildren())
        {
            bool listed = false;
            for (const auto& input : LiveAreaKeys::editorInputs)
                listed = listed
                         || ((input.kind == InputKind::pointerOver || input.kind == InputKind::buttonOver)
                             && LiveAreaKeys::buttonOf (e, input) == child);
            if (listed || ! child->isVisible())
                continue;

            auto* button = dynamic_cast<juce::Button*> (child);
            const auto what = "Live mode, the pointer over the unlisted control \""
                              + (button != nullptr ? button->getButtonText() : child->getName()) + "\" at "
                              + child->getBounds().toString() + ",";
            window->movePointerOnto (*child);
            tickAndCompare (what);
            window->movePointerTo (e, title);
            putBack (what);
            if (HasFatalFailure())
                return;
        }
    }

    long position = 0;
    std::mt19937 random { 7 };
    std::uniform_real_distribution<double> noise { -1.0, 1.0 };

    LiveAreaKeys::Keys settledKeys;
    juce::Image settledImage, directImage;
    Record settledRecord;
    bool moveShowed = false;
    std::array<bool, LiveAreaKeys::areaCount + 1> movedByRecord {};
};

TEST_P (LiveAreaInputs, EachMovedAloneLeavesTheWindowAsADirectPaint)
{
    // The mouse-over state of the framework's buttons follows the display's pointer.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "the pointer needs a display: ctest runs this under tests/host/run-under-xvfb.sh";
    window->putOnDesktop();
    window->movePointerTo (
        *editor, CanvasLayout::mappingFor (*editor).toWindow (juce::Point<float> (100.0f, 30.0f)).roundToInt());

    for (const bool master : { false, true })
    {
        SCOPED_TRACE (master ? "Master mode" : "Live mode");
        editor->masteringModeButton.setToggleState (master, juce::sendNotificationSync);
        playMusic();
        settle (master ? "Master mode" : "Live mode");
        if (HasFatalFailure())
            return;
        ASSERT_EQ (editor->latestVisualState.masteringModeActive, master);
        moveEveryInput (master, ! master);
        if (! master)
            hoverEveryUnlistedControl();
    }
}

INSTANTIATE_TEST_SUITE_P (Windows, LiveAreaInputs, ::testing::Values (WindowCase { 1125, 700, 1.0f }), caseName);
} // namespace
