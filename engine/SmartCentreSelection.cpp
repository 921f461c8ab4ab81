// Smart centre selection on the control tick: the candidates' scores from the tracker
// envelopes, their smoothing, the six selection states and the target centres. Runs at the
// start of every tick, in Live and Master mode alike, whatever the smart switches.

#include "engine/EngineDispatch.h"
#include "engine/SmartCentreSelection.h"

#include <cmath>

namespace korvalent
{
using namespace dspmath;
using namespace smartbands;

namespace
{
// Base margins of the boost, cut and neutral states per band.
constexpr double baseMargins[2][3] = { { 0.14, 0.10, 0.12 }, { 0.22, 0.16, 0.18 } };

} // namespace

// Fills the four score sets for all twelve lanes through the kernel of the active build, so the
// lane width matches the one the sample loop uses.
void KorvalentDSP::scoreCandidates (CandidateScores& scores) const noexcept
{
    activeEngineKernel().scoreCandidates (*this, scores);
}

double KorvalentDSP::candidateScoreAt (CandidateLanes CandidateScores::*set, bool lowMid, int index) const noexcept
{
    CandidateScores scores;
    scoreCandidates (scores);
    return (scores.*set)[(size_t) ((lowMid ? 0 : firstMidLane) + std::clamp (index, 0, 4))];
}

double KorvalentDSP::lowMidBoostScoreAt (int index) const noexcept { return candidateScoreAt (&CandidateScores::boost, true, index); }
double KorvalentDSP::midBoostScoreAt (int index) const noexcept { return candidateScoreAt (&CandidateScores::boost, false, index); }

double KorvalentDSP::lowMidNeutralScoreAt (int index) const noexcept
{
    return candidateScoreAt (&CandidateScores::neutral, true, index);
}

double KorvalentDSP::midNeutralScoreAt (int index) const noexcept
{
    return candidateScoreAt (&CandidateScores::neutral, false, index);
}

namespace smartbands
{
int leaderOf (const std::array<double, 5>& scores) noexcept
{
    // Candidate 2 starts as leader and a later visit needs a strictly higher score, so ties keep
    // 2; a tie between 0 and 3 alone goes to 0, visited first.
    static constexpr int visitOrder[5] = { 2, 0, 1, 3, 4 };
    int leader = 2;

    for (int i : visitOrder)
        if (scores[(size_t) i] > scores[(size_t) leader])
            leader = i;

    return leader;
}

void updateSelectionState (KorvalentDSP::SelectionState& state, const std::array<double, 5>& scores,
                           int warmUpTicks, int hold, double margin, double confidence) noexcept
{
    // Quiet programme decides nothing, and a challenger's lead fades.
    if (confidence < 0.18)
    {
        // Low confidence neither advances the warm-up nor counts toward a switch; it only wears a
        // pending lead down.
        if (state.pendingCount > 0)
            --state.pendingCount;
        return;
    }

    // Warm-up counts only confident ticks.
    if (state.warmUpCount < warmUpTicks)
    {
        ++state.warmUpCount;
        return;
    }

    const int leader = leaderOf (scores);

    // The first choice after warm-up is taken at once, with no margin and no hold.
    if (! state.hasChoice)
    {
        state.chosenIndex = state.pendingIndex = leader;
        state.pendingCount = 0;
        state.hasChoice = true;
        return;
    }

    const int chosen = std::clamp (state.chosenIndex, 0, 4);

    // A failed or absent challenge takes one off the count, so `hold` is net: with hold 3, lead,
    // lead, fail, lead, lead counts 1, 2, 1, 2, 3 and switches on the fifth tick.
    if (leader == chosen || ! (scores[(size_t) leader] > scores[(size_t) chosen] + margin))
    {
        if (state.pendingCount > 0)
            --state.pendingCount;
        return;
    }

    // A different leader restarts its count at 1 rather than inheriting the old challenger's.
    if (leader == state.pendingIndex)
        ++state.pendingCount;
    else
    {
        state.pendingIndex = leader;
        state.pendingCount = 1;
    }

    if (state.pendingCount >= hold)
    {
        state.chosenIndex = leader;
        state.pendingCount = 0;
    }
}
} // namespace smartbands

void KorvalentDSP::updateSmartSelection (const CandidateScores& scores) noexcept
{
    // Clipped for the rate and the quiet margin; the confidence test below takes presenceIndex
    // unclipped.
    const double presence = clip (presenceIndex);

    for (int band = 0; band < 2; ++band)
    {
        const bool lowMid = band == 0;
        const size_t first = lowMid ? 0 : (size_t) firstMidLane;
        const int previous = activeCandidate (lowMid);

        // The band's largest onset, in [0, 1].
        const double onset = clippedLargestOfBand (candidateTrackers.onsetIndex, first);

        // Transients and quiet programme slow the score smoothing down.
        const double rate = clampValue ((1.0 - 0.68 * clip (0.55 * transientIndex + 0.45 * onset))
                                            * (0.92 * presence + 0.08),
                                        0.035, 1.0)
                            * scoreBaseCoeff;

        // Set order boost, cut, neutral matches both selectionStates[band * 3 + s] and the region
        // index in activeCandidate.
        auto& sets = lowMid ? lowMidScores : midScores;
        for (size_t i = 0; i < 5; ++i)
        {
            follow (sets[0][i], scores.boost[first + i], rate);
            follow (sets[1][i], scores.cut[first + i], rate);
            follow (sets[2][i], scores.neutral[first + i], rate);
        }

        // Moving, transient programme holds a choice up to 35 % longer and asks more of a challenger.
        const int holdTicks = lowMid ? lowMidHoldTicks : midHoldTicks;
        // With holdTicks 10 and the clipped term at 1, the hold is round (13.5) = 14 ticks.
        const int hold = static_cast<int> (
            std::round (holdTicks * (1.0 + 0.35 * clip (0.3 * transientIndex + 0.5 * movementIndex + 0.28 * onset))));
        const double quietMargin = 0.055 * (1.0 - presence);
        const double movingMargin = 0.075 * clip (0.45 * transientIndex + 0.35 * onset + 0.45 * movementIndex);
        const int warmUpTicks = lowMid ? lowMidWarmUpTicks : midWarmUpTicks;

        // Margins run from the base (low-mid boost 0.14) up to base + 0.055 + 0.075 = 0.27 for
        // quiet, moving programme.
        for (size_t s = 0; s < 3; ++s)
            smartbands::updateSelectionState (selectionStates[(size_t) band * 3 + s], sets[s], warmUpTicks, hold,
                                              baseMargins[band][s] + quietMargin + movingMargin, presenceIndex);

        // Read after the update and through the current gain region, so either a new choice or a
        // move between boost, cut and neutral can change it; a change restarts the glide weight at
        // 1, the fast glide coefficient.
        const int active = activeCandidate (lowMid);

        if (lowMid)
        {
            if (active != previous)
                lowMidGlideWeight = 1.0;
            targetLowMidCentreHz = candidateCentresHz[0][active];
            chosenLowMidFocus = scores.focus[(size_t) active];
        }
        else
        {
            if (active != previous)
                midGlideWeight = 1.0;
            targetMidCentreHz = candidateCentresHz[1][active];
            // Focus is in bank lanes, so the mid band's index is offset by its first lane.
            chosenMidFocus = scores.focus[first + (size_t) active];
        }
    }
}
} // namespace korvalent
