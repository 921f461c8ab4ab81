/*
 * Checks the assets built into the binary: the UI and mono font factories, exact-name lookup of
 * embedded typefaces, the logo PNG, the manual PDF and the folder where the manual is cached.
 * CapturingLogger and ScopedLogger collect what the font loader logs, so a test can require
 * silence on success and exactly one line on a miss. HOME is redirected to a temporary folder so
 * the cache path can be checked without touching the real one.
 */
#include <gtest/gtest.h>

#include "ScopedEnvironment.h"

#include "editor/EmbeddedAssets.h"

#include "KorvalentEmbeddedLogo.h"
#include "KorvalentEmbeddedManual.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
// Keeps every logged message in order, so a test can count the lines and compare their exact text.
struct CapturingLogger : juce::Logger
{
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

struct ScopedLogger
{
    ScopedLogger() { juce::Logger::setCurrentLogger (&logger); }
    // Clearing the global logger here runs before the member logger is destroyed, so the global
    // logger is never left pointing at a dead object.
    ~ScopedLogger() { juce::Logger::setCurrentLogger (nullptr); }
    CapturingLogger logger;
};

using editortest::ScopedEnvironment;
} // namespace

TEST (EmbeddedFonts, FactoriesSizeKerningAndFace)
{
    struct Case
    {
        juce::Font font;
        float height;
        float kerning;
        const char* family;
        const char* style;
    };

    // Each expected height is 1.12 times the requested size, for example 8 x 1.12 = 8.96 and 18 x
    // 1.12 = 20.16. The mono factory drops its kerning argument, so 0.5 gives 0, and its bold flag
    // still gives the Regular style.
    const Case cases[] {
        { makeUIFont (8.0f, false, 0.0f), 8.96f, 0.0f, "Google Sans Flex", "Regular" },
        { makeUIFont (18.0f, true, 0.06f), 20.16f, 0.06f, "Google Sans Flex", "Bold" },
        { makeMonoFont (10.0f, true, 0.5f), 11.2f, 0.0f, "Space Mono", "Regular" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.family + juce::String (" ") + c.style + " " + juce::String (c.height));
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.kerning);
        // An ASSERT inside the loop ends the whole test, so the typeface is never dereferenced
        // when it is null.
        ASSERT_NE (c.font.getTypefacePtr(), nullptr);
        EXPECT_EQ (c.font.getTypefacePtr()->getName(), c.family);
        EXPECT_EQ (c.font.getTypefacePtr()->getStyle(), c.style);
        // The glyphs really come from the embedded face: text has a width.
        EXPECT_GT (c.font.getStringWidthFloat ("KORVALENT 1.5"), 0.0f);
    }
}

TEST (EmbeddedFonts, EveryEmbeddedFileIsTheFaceItsNameClaims)
{
    struct Case
    {
        const char* fileName;
        const char* family;
        const char* style;
    };

    const Case cases[] {
        { "GoogleSansFlex_24pt-Regular.ttf", "Google Sans Flex", "Regular" },
        { "GoogleSansFlex_24pt-Bold.ttf", "Google Sans Flex", "Bold" },
        { "SpaceMono-Regular.ttf", "Space Mono", "Regular" },
        { "SpaceMono-Bold.ttf", "Space Mono", "Bold" },
    };

    // One logger covers all four loads, and the check after the loop requires that a successful
    // load logs nothing.
    ScopedLogger log;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto typeface = loadRequiredEmbeddedTypeface (c.fileName);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);
    }

    EXPECT_TRUE (log.logger.lines.isEmpty()) << log.logger.lines.joinIntoString ("\n");
}

