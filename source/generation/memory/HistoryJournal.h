#pragma once

#include "generation/memory/HistoryFile.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace plinkton::generation::historyjournal
{
// Prints that an instance could not get into the print history before it ended (another process
// held the history's lock past the last wait) are not dropped: they go, whole and without the
// lock, into a journal of their own beside the history, "<history name>.pending-<pid>-<n>", in the
// history's format (HistoryFile.h) with salt 0 and their number as the lifetime count. A journal
// is written once, under a name that no other file has (never over anything), and never changed;
// the next save that holds the history's lock, in any instance, takes its prints over and counts
// them, and once its own write went through removes it, while it is still the very file it read
// (FingerprintStore::save). A print the history holds already is not counted again, so a journal
// left after its prints were saved (a kill between the two) counts once all the same. Their
// numbers are never shown to anyone: a number is skipped, never given twice.
//
// Only regular files at a journal's name are journals: a link there is never followed (neither
// read nor moved nor removed), and an empty file, which holds nothing, is removed by the next save
// that writes the history, which says so.

// Writes `prints` into a new journal beside `history`, synced; answers it, or an empty File with
// `problem` set.
juce::File write (const juce::File& history, const std::vector<historyfile::Entry>& prints, juce::String& problem);

// Whether `name` is the name of a journal of the history named `historyName`.
bool isJournalName (const juce::String& name, const juce::String& historyName);

// The journals beside `history` (entries of that name, whatever they are), by name.
juce::Array<juce::File> find (const juce::File& history);
} // namespace plinkton::generation::historyjournal
