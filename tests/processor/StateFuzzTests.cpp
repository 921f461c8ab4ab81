// Damaged and random state blobs: no crash, no hang, and a rejected blob changes nothing.

#include "StateTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace statetest;

namespace
{
// Copies every byte of the block, embedded zeros included, into a string the mutators can edit.
std::string bytesOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Header, text and final zero byte, with n = size - 9.
std::string wrapText (const std::string& text)
{
    std::string out ("VC2!");
    // swapIfBigEndian writes the length little-endian on any host, which is how headerPasses reads
    // it back.
    const auto n = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    out.append (reinterpret_cast<const char*> (&n), 4);
    out += text;
    out.push_back ('\0');
    return out;
}

std::string textOf (const std::string& blob)
{
    // Strips the eight header bytes and the trailing zero. Blobs of nine bytes or fewer give an
    // empty text.
    return blob.size() > 9 ? blob.substr (8, blob.size() - 9) : std::string();
}

// Attribute values that stress number parsing and entity decoding: non-finite and overflowing
// numbers, empty and non-numeric text, character references and bare markup characters.
const char* const interestingValues[] { "nan",        "-nan",        "inf",
                                        "-inf",       "1e309",       "-1e309",
                                        "4294967297", "-2147483648", "99999999999999999999",
                                        "",           " ",           "abc",
                                        "0x10",       "1e3",         "-0",
                                        "0.5",        "true",        "&amp;",
                                        "&#0;",       "&#x10FFFF;",  "&#99999999999;",
                                        "\xc3\xa9",   "<",           ">",
                                        "'" };

// sizeof counts the terminating zero, so the pick below uses sizeof - 1 to leave it out.
const char interestingChars[] = "<>/\"'=&;?![]-\n\t\r #x0123456789";

std::string mutateText (std::string text, juce::Random& random)
{
    // Makes one to four edits, each drawn from seven kinds.
    const int edits = 1 + random.nextInt (4);

    for (int e = 0; e < edits; ++e)
    {
        const auto size = (int) text.size();
        // An empty text still gets position 0, so insertions can work on it.
        const int at = size > 0 ? random.nextInt (size) : 0;

        switch (random.nextInt (7))
        {
            case 0: // delete a range
                // Removes between 0 and 63 characters. The jmax keeps the bound passed to nextInt
                // at 1 or more.
                text.erase ((size_t) at, (size_t) random.nextInt (juce::jmax (1, juce::jmin (64, size - at + 1))));
                break;

            case 1: // duplicate a range
            {
                // Repeats a piece of 0 to 199 characters starting at the position.
                const auto length = (size_t) random.nextInt (juce::jmax (1, juce::jmin (200, size - at + 1)));
                text.insert ((size_t) at, text.substr ((size_t) at, length));
                break;
            }

            case 2: // insert random bytes
            {
                std::string bytes;
                // The loop runs nextInt (8) + 1 times, giving 1 to 8 random bytes.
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
                // Replaces whatever lies between the next two quote characters after the position,
                // usually an attribute value. Nothing changes when fewer than two quotes follow.
                const auto quote = text.find ('"', (size_t) at);
                const auto end = quote == std::string::npos ? std::string::npos : text.find ('"', quote + 1);
                if (end != std::string::npos)
                    text.replace (quote + 1, end - quote - 1,
                                  interestingValues[random.nextInt ((int) std::size (interestingValues))]);
                break;
            }

            case 5: // swap two ranges of tags
            {
                // Swaps the characters right after the next two '<', so, for example, an opening
                // and a closing tag can trade their '/'.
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
            // Keeps 0 to size bytes, so both the empty blob and the whole seed can come out.
            return seed.substr (0, (size_t) random.nextInt ((int) seed.size() + 1));

        case 1: // bit flips anywhere, header included
        {
            auto blob = seed;
            // Flips one to sixteen bits.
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
            // Produces 0 to 299 random bytes. Wrapped in a valid header, they get past the header
            // checks and reach the text decoding.
            for (int i = random.nextInt (300); i > 0; --i)
                bytes.push_back ((char) random.nextInt (256));
            return random.nextBool() ? wrapText (bytes) : bytes;
        }

        case 3: // a length field of any value
        {
            auto blob = seed;
            // The length field takes any 32-bit value, including zero, values that are negative
            // when read as signed, and values larger than the blob.
            const auto n = (juce::uint32) random.nextInt64();
            std::memcpy (&blob[4], &n, 4);
            return blob;
        }

        default: // edits of the text behind a correct header
            return wrapText (mutateText (textOf (seed), random));
    }
}

// NaN and infinities fail isfinite, so they count as out of range.
bool inRange (float v, float low, float high) { return std::isfinite (v) && v >= low && v <= high; }

// These are the ranges every slot must be held to after any accepted restore.
void expectValidSlot (const MemorySnapshot& s)
{
    EXPECT_TRUE (inRange (s.bass, -8, 8) && inRange (s.lowMid, -8, 8) && inRange (s.mid, -8, 8)
                 && inRange (s.high, -8, 8) && inRange (s.colour, 0, 1) && inRange (s.eqBlend, 0, 1)
                 && inRange (s.lowMidSmartCentreHz, 181, 724) && inRange (s.midSmartCentreHz, 1020, 3250))
        << s;
}

// A blob passes only if it has more than eight bytes, the expected magic in its first four bytes
// read little-endian, and a length field that is positive as a signed 32-bit value.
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

    // The seeds are real saves of a default processor and a distinctive one, so mutations start
    // from well-formed blobs.
    std::vector<std::string> seeds { bytesOf (save (fresh)), bytesOf (save (distinctive)) };
    {
        // A seed with the optional parts of the format: extra attributes, children, text.
        auto text = textOf (seeds[1]);
        // The + 11 skips the 11 characters of "<PARAMETERS", so the extra attribute goes right
        // after the tag name.
        const auto root = text.find ("<PARAMETERS") + 11;
        text.insert (root, " custom=\"&amp;x\"");
        // The unknown element and the comment are placed just before the memory element.
        text.insert (text.find ("<ondrelDSPMemory"), "<extra a=\"1\"><inner/></extra><!-- c -->");
        seeds.push_back (wrapText (text));
    }

    KorvalentAudioProcessor processor, checker;
    // The processor starts distinctive, so any change a restore makes shows up against its
    // fingerprint.
    makeDistinctive (processor);

    const auto start = std::chrono::steady_clock::now();
    int accepted = 0, rejected = 0, roundTrips = 0;

    for (int iteration = 0; iteration < 6000; ++iteration)
    {
        // Stops after four seconds even if the 6000 iterations are not done, so slow builds stay
        // bounded.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds (4))
            break;

        auto blob = mutateBlob (seeds[(size_t) random.nextInt ((int) seeds.size())], random);

        // Mutations of mutations reach further from the seeds.
        if (random.nextInt (4) == 0)
            blob = mutateBlob (blob.size() > 9 ? blob : seeds[0], random);

        const auto before = Fingerprint::of (processor);
        processor.setStateInformation (blob.data(), (int) blob.size());
        const auto after = Fingerprint::of (processor);

        // An accepted restore advances parameterWriteSequence, so an unchanged sequence marks a
        // rejection. A rejection must leave every fingerprinted field as it was.
        if (after.writeSequence == before.writeSequence)
        {
            ++rejected;
            ASSERT_TRUE (after == before) << "a rejected blob changed something; iteration " << iteration;
            continue;
        }

        ++accepted;
        ASSERT_TRUE (headerPasses (blob)) << "accepted a blob that fails the header checks; iteration " << iteration;
        // Each accepted restore moves both sequences by exactly 2, leaving them even.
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

        // A restore either keeps the old editor size or sets one within 900..1350 by 560..840.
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
    // Both counts above 50 show that the mutations reach both outcomes.
    EXPECT_GT (accepted, 50);
    EXPECT_GT (rejected, 50);
}

//==============================================================================
// Random well-formed states: whatever the plug-in restores it saves in a form that restores
// to the same result, and the second save equals the first.

namespace
{
// Generates well-formed state XML with random layout. It mixes an optional declaration, comments
// and processing instructions, unknown attributes and elements, and PARAM and slot children whose
// values may be valid or odd. Every choice comes from the shared Random, so a fixed seed gives the
// same texts.
class RandomStateText
{
public:
    explicit RandomStateText (juce::Random& r) : random (r) {}

    std::string make()
    {
        std::string text;
        if (random.nextBool())
            text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + space (true);
        text += misc();
        // The root is always PARAMETERS, with the editor size attributes mixed among unknown ones.
        text += "<PARAMETERS" + attributes (rootAttributes()) + space (false) + ">";
        text += content (0, true);
        text += "</PARAMETERS" + space (false) + ">" + misc();
        return text;
    }

private:
    std::string space (bool required)
    {
        static const char* const spaces[] { " ", "\n", "\t", "\r\n", "  " };
        // White space that is not required is added one time in four.
        return required || random.nextInt (4) == 0 ? pick (spaces) : "";
    }

    // Comments (with '&', "<!" and "<?" in them), processing instructions and white space
    // between elements.
    std::string misc()
    {
        static const char* const items[] { "", "", "<!-- a & b <!x <?y -->", "<?host note?>", "\n ", "<!---->" };
        return pick (items);
    }

    // An attribute value with entities, character references, multi-byte characters and
    // white space, written with either quote.
    std::string quoted (const std::string& plain = {})
    {
        static const char* const pieces[] { "a",        " ",         "&amp;",  "&lt;",       "&gt;",   "&quot;",
                                            "&apos;",   "&#233;",    "&#x1D11E;", "\xc3\xa9", "\xf0\x9d\x84\x9e",
                                            "&#9;",     "&#10;",     "&#13;",  "\t",         "\n",     ">",
                                            "1.5",      "-3",        "+2",     "nan",        "inf",    "1e300" };
        std::string value = plain;
        if (plain.empty())
            for (int i = random.nextInt (5); i > 0; --i)
                value += pick (pieces);

        const char quote = random.nextBool() ? '"' : '\'';
        std::string out (1, quote);
        // A character matching the chosen quote is escaped, so the value stays well formed in
        // either quote style.
        for (const char c : value)
            out += c == quote ? (quote == '"' ? "&quot;" : "&apos;") : std::string (1, c);
        return out + quote;
    }

    std::string number()
    {
        static const char* const numbers[] { "0", "1", "-1", "0.5", "2.5", "-7.5", "+3", " 4", "12", "-1e300",
                                             "1e309", "nan", "-inf", "abc", "", "0.37", "0.999", "4294967296" };
        return pick (numbers);
    }

    using Attributes = std::vector<std::pair<std::string, std::string>>;

    // Unknown attributes, in any order, with the given ones mixed in.
    std::string attributes (Attributes given)
    {
        static const char* const names[] { "x", "yy", "base64:z", "ns:a", "\xc3\xa9t\xc3\xa9", "_a.b-c", "id2", "value2" };
        for (int i = random.nextInt (4); i > 0; --i)
            given.emplace_back (pick (names), quoted());

        std::string out;
        std::vector<std::string> seen;
        // A Fisher–Yates shuffle puts the given attributes among the unknown ones in random order.
        for (size_t i = given.size(); i > 1; --i)
            std::swap (given[i - 1], given[(size_t) random.nextInt ((int) i)]);

        for (const auto& [name, value] : given)
        {
            // A name already written is skipped because XML forbids duplicate attributes; after
            // shuffling, the first occurrence wins.
            if (std::find (seen.begin(), seen.end(), name) != seen.end())
                continue;
            seen.push_back (name);
            out += space (true) + name + space (false) + "=" + space (false) + value;
        }
        return out;
    }

    Attributes rootAttributes()
    {
        Attributes a;
        if (random.nextBool())
            a.emplace_back ("editorWidth", quoted (pick ({ "1000", "+1200", "1350", " 950", "899" })));
        if (random.nextBool())
            a.emplace_back ("editorHeight", quoted (pick ({ "600", "+700", "840", "2000" })));
        return a;
    }

    template <size_t N>
    std::string pick (const char* const (&items)[N])
    {
        return items[(size_t) random.nextInt ((int) N)];
    }

    std::string pick (std::initializer_list<const char*> items)
    {
        return *(items.begin() + random.nextInt ((int) items.size()));
    }

    std::string element (const std::string& type, const std::string& attributeText, int depth)
    {
        // Past depth 3, or on a coin flip, the element is written empty.
        if (depth > 3 || random.nextBool())
            return "<" + type + attributeText + space (false) + "/>";

        return "<" + type + attributeText + ">" + content (depth + 1, false) + "</" + type + ">";
    }

    std::string parameterChild()
    {
        // The id is always a real parameter identifier. One time in five the value attribute is
        // left out.
        Attributes a { { "id", quoted (pick (allParameterIDs)) } };
        if (random.nextInt (5) != 0)
            a.emplace_back ("value", quoted (number()));
        // Depth 3 keeps these children shallow, and tag names other than PARAM are mixed in.
        return element (pick ({ "PARAM", "PARAM", "PARAM", "param", "x" }), attributes (a), 3);
    }

    std::string slotChild()
    {
        static const char* const fields[] { "bass",   "lowMid", "mid",       "high",  "colour", "eqBlend",
                                            "lowMidSmartCentreHz", "midSmartCentreHz", "lowMidSmart", "midSmart",
                                            "hpf",    "lpf",    "lowFocus",  "autoMatch" };
        Attributes a;
        if (random.nextInt (6) != 0)
            a.emplace_back ("index", quoted (pick ({ "0", "1", "2", "3", "+1", " 2", "4", "-1", "x" })));
        for (const auto* field : fields)
            if (random.nextInt (3) != 0)
                a.emplace_back (field, quoted (random.nextBool() ? number() : pick ({ "500", "3000", "true", "yes" })));
        return element ("slot", attributes (a), 3);
    }

    std::string memoryChild()
    {
        // version is always "4", and activeSlot is left out one time in four.
        Attributes a { { "version", quoted ("4") } };
        if (random.nextInt (4) != 0)
            a.emplace_back ("activeSlot", quoted (pick ({ "0", "1", "2", "3", "+2", "9", "-2", "two" })));

        std::string slots;
        // Writes zero to five children, on average one in five of them an unrelated element.
        for (int i = random.nextInt (6); i > 0; --i)
            slots += (random.nextInt (5) == 0 ? element ("other", attributes ({}), 2) : slotChild()) + misc();
        return "<ondrelDSPMemory" + attributes (a) + ">" + slots + "</ondrelDSPMemory>";
    }

    std::string content (int depth, bool atRoot)
    {
        static const char* const types[] { "u", "slot", "PARAMETERS", "ondrelDSPMemory", "w-x", "\xc3\xa9l" };
        std::string out;
        for (int i = random.nextInt (atRoot ? 10 : 4); i > 0; --i)
        {
            // Only at the root are all six choices used, so parameters (cases 3 and 4) and the
            // memory element (case 5) appear only there. Nested content gets text, CDATA or plain
            // elements.
            switch (random.nextInt (atRoot ? 6 : 3))
            {
                case 0: out += "text &amp; &#x41;"; break;
                case 1: out += misc() + "<![CDATA[ & < ]] ]]>"; break;
                case 2: out += element (pick (types), attributes ({}), depth); break;
                case 3:
                case 4: out += parameterChild(); break;
                default: out += memoryChild(); break;
            }
        }
        return out;
    }

    juce::Random& random;
};
} // namespace

TEST (SavedStateFuzz, RestoredStatesSaveToAFixedPoint)
{
    juce::Random random (0x5374'6174); // fixed seed
    RandomStateText generator (random);

    for (int iteration = 0; iteration < 300; ++iteration)
    {
        const auto text = generator.make();
        SCOPED_TRACE (text);

        KorvalentAudioProcessor first;
        const auto blob = wrapText (text);
        first.setStateInformation (blob.data(), (int) blob.size());
        // The processor is fresh, so a sequence of 2 means this single restore was accepted.
        ASSERT_EQ (first.parameterWriteSequence.load(), 2) << "a well-formed state was refused";
        const auto saved = save (first);

        // A save records the current smart centres, which a restore takes from the active
        // slot only when that slot's smart switch is on; the second instance starts from the
        // same centres as the first.
        KorvalentAudioProcessor second;
        second.currentLowMidCentreHz = first.currentLowMidCentreHz.load();
        second.currentMidCentreHz = first.currentMidCentreHz.load();
        restore (second, saved);
        ASSERT_EQ (second.parameterWriteSequence.load(), 2) << "the plug-in's own save was refused";
        const auto savedAgain = save (second);
        // The second save must equal the first byte for byte, which shows the saved form is a
        // fixed point.
        ASSERT_TRUE (savedAgain == saved) << blobText (saved) << "\n" << blobText (savedAgain);

        for (auto* id : allParameterIDs)
            EXPECT_EQ (parameterValue (second, id), parameterValue (first, id)) << id;

        const auto a = slotsOf (first), b = slotsOf (second);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE (sameSnapshot (a[i], b[i])) << i << ": " << a[i] << " vs " << b[i];

        // Besides values and slots, the active slot and the editor size must carry through
        // unchanged.
        EXPECT_EQ (second.activeMemorySlot.load(), first.activeMemorySlot.load());
        EXPECT_EQ (second.editorWidth.load(), first.editorWidth.load());
        EXPECT_EQ (second.editorHeight.load(), first.editorHeight.load());
    }
}
