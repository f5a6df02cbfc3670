// The rooms of source/ and what each may include. All code compiles against the one include root
// source/, so a forbidden include would still compile: this test is what keeps the layers apart.
// The link dependencies in source/CMakeLists.txt follow the same table.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct Room
{
    std::string folder;                // below source/
    std::vector<std::string> mayInclude; // rooms besides itself
};

const std::vector<std::string> generationRooms { "generation", "generation/memory" };
const std::vector<std::string> sequenceRooms { "chip", "chip/sequence", "generation", "generation/memory" };

std::vector<std::string> join (std::initializer_list<std::vector<std::string>> lists)
{
    std::vector<std::string> all;

    for (const auto& list : lists)
        all.insert (all.end(), list.begin(), list.end());

    return all;
}

// Sound (chip/ and the player) never sees the world, the scene or GUI code; the generator sees only
// itself (its memory also storage/, the leaf of safe file handling); the scene only draws: it sees
// the kits and the world records, never world building, the world service or the chip engines;
// world building and the world service never see the plug-in; only ui/ and plugin/ see the editor
// (no other room may see either).
const std::vector<Room>& rooms()
{
    static const std::vector<Room> table {
        { "storage", {} },
        { "generation", {} },
        { "generation/memory", { "generation", "storage" } },
        { "chip", {} },
        { "chip/fx", { "chip" } },
        { "chip/sequence", join ({ { "chip" }, generationRooms }) },
        { "chip/eightbit", { "chip", "chip/fx" } },
        { "chip/sixteenbit", { "chip", "chip/fx" } },
        { "world/kit", { "storage" } },
        // World building: its records in world/level/ itself, then its steps, each seeing the
        // records and the steps before it.
        { "world/level", { "world/kit" } },
        { "world/level/plan", join ({ { "world/kit", "world/level" }, sequenceRooms }) },
        { "world/level/timeline", { "world/kit", "world/level" } },
        { "world/level/attempt", { "world/kit", "world/level", "world/level/timeline" } },
        { "world/level/terrain", { "world/kit", "world/level", "world/level/timeline", "world/level/attempt" } },
        { "world/level/props", { "world/kit", "world/level", "world/level/timeline", "world/level/attempt",
                                 "world/level/terrain" } },
        { "world/level/build", { "world/kit", "world/level", "world/level/timeline", "world/level/attempt",
                                 "world/level/terrain", "world/level/props" } },
        { "world/scene", { "world/kit", "world/level" } },
        { "world/service", join ({ { "world/kit", "world/level", "world/level/plan", "world/level/build" }, sequenceRooms }) },
        { "plugin/playback", join ({ { "chip/fx", "chip/eightbit", "chip/sixteenbit" }, sequenceRooms }) },
        // The editor names the media profiles of the FILTER knob.
        { "ui", join ({ { "plugin", "plugin/playback", "chip/fx", "world/kit", "world/level", "world/scene" }, sequenceRooms }) },
        { "plugin", join ({ { "plugin/playback", "ui", "world/kit", "world/level", "world/scene", "world/service", "chip/fx",
                              "chip/eightbit", "chip/sixteenbit", "storage" }, sequenceRooms }) },
    };
    return table;
}

// JUCE's GUI modules: never in the sound, the generator or the player.
const std::set<std::string> guiModules { "juce_graphics", "juce_gui_basics", "juce_gui_extra" };
const std::set<std::string> roomsWithoutGui { "generation", "generation/memory", "chip", "chip/fx", "chip/sequence",
                                              "chip/eightbit", "chip/sixteenbit", "plugin/playback" };

fs::path sourceRoot() { return fs::path (PLINKTON_SOURCE_DIR) / "source"; }

// The room of a path below source/: the longest room folder that holds it; empty for none.
std::string roomOf (const std::string& relative)
{
    std::string best;

    for (const auto& room : rooms())
        if (relative.rfind (room.folder + "/", 0) == 0 && room.folder.size() > best.size())
            best = room.folder;

    return best;
}

const Room& roomNamed (const std::string& folder)
{
    return *std::find_if (rooms().begin(), rooms().end(), [&] (const Room& r) { return r.folder == folder; });
}

struct Include
{
    int line = 0;
    std::string target; // as written
    bool quoted = true;
};

std::vector<Include> includesOf (const fs::path& file)
{
    static const std::regex directive (R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    std::ifstream in (file);
    std::string text;

    for (int line = 1; std::getline (in, text); ++line)
        if (std::smatch m; std::regex_search (text, m, directive))
            found.push_back ({ line, m[2].str(), m[1].str() == "\"" });

    return found;
}

std::vector<fs::path> sourceFiles()
{
    std::vector<fs::path> files;

    for (const auto& entry : fs::recursive_directory_iterator (sourceRoot()))
        if (entry.is_regular_file() && (entry.path().extension() == ".h" || entry.path().extension() == ".cpp"))
            files.push_back (entry.path());

    std::sort (files.begin(), files.end());
    return files;
}

std::string relativeToSource (const fs::path& p) { return fs::relative (p, sourceRoot()).generic_string(); }

// The problems of one file: each include of a room its own room may not see, each GUI module where
// none may be, and each quoted include that names no file of source/.
std::vector<std::string> layerProblems (const fs::path& file)
{
    std::vector<std::string> problems;
    const auto relative = relativeToSource (file);
    const auto room = roomOf (relative);

    if (room.empty())
        return { relative + " lies in no room" };

    const auto& allowed = roomNamed (room).mayInclude;

    for (const auto& include : includesOf (file))
    {
        const auto where = relative + ":" + std::to_string (include.line) + " includes " + include.target;

        if (! include.quoted)
        {
            const auto module = include.target.substr (0, include.target.find ('/'));

            if (roomsWithoutGui.count (room) != 0 && guiModules.count (module) != 0)
                problems.push_back (where + ": GUI code in room " + room);

            continue;
        }

        // Quoted includes name files from the include root, or beside the including file.
        auto target = include.target;

        if (! fs::exists (sourceRoot() / target))
        {
            const auto beside = file.parent_path() / target;

            if (! fs::exists (beside))
            {
                problems.push_back (where + ": no such file in source/");
                continue;
            }

            target = relativeToSource (beside);
        }

        const auto targetRoom = roomOf (target);

        if (targetRoom != room && std::find (allowed.begin(), allowed.end(), targetRoom) == allowed.end())
            problems.push_back (where + ": room " + room + " may not see room " + targetRoom);
    }

    return problems;
}
} // namespace

TEST (Layers, EveryRoomIncludesOnlyWhatItMaySee)
{
    const auto files = sourceFiles();
    ASSERT_GT (files.size(), 100u);

    for (const auto& file : files)
        for (const auto& problem : layerProblems (file))
            ADD_FAILURE() << problem;
}
