// The graph's geometry and path builders: where levels and frequencies land, the bell curves and
// regions on the 220-point sweep, the high-pass floor rule of the bass curve and the low-pass rule
// of the high curve.

#include <gtest/gtest.h>

#include "editor/graph/GraphPaths.h"

#include <vector>

namespace
{
using namespace GraphPaths;
using GraphMath::sweepFrequency;
using GraphMath::sweepPoints;

struct Element
{
    juce::Path::Iterator::PathElementType type;
    float x, y;
};

std::vector<Element> elementsOf (const juce::Path& path)
{
    std::vector<Element> elements;
    juce::Path::Iterator it (path);

    while (it.next())
        elements.push_back ({ it.elementType, it.x1, it.y1 });

    return elements;
}

using E = juce::Path::Iterator;

float sweepX (int i) { return 58.0f + 810.0f * (float) i / 219.0f; }

State recordAt48k()
{
    State state;
    state.sampleRate = 48000.0f;
    state.eqBlendValue = 1.0f;
    state.bandWeights = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    return state;
}
} // namespace

TEST (GraphPaths, LevelsAndFrequenciesInThePlot)
{
    EXPECT_FLOAT_EQ (frequencyToPlotX (plotArea, 20.0f), 58.0f);
    EXPECT_FLOAT_EQ (frequencyToPlotX (plotArea, 20000.0f), 868.0f);
    EXPECT_FLOAT_EQ (frequencyToPlotX (plotArea, 2.0f), 58.0f);

    struct Case
    {
        float db, y;
    };

    // The level labels sit 6 units above these: 71, 128.25, 185.5, 242.75 and 300.
    const Case cases[] { { 10.0f, 77.0f }, { 5.0f, 134.25f }, { 0.0f, 191.5f }, { -5.0f, 248.75f },
                         { -10.0f, 306.0f }, { -9.95f, 305.4275f }, { -40.0f, 306.0f }, { 30.0f, 77.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (dbToPlotY (plotArea, c.db), c.y, 1.0e-4f) << c.db;
}

TEST (GraphPaths, BellCurvesAndTheirRegion)
{
    auto state = recordAt48k();
    state.bandGainDb = { 0.0f, 6.0f, -4.0f, 0.0f };
    state.bandQ = { 0.7f, 1.1f };
    state.lowMidCentreHz = 400.0f;
    state.midCentreHz = 3000.0f;

    for (const int band : { 2, 3 })
    {
        const auto actual = elementsOf (makeActualBandContributionPath (plotArea, state, band));
        ASSERT_EQ (actual.size(), (size_t) sweepPoints);
        EXPECT_EQ (actual.front().type, E::startNewSubPath);

        for (int i = 0; i < sweepPoints; ++i)
        {
            EXPECT_NEAR (actual[(size_t) i].x, sweepX (i), 1.0e-3f);
            EXPECT_NEAR (actual[(size_t) i].y,
                         dbToPlotY (plotArea, GraphMath::actualBellContributionDb (state, band, sweepFrequency (i))), 1.0e-3f);
            if (i > 0)
            {
                EXPECT_EQ (actual[(size_t) i].type, E::lineTo);
            }
        }

        // The region: forward along the actual bell, back along the nominal one, closed.
        const auto centre = band == 2 ? 400.0f : 3000.0f;
        const auto region = elementsOf (makePeakDynamicFillPath (plotArea, state, band, -8.0f, centre, 1.656f));
        ASSERT_EQ (region.size(), (size_t) (2 * sweepPoints + 1));
        EXPECT_EQ (region.back().type, E::closePath);

        for (int i = 0; i < sweepPoints; ++i)
        {
            EXPECT_EQ (region[(size_t) i].y, actual[(size_t) i].y);
            const auto& back = region[(size_t) (2 * sweepPoints - 1 - i)];
            EXPECT_NEAR (back.x, sweepX (i), 1.0e-3f);
            EXPECT_NEAR (back.y,
                         dbToPlotY (plotArea, GraphMath::nominalBellDb (-8.0f, centre, 1.656f, 48000.0f, 1.0f, sweepFrequency (i))),
                         1.0e-3f);
        }
    }

    // The nominal bell peaks at its gain at the sweep point nearest its centre.
    const auto nominal = elementsOf (makeNominalPeakContributionPath (plotArea, 6.0f, 1000.0f, 1.0f, 48000.0f, 1.0f));
    ASSERT_EQ (nominal.size(), (size_t) sweepPoints);
    const auto top = std::min_element (nominal.begin(), nominal.end(), [] (auto& a, auto& b) { return a.y < b.y; });
    EXPECT_NEAR (top->x, frequencyToPlotX (plotArea, 1000.0f), 810.0f / 219.0f);
    EXPECT_NEAR (top->y, dbToPlotY (plotArea, 6.0f), 0.05f);
}

TEST (GraphPaths, BassCurveRisesOutOfTheBottomEdgeWhereTheHighPassHidesIt)
{
    auto state = recordAt48k();
    state.bandGainDb[0] = -4.0f;
    state.hpfCutoffHz = 120.0f;

    // High-pass off: all 220 points, from the left edge.
    const auto plain = elementsOf (makeBassCurvePath (plotArea, state, -4.0f));
    ASSERT_EQ (plain.size(), (size_t) sweepPoints);
    EXPECT_FLOAT_EQ (plain.front().x, 58.0f);

    // High-pass on: the points at or below -9.985 dB are hidden; the curve starts on the bottom
    // edge at the last hidden x and rises to the first visible point.
    state.hpfAmount = 1.0f;
    int lastHidden = -1;
    for (int i = 0; i < sweepPoints; ++i)
        if (GraphMath::bassCurveDb (state, sweepFrequency (i), -4.0f) <= -9.985f)
            lastHidden = i;

    ASSERT_GT (lastHidden, 5);
    const auto cut = elementsOf (makeBassCurvePath (plotArea, state, -4.0f));
    ASSERT_EQ (cut.size(), (size_t) (sweepPoints - lastHidden));
    EXPECT_EQ (cut[0].type, E::startNewSubPath);
    EXPECT_NEAR (cut[0].x, sweepX (lastHidden), 1.0e-3f);
    EXPECT_FLOAT_EQ (cut[0].y, 306.0f);
    EXPECT_NEAR (cut[1].x, sweepX (lastHidden + 1), 1.0e-3f);
    EXPECT_LT (cut[1].y, 306.0f);

    // A barely-on high-pass (amount 0.001) hides nothing.
    state.hpfAmount = 0.001f;
    EXPECT_EQ (elementsOf (makeBassCurvePath (plotArea, state, -4.0f)).size(), (size_t) sweepPoints);

    // The gap region keeps every point, along the bottom edge too.
    state.hpfAmount = 1.0f;
    const auto region = elementsOf (makeBassGapFillPath (plotArea, state, 3.0f));
    ASSERT_EQ (region.size(), (size_t) (2 * sweepPoints + 1));
    EXPECT_FLOAT_EQ (region.front().y, 306.0f);
    EXPECT_EQ (region.back().type, E::closePath);
}

TEST (GraphPaths, HighCurveNeverRisesAboveTheLowPassCutoffAndEndsAtMinus995)
{
    auto state = recordAt48k();
    state.bandGainDb[3] = 6.0f;
    state.lpfCutoffHz = 5000.0f;

    const auto plain = elementsOf (makeHighCurvePath (plotArea, state, 6.0f));
    ASSERT_EQ (plain.size(), (size_t) sweepPoints);

    state.lpfAmount = 1.0f;
    const auto cut = elementsOf (makeHighCurvePath (plotArea, state, 6.0f));
    ASSERT_GT (cut.size(), 100u);
    ASSERT_LT (cut.size(), (size_t) sweepPoints);

    // From the cutoff's position on, y only grows (the level only falls).
    const auto cutoffX = frequencyToPlotX (plotArea, 5000.0f);
    for (size_t i = 1; i < cut.size(); ++i)
    {
        if (cut[i - 1].x >= cutoffX)
        {
            EXPECT_GE (cut[i].y, cut[i - 1].y) << i;
        }
    }

    // The last point is the crossing of -9.95 dB, between two sweep points.
    const auto& last = cut.back();
    EXPECT_NEAR (last.y, 305.4275f, 1.0e-3f);
    const auto drawn = cut.size() - 1; // sweep points drawn before the end
    EXPECT_GE (last.x, sweepX ((int) drawn - 1));
    EXPECT_LE (last.x, sweepX ((int) drawn));

    // Below the cutoff the curve is the plain one.
    for (size_t i = 0; i < cut.size() - 1 && cut[i].x < cutoffX - 40.0f; ++i)
        EXPECT_NEAR (cut[i].y, dbToPlotY (plotArea, GraphMath::highCurveDb (state, sweepFrequency ((int) i), 6.0f)), 1.0e-3f);

    // A boost that rises again above the cutoff is held at its running minimum.
    state.lpfAmount = 0.3f; // the blend leaves a floor of about -3 dB: the walk never ends
    state.lpfCutoffHz = 2000.0f;
    const auto held = elementsOf (makeHighCurvePath (plotArea, state, 8.0f));
    ASSERT_EQ (held.size(), (size_t) sweepPoints);
    for (size_t i = 1; i < held.size(); ++i)
    {
        if (held[i - 1].x >= frequencyToPlotX (plotArea, 2000.0f))
        {
            EXPECT_GE (held[i].y, held[i - 1].y) << i;
        }
    }
}

TEST (GraphPaths, HighGapRegionEndsWhereEitherCurveReachesMinus995)
{
    auto state = recordAt48k();
    state.bandGainDb[3] = -6.0f;

    const auto full = elementsOf (makeHighGapFillPath (plotArea, state, 4.0f));
    ASSERT_EQ (full.size(), (size_t) (2 * sweepPoints + 1));

    state.lpfAmount = 1.0f;
    state.lpfCutoffHz = 6000.0f;

    int count = sweepPoints;
    float minE = 10.0f, minN = 10.0f;
    const auto cutoffPosition = GraphMath::frequencyPosition (6000.0f);
    for (int i = 0; i < sweepPoints; ++i)
    {
        auto e = GraphMath::highCurveDb (state, sweepFrequency (i), -6.0f);
        auto n = GraphMath::highCurveDb (state, sweepFrequency (i), 4.0f);
        if (GraphMath::sweepPosition (i) >= cutoffPosition)
        {
            minE = e = std::min (e, minE);
            minN = n = std::min (n, minN);
        }
        if (e <= -9.95f || n <= -9.95f)
        {
            count = i;
            break;
        }
    }

    ASSERT_LT (count, sweepPoints);
    const auto region = elementsOf (makeHighGapFillPath (plotArea, state, 4.0f));
    ASSERT_EQ (region.size(), (size_t) (2 * count + 1));
    EXPECT_NEAR (region[(size_t) count - 1].x, sweepX (count - 1), 1.0e-3f);
    EXPECT_NEAR (region[(size_t) count].x, sweepX (count - 1), 1.0e-3f);
    EXPECT_EQ (region.back().type, E::closePath);
}
