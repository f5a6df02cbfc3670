// Finding the embedded world files by file name, and the identifier rule that turns a file name
// into a resource identifier.

#include "world/kit/EmbeddedResource.h"

#include <PlinktonAssets.h>
#include <PlinktonWorldAssets.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>

using namespace plinkton::world;

TEST (EmbeddedResource, FindsEveryWorldFileByNameAndByIdentifier)
{
    ASSERT_GT (PlinktonWorldAssets::namedResourceListSize, 0);

    for (int i = 0; i < PlinktonWorldAssets::namedResourceListSize; ++i)
    {
        const juce::String fileName (PlinktonWorldAssets::originalFilenames[i]);
        const juce::String identifier (PlinktonWorldAssets::namedResourceList[i]);
        SCOPED_TRACE (fileName);

        int expectedSize = 0;
        const char* expected = PlinktonWorldAssets::getNamedResource (identifier.toRawUTF8(), expectedSize);
        ASSERT_NE (expected, nullptr);

        EXPECT_EQ (resourceIdentifier (fileName), identifier);

        for (const auto& name : { fileName, identifier })
        {
            const void* data = nullptr;
            size_t size = 0;
            ASSERT_TRUE (embeddedResource (name, data, size)) << name;
            EXPECT_EQ (data, expected);
            EXPECT_EQ (size, static_cast<size_t> (expectedSize));
        }
    }
}

TEST (EmbeddedResource, UnknownNamesLeaveTheOutputsAlone)
{
    juce::StringArray unknown { "", "21.json", "00.json", "cart_21.png", "nothing.png", "placeholder.txt" };

    // The program's other resource set is never searched.
    for (int i = 0; i < PlinktonAssets::namedResourceListSize; ++i)
    {
        unknown.add (PlinktonAssets::originalFilenames[i]);
        unknown.add (PlinktonAssets::namedResourceList[i]);
    }

    for (const auto& name : unknown)
    {
        const char marker = 0;
        const void* data = &marker;
        size_t size = 12345;
        EXPECT_FALSE (embeddedResource (name, data, size)) << name;
        EXPECT_EQ (data, &marker);
        EXPECT_EQ (size, 12345u);
    }
}

TEST (EmbeddedResource, IdentifierRuleOverUnicodeCharacters)
{
    const std::pair<const char*, const char*> cases[] = {
        { "01.json", "_01_json" },
        { "cart_01.png", "cart_01_png" },
        { "PlinktonShell.png", "PlinktonShell_png" },
        { "_07_json", "_07_json" },
        { "", "" },
        { "a b-c+d.e", "a_b_c_d_e" },
        { ".json", "_json" },
        { "\xc3\xbc" "ber.png", "\xc3\xbc" "ber_png" },                        // a precomposed letter (u with diaeresis)
        { "u\xcc\x88" "ber.png", "u_ber_png" },                                // a combining mark is not a letter
        { "\xe6\x97\xa5\xe6\x9c\xac.json", "\xe6\x97\xa5\xe6\x9c\xac_json" },  // letters of another script
        { "\xca\xb0\xc7\x85.png", "\xca\xb0\xc7\x85_png" },                    // a modifier and a title-case letter
        { "\xd9\xa3.png", "_\xd9\xa3_png" },                                   // an Arabic-Indic digit leads
        { "\xef\xbc\x91x", "_\xef\xbc\x91x" },                                 // a full-width digit leads
        { "\xe2\x82\xac" "5.png", "_5_png" },                                  // a currency sign
        { "x\xc2\xb2.png", "x__png" },                                         // a superscript is not a decimal digit
        { "\xe2\x85\xab.png", "__png" },                                       // a Roman numeral is not a letter
        { "\xf0\x9f\x8e\xae.png", "__png" },                                   // a symbol outside the first plane
        { "\xc2\xa0" "a", "_a" },                                              // a no-break space
    };

    // The C library's classification of the same characters follows the locale; the rule does not.
    const char* const locales[] = { "C", "C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "tr_TR.UTF-8" };
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    int localesTried = 0;
    bool libraryDisagrees = false;

    for (const char* locale : locales)
    {
        if (std::setlocale (LC_ALL, locale) == nullptr)
            continue;

        ++localesTried;
        libraryDisagrees = libraryDisagrees || std::iswalnum (0xfc) == 0 || std::iswalnum (0x663) != 0;

        for (const auto& [fileName, identifier] : cases)
        {
            EXPECT_EQ (resourceIdentifier (juce::String::fromUTF8 (fileName)), juce::String::fromUTF8 (identifier))
                << fileName << " in locale " << locale;
        }
    }

    std::setlocale (LC_ALL, previous.c_str());
    EXPECT_GE (localesTried, 2);
    EXPECT_TRUE (libraryDisagrees) << "every locale tried classifies like Unicode, so the locale cases prove little";
}
