#include "plugin/UserFolders.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Sets or clears an environment variable for the life of the object and puts the old value back.
class ScopedVariable
{
public:
    ScopedVariable (const char* variableName, std::optional<std::string> value)
        : name (variableName)
    {
        if (const char* old = std::getenv (name))
            previous = old;

        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ~ScopedVariable()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};
} // namespace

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