TEST (EmbeddedFonts, UnknownNameWritesOneLineAndGivesTheDefaultTypeface)
{
    // Names must match byte for byte: no case folding, no path, no near misses.
    for (const char* name : { "Missing.ttf", "spacemono-bold.ttf", "SpaceMono-Bold.ttf ", "" })
    {
        SCOPED_TRACE (name);
        // A fresh logger for each name makes the count exactly one line for that name alone.
        ScopedLogger log;
        const auto typeface = loadRequiredEmbeddedTypeface (name);

        ASSERT_EQ (log.logger.lines.size(), 1);
        EXPECT_EQ (log.logger.lines[0], "Korvalent: embedded font \"" + juce::String (name)
                                            + "\" failed to load - falling back to system default typeface.");
        ASSERT_NE (typeface, nullptr);
        // The fallback is identified by matching the face of a default 14-point Font.
        EXPECT_EQ (typeface->getName(), juce::Font (14.0f).getTypefacePtr()->getName());
    }
}

TEST (EmbeddedAssets, LogoIsA160SquareImageWithAlpha)
{
    // Passing false reads the embedded array in place instead of copying it.
    juce::MemoryInputStream stream (KorvalentEmbeddedLogo::pngData, (size_t) KorvalentEmbeddedLogo::pngDataSize, false);
    const auto logo = juce::ImageFileFormat::loadFrom (stream);

    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 160);
    EXPECT_EQ (logo.getHeight(), 160);
    EXPECT_TRUE (logo.hasAlphaChannel());
    // Transparent corners around the round badge, opaque inside it.
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (logo.getPixelAt (80, 130).getAlpha(), 255);
}

TEST (EmbeddedAssets, ManualIsAPdfOfEightPages)
{
    const juce::MemoryBlock pdf (KorvalentEmbeddedManual::pdfData, (size_t) KorvalentEmbeddedManual::pdfDataSize);
    const auto* bytes = static_cast<const char*> (pdf.getData());
    const auto size = pdf.getSize();

    // Requiring more than 1000 bytes rules out an empty array before the first five bytes are
    // read.
    ASSERT_GT (size, 1000u);
    EXPECT_EQ (std::string (bytes, 5), "%PDF-");

    // The page objects are written uncompressed: count "/Type /Page" not followed by "s".
    const std::string body (bytes, size);
    int pages = 0;
    // "/Type /Page" is 11 characters, so at + 11 is the character after it. The page tree node
    // "/Type /Pages" has 's' there and is skipped. A match that ends the buffer is not counted.
    for (auto at = body.find ("/Type /Page"); at != std::string::npos; at = body.find ("/Type /Page", at + 1))
        if (at + 11 < size && body[at + 11] != 's')
            ++pages;
    EXPECT_EQ (pages, 8);
    // The page tree's own count must agree with the number of page objects.
    EXPECT_NE (body.find ("/Count 8"), std::string::npos);
    EXPECT_NE (body.rfind ("%%EOF"), std::string::npos);
}

TEST (EmbeddedAssets, ManualCacheFileUnderTheApplicationDataFolder)
{
    juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    const ScopedEnvironment homeVariable ("HOME", home.getFile().getFullPathName().toRawUTF8());
    // With XDG_CONFIG_HOME unset, the application data folder comes from HOME, so it falls inside
    // the temporary folder.
    const ScopedEnvironment configVariable ("XDG_CONFIG_HOME", nullptr);

    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    ASSERT_TRUE (appData.isAChildOf (home.getFile())) << appData.getFullPathName();

    const auto file = EmbeddedAssets::manualCacheFile();
    EXPECT_EQ (file, appData.getChildFile ("Ondrel DSP").getChildFile ("Korvalent").getChildFile ("Korvalent_Manual_eng.pdf"));
    // manualCacheFile creates both parent folders but not the PDF itself.
    EXPECT_TRUE (file.getParentDirectory().isDirectory());
    EXPECT_TRUE (file.getParentDirectory().getParentDirectory().isDirectory());
    EXPECT_FALSE (file.exists());

    // Asking again with the folders in place gives the same file.
    EXPECT_EQ (EmbeddedAssets::manualCacheFile(), file);
    // The temporary path is now a folder with children, so it is removed recursively.
    home.getFile().deleteRecursively();
}
