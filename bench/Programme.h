#pragma once

// The music the editor benchmarks play at 48 kHz, written once for both.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>

namespace korvalentbench
{
// A stereo programme that keeps every display moving: a kick on the beat, a bass line, a chord
// that changes every second, hats and a bed of soft noise.
class Programme
{
public:
    static constexpr double sampleRate = 48000.0;

    void render (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double t = (double) sampleIndex++ / sampleRate;
            const double beat = std::fmod (t, 0.5);
            const double kick = 0.5 * std::exp (-beat * 18.0) * std::sin (2.0 * pi * (50.0 * beat + 40.0 * (1.0 - std::exp (-beat * 30.0)) / 30.0));

            static constexpr double bassNotes[] { 55.0, 65.41, 73.42, 49.0 };
            const double bass = 0.16 * std::sin (2.0 * pi * bassNotes[(int) (t / 2.0) % 4] * t);

            static constexpr double chordRoots[] { 220.0, 246.94, 196.0, 261.63 };
            const double root = chordRoots[(int) t % 4];
            double chordLeft = 0.0, chordRight = 0.0;
            for (const double ratio : { 1.0, 1.26, 1.5, 2.0 })
            {
                chordLeft += 0.04 * std::sin (2.0 * pi * root * ratio * t);
                chordRight += 0.04 * std::sin (2.0 * pi * root * ratio * 1.002 * t);
            }

            const double hatEnvelope = std::exp (-std::fmod (t, 0.25) * 60.0);
            const double white = noise (random), white2 = noise (random);
            bed = 0.97 * bed + 0.03 * white;
            const double hat = 0.12 * hatEnvelope * (white - bed);

            buffer.setSample (0, i, (float) (kick + bass + chordLeft + hat + 0.3 * bed));
            buffer.setSample (1, i, (float) (kick + bass + chordRight + 0.9 * hat + 0.25 * white2 * 0.1 + 0.3 * bed));
        }
    }

private:
    static constexpr double pi = 3.14159265358979323846;
    long sampleIndex = 0;
    double bed = 0.0;
    std::mt19937 random { 77 };
    std::uniform_real_distribution<double> noise { -1.0, 1.0 };
};
} // namespace korvalentbench
