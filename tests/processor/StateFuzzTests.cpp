// Damaged and random state blobs: no crash, no hang, and a rejected blob changes nothing.

#include "StateTestSupport.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <iterator>
#include <string>

using namespace statetest;

namespace
{
std::string bytesOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Header, text and final zero byte, with n = size - 9.
std::string wrapText (const std::string& text)
{
    std::string out ("VC2!");
    const auto n = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    out.append (reinterpret_cast<const char*> (&n), 4);
    out += text;
    out.push_back ('\0');
    return out;
}

std::string textOf (const std::string& blob)
{
    return blob.size() > 9 ? blob.substr (8, blob.size() - 9) : std::string();
}

const char* const interestingValues[] { "nan",        "-nan",        "inf",
                                        "-inf",       "1e309",       "-1e309",
                                        "4294967297", "-2147483648", "99999999999999999999",
                                        "",           " ",           "abc",
                                        "0x10",       "1e3",         "-0",
                                        "0.5",        "true",        "&amp;",
                                        "&#0;",       "&#x10FFFF;",  "&#99999999999;",
                                        "\xc3\xa9",   "<",           ">",
                                        "'" };

const char interestingChars[] = "<>/\"'=&;?![]-\n\t\r #x0123456789";

std::string mutateText (std::string text, juce::Random& random)
{
    const int edits = 1 + random.nextInt (4);

    for (int e = 0; e < edits; ++e)
    {
        const auto size = (int) text.size();
        const int at = size > 0 ? random.nextInt (size) : 0;

        switch (random.nextInt (7))
        {
            case 0: // delete a range
                text.erase ((size_t) at, (size_t) random.nextInt (juce::jmax (1, juce::jmin (64, size - at + 1))));
                break;

            case 1: // duplicate a range
            {
                const auto length = (size_t) random.nextInt (juce::jmax (1, juce::jmin (200, size - at + 1)));
                text.insert ((size_t) at, text.substr ((size_t) at, length));
                break;
            }

            case 2: // insert random bytes
            {
                std::string bytes;
                for (int i = random.nextInt (8); i >= 0; --i)
                    bytes.push_back ((char) random.nextInt (256));
                text.insert ((size_t) at, bytes);
                break;
            }

            case 3: // replace one character by a character that matters to XML
                if (size > 0)
                    text[(size_t) at] = interestingChars[random.nextInt ((int) sizeof (interestingChars) - 1)];
                break;

            case 4: // replace an attribute value
            {
                const auto quote = text.find ('"', (size_t) at);
                const auto end = quote == std::string::npos ? std::string::npos : text.find ('"', quote + 1);
                if (end != std::string::npos)
                    text.replace (quote + 1, end - quote - 1,
                                  interestingValues[random.nextInt ((int) std::size (interestingValues))]);
                break;
            }

            case 5: // swap two ranges of tags
            {
                const auto a = text.find ('<', (size_t) at);
                const auto b = a == std::string::npos ? a : text.find ('<', a + 1);
                if (b != std::string::npos)
                    std::swap (text[a + 1], text[b + 1]);
                break;
            }

            default: // flip a bit
                if (size > 0)
                    text[(size_t) at] = (char) (text[(size_t) at] ^ (1 << random.nextInt (8)));
                break;
        }
    }

    return text;
}

std::string mutateBlob (const std::string& seed, juce::Random& random)
{
    switch (random.nextInt (6))
    {
        case 0: // truncated
            return seed.substr (0, (size_t) random.nextInt ((int) seed.size() + 1));

        case 1: // bit flips anywhere, header included
        {
            auto blob = seed;
            for (int i = random.nextInt (16); i >= 0; --i)
            {
                const auto at = (size_t) random.nextInt ((int) blob.size());
                blob[at] = (char) (blob[at] ^ (1 << random.nextInt (8)));
            }
            return blob;
        }

        case 2: // random bytes, sometimes behind a valid header
        {
            std::string bytes;
            for (int i = random.nextInt (300); i > 0; --i)
                bytes.push_back ((char) random.nextInt (256));
            return random.nextBool() ? wrapText (bytes) : bytes;
        }

        case 3: // a length field of any value
        {
            auto blob = seed;
            const auto n = (juce::uint32) random.nextInt64();
            std::memcpy (&blob[4], &n, 4);
            return blob;
        }

        default: // edits of the text behind a correct header
            return wrapText (mutateText (textOf (seed), random));
    }
}

bool inRange (float v, float low, float high) { return std::isfinite (v) && v >= low && v <= high; }

void expectValidSlot (const MemorySnapshot& s)
{
    EXPECT_TRUE (inRange (s.bass, -8, 8) && inRange (s.lowMid, -8, 8) && inRange (s.mid, -8, 8)
                 && inRange (s.high, -8, 8) && inRange (s.colour, 0, 1) && inRange (s.eqBlend, 0, 1)
                 && inRange (s.lowMidSmartCentreHz, 181, 724) && inRange (s.midSmartCentreHz, 1020, 3250))
        << s;
}

bool headerPasses (const std::string& blob)
{
    if (blob.size() <= 8)
        return false;

    const auto magic = juce::ByteOrder::littleEndianInt (blob.data());
    const auto n = (juce::int32) juce::ByteOrder::littleEndianInt (blob.data() + 4);
    return magic == 0x21324356u && n > 0;
}
} // namespace

