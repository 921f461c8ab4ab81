// The response graph painted into images (test outputs in test-output/editor/ in the build tree)
// and checked by pixels: the analyser fill and columns, the captions, the labels, and which
// curves and regions show in Master and Live mode.

#include <gtest/gtest.h>

#include "BusiestGraphScene.h"
#include "EditorHarness.h"
#include "ImageOutput.h"
#include "editor/graph/GraphMath.h"

#include <cmath>
#include <functional>

namespace
{
const juce::Colour background { 0xFF010403 };

using editortest::writePng;

// The busiest picture, with what the tests vary around it.
struct Scene
{
    korvalent::KorvalentVisualEqState state;
    GraphMath::SliderGains sliders { editortest::busiestSliderGainsDb[0], editortest::busiestSliderGainsDb[1],
                                     editortest::busiestSliderGainsDb[2], editortest::busiestSliderGainsDb[3] };
    bool analyserOn = true, hasData = true;
    int auditionedBand = -1;
    float auditionPhase = 0.0f;
    editortest::TruthArrays truth {};

    Scene() { editortest::fillBusiestGraphScene (state, truth); }

    // Every slider at its effective gain, the smart bands' M and S at the slider: no gaps.
    Scene& withoutGaps()
    {
        sliders = { state.bandGainDb[0], state.bandGainDb[1], state.bandGainDb[2], state.bandGainDb[3] };
        state.smartMsDisplayDb = { sliders.lowMid, sliders.lowMid, sliders.mid, sliders.mid };
        return *this;
    }
};

class GraphCanvas : public ::testing::Test
{
protected:
    void SetUp() override { editor = &session.open(); }

    juce::Image render (const Scene& scene, float scale = 1.0f)
    {
        editor->latestVisualState = scene.state;
        editor->truthArrays = scene.truth;
        editor->hasTruthData = scene.hasData;
        editor->auditionedBand = scene.auditionedBand;
        editor->auditionPhase = scene.auditionPhase;
        session.processor->perceptualTruthEnabled.store (scene.analyserOn);
        editor->bassSlider.setValue (scene.sliders.bass, juce::dontSendNotification);
        editor->lowMidSlider.setValue (scene.sliders.lowMid, juce::dontSendNotification);
        editor->midSlider.setValue (scene.sliders.mid, juce::dontSendNotification);
        editor->highSlider.setValue (scene.sliders.high, juce::dontSendNotification);

        // The design canvas drawn at `scale` from the image's origin, as paint() sets it up.
        editor->pixelSnapTransform = { scale, scale, 0.0, 0.0 };
        juce::Image image (juce::Image::ARGB, juce::roundToInt (900.0f * scale), juce::roundToInt (560.0f * scale), true);
        juce::Graphics g (image);
        g.fillAll (background);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintGraph (g);
        return image;
    }

