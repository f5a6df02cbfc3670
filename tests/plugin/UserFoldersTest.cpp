#include "plugin/UserFolders.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using plinkton::test::ScopedVariable;

TEST (UserFolders, DataHomeOrItsDefaultUnderHome)
{
    plinkton::test::TempFolder folder;
    const auto home = folder.child ("home");
    const auto dataHome = folder.child ("data");
    const ScopedVariable homeVariable ("HOME", home.getFullPathName().toStdString());

    struct Case
    {
        std::optional<std::string> dataHome;
        juce::File expectedBase;
    };

    const Case cases[] = {
        { dataHome.getFullPathName().toStdString(), dataHome },
        { std::nullopt, home.getChildFile (".local/share") },
        { "", home.getChildFile (".local/share") },
        { "relative/data", home.getChildFile (".local/share") },
    };

    for (const auto& c : cases)
    {
        const ScopedVariable dataVariable ("XDG_DATA_HOME", c.dataHome);
        const auto result = plinkton::applicationDataFolder();
        EXPECT_EQ (result, c.expectedBase.getChildFile ("Quorvane").getChildFile ("PLINKTON Lite"))
            << (c.dataHome ? *c.dataHome : "(unset)");
        EXPECT_FALSE (result.exists());
    }

    EXPECT_FALSE (home.exists());
    EXPECT_FALSE (dataHome.exists());
}
