#pragma once

// The console on the fake model with its timer stopped, so that a test runs its ticks by hand.

#include "support/FakeGameModel.h"
#include "ui/ConsoleComponent.h"

#include <memory>

namespace plinkton::test
{
// A print as the cartridge and the level line read it; its arrangement holds one note per lane.
inline generation::StoredPrint consolePrint (uint64_t number, int key = 9, bool minor = true, int bars = 8)
{
    generation::StoredPrint print;
    print.styleId = "chip-hero";
    print.styleName = "Chip Hero";
    print.key = key;
    print.minor = minor;
    print.bars = bars;
    print.printNumber = number;
    print.notes.push_back ({ 0, 240, 69, 100 });
    return print;
}

inline ChipArrangement arrangementWithNotes()
{
    ChipArrangement arrangement;

    for (auto& lane : arrangement.lanes)
        lane.push_back ({ 0, 240, 60, 100 });

    return arrangement;
}

// Make the model's answers first, then open() the console: it reads them as it is built. The
// console is visible (so that repaints can be counted) but in no window, so it is not showing.
struct FakeConsole
{
    explicit FakeConsole (world::WorldAssetCache::Loader loader = FakeGameModel::noWorldFiles) : model (std::move (loader))
    {
        revealed = std::make_shared<juce::Array<juce::File>>();
    }

    // A current print with notes in its arrangement, in world `worldId` (0: none yet).
    void givePrint (uint64_t number = 7, int worldId = 0)
    {
        model.currentPrint = consolePrint (number);
        model.currentArrangement = arrangementWithNotes();
        model.currentWorldId = worldId;
    }

    ConsoleComponent& open()
    {
        console = std::make_unique<ConsoleComponent> (model);
        console->stopTimer();
        console->setVisible (true);
        console->revealFolder = [list = revealed] (const juce::File& folder) { list->add (folder); };
        return *console;
    }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            console->timerCallback();
    }

    FakeGameModel model;
    std::unique_ptr<ConsoleComponent> console;
    std::shared_ptr<juce::Array<juce::File>> revealed; // the folders the console showed
};
} // namespace plinkton::test
