/*
 * Checks that each user folder lookup builds its path from its XDG variable when that holds an
 * absolute path, and from the variable's default folder under HOME otherwise, with the same child
 * appended either way. HOME points into a temporary folder, and each variable value is set in turn
 * for every lookup; no lookup may create anything.
 */
#include "plugin/UserFolders.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using plinkton::test::ScopedVariable;

TEST (UserFolders, XdgFolderOrItsDefaultUnderHome)
{
    plinkton::test::TempFolder folder;
    const auto home = folder.child ("home");
    const auto xdgHome = folder.child ("xdg");
    const ScopedVariable homeVariable ("HOME", home.getFullPathName().toStdString());

    struct Folder
    {
        const char* variable;
        const char* defaultUnderHome;
        juce::File (*find)();
        const char* child;
    };

    const Folder folders[] = {
        { "XDG_DATA_HOME", ".local/share", plinkton::applicationDataFolder, "Quorvane/PLINKTON Lite" },
        { "XDG_CACHE_HOME", ".cache", plinkton::exportsFolder, "Quorvane/PLINKTON Lite/exports" },
        { "XDG_DATA_HOME", ".local/share", plinkton::makerDataFolder, "Quorvane" },
        { "XDG_CACHE_HOME", ".cache", plinkton::makerCacheFolder, "Quorvane" },
    };

    for (const auto& f : folders)
    {
        struct Case
        {
            std::optional<std::string> value;
            juce::File expectedBase;
        };

        // An unset, empty or relative value all fall back to the default under home; only the
        // absolute path becomes the base.
        const Case cases[] = {
            { xdgHome.getFullPathName().toStdString(), xdgHome },
            { std::nullopt, home.getChildFile (f.defaultUnderHome) },
            { "", home.getChildFile (f.defaultUnderHome) },
            { "relative/folder", home.getChildFile (f.defaultUnderHome) },
        };

        for (const auto& c : cases)
        {
            const ScopedVariable variable (f.variable, c.value);
            const auto result = f.find();
            // The message names the variable and its value, or "(unset)" for std::nullopt, to tell
            // which case failed.
            EXPECT_EQ (result, c.expectedBase.getChildFile (f.child)) << f.variable << " " << (c.value ? *c.value : "(unset)");
            EXPECT_FALSE (result.exists());
        }
    }

    // Neither base folder may appear as a side effect of any lookup.
    EXPECT_FALSE (home.exists());
    EXPECT_FALSE (xdgHome.exists());
}
