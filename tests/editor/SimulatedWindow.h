#pragma once

// Stands in for the host's window around the editor: holds the editor as its child, as the
// plug-in clients' wrappers do, collects every repaint request that reaches it and paints just
// those areas into a window image, the way a windowing system's paint message does (the areas
// widened to whole device pixels, then the component painted through that clip at the device
// scale). Shared by the editor tests and the editor benchmark. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
class SimulatedWindow : public juce::Component
{
public:
    SimulatedWindow (juce::Component& contentToHold, float deviceScaleToUse)
        : content (contentToHold), deviceScale (deviceScaleToUse)
    {
        setCachedComponentImage (new RequestCollector (*this));
        setBounds (content.getBounds().withZeroOrigin());
        addAndMakeVisible (content);
        setVisible (true);
        pending.add (getLocalBounds());
    }

    ~SimulatedWindow() override
    {
        removeChildComponent (&content);
        setCachedComponentImage (nullptr);
    }

    // Resizes the window and its content together, as a host does.
    void setWindowSize (int width, int height)
    {
        content.setBounds (0, 0, width, height);
        setSize (width, height);
        pending.add (getLocalBounds());
    }

    // The window on the desktop, so that the pointer can be moved over what it holds and the
    // framework's mouse-over state follows it (as a real window's does). Needs a display.
    void putOnDesktop()
    {
        addToDesktop (0);
        jassert (getPeer() != nullptr);
    }

    // The pointer moved to `point` of `target` (inside the window) and, with `buttonDown`,
    // pressed there: the display's pointer is put there, then the window's peer receives the
    // event a windowing system would send. After putOnDesktop.
    void movePointerTo (juce::Component& target, juce::Point<int> point, bool buttonDown = false)
    {
        const auto screen = target.localPointToGlobal (point);
        juce::Desktop::setMousePosition (screen);
        if (auto* peer = getPeer())
            peer->handleMouseEvent (
                juce::MouseInputSource::InputSourceType::mouse, getLocalPoint (nullptr, screen).toFloat(),
                buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                juce::Time::currentTimeMillis());
    }

    void movePointerOnto (juce::Component& target, bool buttonDown = false)
    {
        movePointerTo (target, target.getLocalBounds().getCentre(), buttonDown);
    }

    // Paints what was asked for, again while painting asks for more (as a windowing system's
    // next paint message would), a few rounds at most; false when nothing was asked for.
    bool paintUntilSettled()
    {
        bool painted = false;
        for (int round = 0; round < 4 && paintPendingAreas(); ++round)
            painted = true;
        return painted;
    }

    // Paints what was asked for since the last call; false when nothing was.
    bool paintPendingAreas()
    {
        if (pending.isEmpty())
            return false;

        const auto imageBounds = (getLocalBounds().toFloat() * deviceScale).getSmallestIntegerContainer();
        if (image.getBounds() != imageBounds)
            image = juce::Image (juce::Image::ARGB, imageBounds.getWidth(), imageBounds.getHeight(), true);

        juce::RectangleList<int> deviceArea;
        for (const auto& area : pending)
            deviceArea.add ((area.toFloat() * deviceScale).getSmallestIntegerContainer());
        pending.clear();

        juce::Graphics g (image);
        g.reduceClipRegion (deviceArea);
        g.addTransform (juce::AffineTransform::scale (deviceScale));
        paintEntireComponent (g, true);
        return true;
    }

    // The same component painted whole and directly, as a reference.
    juce::Image paintDirectly() const
    {
        juce::Image reference (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        juce::Graphics g (reference);
        g.addTransform (juce::AffineTransform::scale (deviceScale));
        content.paintEntireComponent (g, true);
        return reference;
    }

    juce::Component& content;
    const float deviceScale;
    juce::Image image;
    juce::RectangleList<int> pending;

private:
    // Receives the repaint requests that reach the window and keeps them for the next paint.
    struct RequestCollector : juce::CachedComponentImage
    {
        explicit RequestCollector (SimulatedWindow& w) : window (w) {}

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            window.pending.add (window.getLocalBounds());
            return false;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            window.pending.add (area.getIntersection (window.getLocalBounds()));
            return false;
        }
        void releaseResources() override {}

        SimulatedWindow& window;
    };
};
} // namespace editortest