TEST (SavedStateFuzz, DamagedBlobsAreSafeAndRejectedOnesChangeNothing)
{
    juce::Random random (0x4b76'6c74); // fixed seed: "Kvlt"

    KorvalentAudioProcessor fresh, distinctive;
    makeDistinctive (distinctive);

    std::vector<std::string> seeds { bytesOf (save (fresh)), bytesOf (save (distinctive)) };
    {
        // A seed with the optional parts of the format: extra attributes, children, text.
        auto text = textOf (seeds[1]);
        const auto root = text.find ("<PARAMETERS") + 11;
        text.insert (root, " custom=\"&amp;x\"");
        text.insert (text.find ("<ondrelDSPMemory"), "<extra a=\"1\"><inner/></extra><!-- c -->");
        seeds.push_back (wrapText (text));
    }

    KorvalentAudioProcessor processor, checker;
    makeDistinctive (processor);

    const auto start = std::chrono::steady_clock::now();
    int accepted = 0, rejected = 0, roundTrips = 0;

    for (int iteration = 0; iteration < 6000; ++iteration)
    {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds (4))
            break;

        auto blob = mutateBlob (seeds[(size_t) random.nextInt ((int) seeds.size())], random);

        // Mutations of mutations reach further from the seeds.
        if (random.nextInt (4) == 0)
            blob = mutateBlob (blob.size() > 9 ? blob : seeds[0], random);

        const auto before = Fingerprint::of (processor);
        processor.setStateInformation (blob.data(), (int) blob.size());
        const auto after = Fingerprint::of (processor);

        if (after.writeSequence == before.writeSequence)
        {
            ++rejected;
            ASSERT_TRUE (after == before) << "a rejected blob changed something; iteration " << iteration;
            continue;
        }

        ++accepted;
        ASSERT_TRUE (headerPasses (blob)) << "accepted a blob that fails the header checks; iteration " << iteration;
        EXPECT_EQ (after.writeSequence, before.writeSequence + 2);
        EXPECT_EQ (after.pendingSequence, before.pendingSequence + 2);
        EXPECT_TRUE (after.restoredFlag);
        EXPECT_GE (after.activeSlot, 0);
        EXPECT_LE (after.activeSlot, 3);

        for (const auto& s : after.slots)
            expectValidSlot (s);

        for (size_t i = 0; i < std::size (allParameterIDs); ++i)
        {
            const auto* parameter = processor.apvts.getParameter (allParameterIDs[i]);
            const auto& range = parameter->getNormalisableRange();
            EXPECT_TRUE (inRange (after.parameters[i], range.start, range.end))
                << allParameterIDs[i] << " = " << after.parameters[i];
        }

        const bool sizeUnchanged = after.editorWidth == before.editorWidth && after.editorHeight == before.editorHeight;
        EXPECT_TRUE (sizeUnchanged
                     || (after.editorWidth >= 900 && after.editorWidth <= 1350 && after.editorHeight >= 560
                         && after.editorHeight <= 840))
            << after.editorWidth << " x " << after.editorHeight;

        // Whatever was accepted saves into a blob that is accepted again, with the same values.
        if (accepted % 8 == 0)
        {
            ++roundTrips;
            const auto saved = save (processor);
            const int sequence = checker.parameterWriteSequence.load();
            restore (checker, saved);
            ASSERT_EQ (checker.parameterWriteSequence.load(), sequence + 2) << "a saved state was rejected";

            for (auto* id : allParameterIDs)
                EXPECT_EQ (parameterValue (checker, id), parameterValue (processor, id)) << id;

            const auto a = slotsOf (processor), b = slotsOf (checker);
            for (size_t i = 0; i < 4; ++i)
                EXPECT_TRUE (sameSnapshot (a[i], b[i])) << i;
        }
    }

    std::cout << "[ fuzz     ] accepted " << accepted << ", rejected " << rejected << ", round trips " << roundTrips
              << std::endl;
    EXPECT_GT (accepted, 50);
    EXPECT_GT (rejected, 50);
}