    editortest::OpenEditor session;
    KorvalentAudioProcessorEditor* editor = nullptr;
};

juce::Colour at (const juce::Image& image, float scale, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

// Pixels of a design rectangle that satisfy a test.
int countIn (const juce::Image& image, float scale, juce::Rectangle<float> area, const std::function<bool (juce::Colour)>& test)
{
    const auto pixels = (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    int count = 0;

    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            count += test (image.getPixelAt (x, y)) ? 1 : 0;

    return count;
}

// Amber over the dark panel: red above green above blue (the panel itself is greener than red).
bool amberText (juce::Colour c)
{
    return c.getRed() > 45 && c.getRed() > c.getGreen() && c.getGreen() > c.getBlue() && c.getRed() > c.getBlue() + 25;
}

int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

bool sameIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// A point of the plot with no grid line and no curve near it (between 10 and 20 kHz, between
// two half-dB lines at +7.25 dB).
constexpr float emptyX = 830.0f, emptyY = 108.5f;
} // namespace

TEST_F (GraphCanvas, ImagesAtSeveralSizes)
{
    Scene live;
    Scene master;
    master.state.masteringModeActive = true;
    Scene off;
    off.analyserOn = false;
    off.auditionedBand = 2;
    off.auditionPhase = 0.25f;

    for (const auto scale : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        const auto suffix = juce::String (juce::roundToInt (900 * scale)) + "x" + juce::String (juce::roundToInt (560 * scale)) + ".png";
        const auto liveImage = render (live, scale);
        writePng (liveImage, "graph-live-" + suffix);
        writePng (render (master, scale), "graph-master-" + suffix);
        writePng (render (off, scale), "graph-analyser-off-audition-" + suffix);

        // Outside the panel nothing is drawn.
        EXPECT_EQ (at (liveImage, scale, 10.0f, 10.0f), background);
        EXPECT_EQ (at (liveImage, scale, 880.0f, 340.0f), background);
        EXPECT_EQ (at (liveImage, scale, 450.0f, 345.0f), background);
    }
}

TEST_F (GraphCanvas, AnalyserOffShowsThePanelAndTheDisabledCaption)
{
    for (const auto scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        Scene on;
        on.hasData = false;
        Scene off = on;
        off.analyserOn = false;
        Scene offWithData = off;
        offWithData.hasData = true;

        const auto onImage = render (on, scale);
        const auto offImage = render (off, scale);

        // Analyser on without data: the plot is filled with 0xEB020202 over the panel.
        const auto panel = at (offImage, scale, emptyX, emptyY);
        const auto filled = at (onImage, scale, emptyX, emptyY);
        const auto a = 235.0f / 255.0f;
        EXPECT_NEAR (filled.getRed(), panel.getRed() * (1.0f - a) + 2.0f * a, 2.0f);
        EXPECT_NEAR (filled.getGreen(), panel.getGreen() * (1.0f - a) + 2.0f * a, 2.0f);
        EXPECT_NEAR (filled.getBlue(), panel.getBlue() * (1.0f - a) + 2.0f * a, 2.0f);
        EXPECT_GT (brightness (panel), brightness (filled));

        // Off: no columns even with data.
        const auto offWithDataImage = render (offWithData, scale);
        EXPECT_TRUE (sameIn (offImage, offWithDataImage, offImage.getBounds()));

        // "Truth Graph disabled" at y 82, or at 94 below the audition caption.
        const juce::Rectangle<float> upper (64.0f, 82.0f, 96.0f, 10.0f), lower (64.0f, 94.0f, 96.0f, 10.0f);
        EXPECT_GT (countIn (offImage, scale, upper, amberText), 20);
        EXPECT_EQ (countIn (offImage, scale, lower, amberText), 0);
        EXPECT_EQ (countIn (onImage, scale, upper, amberText), 0);

        off.auditionedBand = 0;
        const auto auditionImage = render (off, scale);
        EXPECT_GT (countIn (auditionImage, scale, lower, amberText), 20);
        EXPECT_GT (countIn (auditionImage, scale, upper, [] (juce::Colour c) { return brightness (c) > 300; }), 10);
    }
}

TEST_F (GraphCanvas, AuditionCaptionPulses)
{
    constexpr float scale = 2.0f;
    Scene scene;
    scene.hasData = false;
    scene.auditionedBand = -1;
    const auto without = render (scene, scale);
    scene.auditionedBand = 1;

    // The largest rise of the green channel over the same picture without the caption.
    const auto peakAbove = [&] (float phase)
    {
        scene.auditionPhase = phase;
        const auto image = render (scene, scale);
        int peak = 0;

        for (int y = 82 * 2; y < 94 * 2; ++y)
            for (int x = 63 * 2; x < 143 * 2; ++x)
                peak = std::max (peak, image.getPixelAt (x, y).getGreen() - without.getPixelAt (x, y).getGreen());

        return (float) peak;
    };

    const auto bright = peakAbove (0.25f), dim = peakAbove (0.75f), middle = peakAbove (0.0f);
    EXPECT_NEAR (bright / dim, 0.94f / 0.46f, 0.25f);
    EXPECT_NEAR (middle / dim, 0.7f / 0.46f, 0.2f);

    scene.auditionedBand = -1;
    EXPECT_EQ (peakAbove (0.25f), 0.0f);
}

TEST_F (GraphCanvas, ColumnsBelowTheThresholdOrWithoutAudibilityDrawNothing)
{
    constexpr float scale = 1.0f;
    Scene scene;
    scene.truth = {};
    const auto empty = render (scene, scale);

    const auto plot = juce::Rectangle<int> (58, 77, 810, 229);
    const auto with = [&] (int band, float level, float perceived, float audibility)
    {
        auto s = scene;
        s.truth[0][(size_t) band] = level;
        s.truth[1][(size_t) band] = perceived;
        s.truth[2][(size_t) band] = audibility;
        return render (s, scale);
    };

    // Band 20's scaled values: level x tilt x 0.8 and perceived x tilt x 0.94, tilt about 0.89.
    EXPECT_TRUE (sameIn (empty, with (20, 0.00016f, 0.00014f, 1.0f), plot));

    // A level column does not need audibility; a perceived cap does.
    const auto column = with (20, 0.6f, 0.0f, 0.0f);
    EXPECT_FALSE (sameIn (empty, column, plot));
    const auto x0 = (int) std::ceil (58.0f + 810.0f * 20.0f / 64.0f), x1 = (int) (58.0f + 810.0f * 21.0f / 64.0f);
    EXPECT_TRUE (sameIn (empty, column, { 58, 77, x0 - 1 - 58, 229 }));
    EXPECT_TRUE (sameIn (empty, column, { x1 + 1, 77, 868 - x1 - 1, 229 }));

    EXPECT_TRUE (sameIn (empty, with (30, 0.0f, 0.6f, 0.0005f), plot));
    EXPECT_FALSE (sameIn (empty, with (30, 0.0f, 0.6f, 0.001f), plot));
}

TEST_F (GraphCanvas, ColumnHuesRunFromBlueToMagenta)
{
    Scene scene;
    scene.truth = {};
    scene.truth[0][0] = scene.truth[0][63] = 1.0f;
    scene.truth[2][0] = scene.truth[2][63] = 1.0f;
    scene.state.hpfAmount = scene.state.lpfAmount = 0.0f;
    const auto image = render (scene, 1.0f);
    writePng (image, "graph-columns-0-and-63-900x560.png");

    const auto lowest = at (image, 1.0f, 64.0f, 175.0f); // near the top of a column that fades in from the bottom
    EXPECT_GT (lowest.getBlue(), lowest.getRed() + 30);
    EXPECT_GT (lowest.getBlue(), lowest.getGreen());

    const auto highest = at (image, 1.0f, 862.0f, 100.0f);
    EXPECT_GT (highest.getRed(), highest.getGreen() + 30);
    EXPECT_GT (highest.getBlue(), highest.getGreen() + 30);

    // The colour function itself: hue 230 at the lowest band, 292 at the highest; a value of 1 at
    // the top band is at most 0.8 opaque, lifted by the audibility from 0.44 of that.
    const auto& e = *editor;
    EXPECT_NEAR (e.perceptualTruthColour (1.0f, 0, 1.0f).getHue() * 360.0f, 230.0f, 2.0f);
    EXPECT_NEAR (e.perceptualTruthColour (1.0f, 63, 1.0f).getHue() * 360.0f, 292.0f, 2.0f);
    EXPECT_NEAR (e.perceptualTruthColour (1.0f, 40, 1.0f).getHue() * 360.0f, 48.0f - 30.0f * (40.0f / 63.0f - 0.55f) / 0.19f, 2.0f);
    EXPECT_EQ (e.perceptualTruthColour (1.0f, 63, 1.0f).getAlpha(), 204);
    EXPECT_EQ (e.perceptualTruthColour (1.0f, 63, 5.0f).getAlpha(), 204);
    EXPECT_EQ (e.perceptualTruthColour (1.0f, 63, -1.0f).getAlpha(), juce::roundToInt (255.0f * 0.8f * 0.44f));
    EXPECT_EQ (e.perceptualTruthColour (1.0f, 63, 0.0f).getAlpha(), juce::roundToInt (255.0f * 0.8f * 0.44f));
    EXPECT_EQ (e.perceptualTruthColour (1.0f, 99, 1.0f), e.perceptualTruthColour (1.0f, 63, 1.0f));
    EXPECT_EQ (e.perceptualTruthColour (0.00012f, 0, 1.0f), juce::Colour (0x00000000u));
    EXPECT_EQ (e.perceptualTruthColour (-1.0f, 30, 1.0f), juce::Colour (0x00000000u));
    EXPECT_NE (e.perceptualTruthColour (0.0002f, 0, 1.0f).getAlpha(), 0);
}

TEST_F (GraphCanvas, MasterModeShowsOnlyTheEffectiveCurves)
{
    for (const auto scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        Scene master;
        master.state.masteringModeActive = true;

        // Live mode with nothing departing from the sliders: the same four curves and nothing else.
        Scene settled;
        settled.withoutGaps();
        const auto activities = GraphMath::gapActivities (settled.state, settled.sliders);
        EXPECT_LT (std::max ({ activities.bass, activities.high, activities.lowMid, activities.mid }), 0.004f);

        const auto masterImage = render (master, scale);
        EXPECT_TRUE (sameIn (masterImage, render (settled, scale), masterImage.getBounds()));

        // Live mode with the sliders elsewhere adds the regions and nominal curves.
        EXPECT_FALSE (sameIn (masterImage, render (Scene(), scale), masterImage.getBounds()));
    }
}

TEST_F (GraphCanvas, FrequencyLabelsStayInsideThePanel)
{
    for (const auto scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        Scene scene;
        const auto image = render (scene, scale);
        const auto panelBrightness = brightness (at (image, scale, 40.0f, 315.0f));
        const auto text = [&] (juce::Colour c) { return brightness (c) > panelBrightness + 60; };

        // "20" is centred in (51, 311, 14, 8) and "20k" in (861, 311, 14, 8), its right limit.
        EXPECT_GT (countIn (image, scale, { 51.0f, 311.0f, 14.0f, 8.0f }, text), 3);
        EXPECT_EQ (countIn (image, scale, { 26.0f, 309.0f, 24.0f, 12.0f }, text), 0);
        EXPECT_GT (countIn (image, scale, { 861.0f, 311.0f, 14.0f, 8.0f }, text), 3);
        EXPECT_EQ (countIn (image, scale, { 876.0f, 309.0f, 20.0f, 12.0f }, text), 0);

        // Level labels end at x 54, right of them the plot starts at 58.
        EXPECT_GT (countIn (image, scale, { 29.0f, 185.5f, 25.0f, 12.0f }, text), 3);
    }
}
