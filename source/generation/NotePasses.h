#pragma once

#include "generation/GenerationRequest.h"
#include "generation/Note.h"
#include "generation/Rng.h"
#include "generation/StyleModel.h"

#include <vector>

// The passes that turn a candidate's raw loop into playable notes: even velocities, the style's
// register, enough bass, no silent downbeat and no collisions. Only the velocity pass draws.
namespace plinkton::generation
{
// The value at index n / 2 of the values sorted ascending (the upper of two middle values).
// `whenEmpty` for no values.
int upperMedian (std::vector<int> values, int whenEmpty = 0);

// The upper median of one field (pitch or velocity) over the notes.
int upperMedian (const std::vector<Note>& notes, uint8_t Note::*field, int whenEmpty = 0);

// The bass note the passes add at a bar line for a pitch and a loudness: a bar less a sixteenth
// long, the pitch class of `pitch` in the octave 36..47, velocity 80..118.
Note bassNoteFor (int pitch, int loudness, int start) noexcept;

// Centres the velocities on 100 (86..114 around the median), then humanises each note by up to
// jitter x 8 with one draw per note, in list order.
void velocityPass (std::vector<Note>& notes, Rng& rng, float jitter);

// The middle of the register bin that the style uses most, preferring the middle bin (pitches
// 60..71) on a tie and otherwise the lower bin.
int registerTarget (const StyleModel& model) noexcept;

// Moves the whole list by the whole octaves that bring its median pitch nearest the style's
// register. Nothing without a model.
void registerPass (std::vector<Note>& notes, const StyleModel* model);

// Adds a bass note at each bar line of every two-bar section whose low notes sound for less than a
// quarter of it, then orders the list by start and pitch (stably).
void guaranteeBassline (std::vector<Note>& notes, int bars);

// Gives every bar something that sounds at its first tick: the bar's first onset moves to the bar
// line, or a silent bar gets a bass note of the most recent low pitch. Added notes are appended.
void downbeatPass (std::vector<Note>& notes, int bars);

// Snaps notes into the request's scale and into 36..84, orders the list by start and pitch, removes
// duplicates, cuts same-pitch overlaps and everything past the loop end, and keeps at most six notes
// per onset. A pitch-0 note off the scale cannot be snapped and stays off the scale (at 36).
void repair (std::vector<Note>& notes, int bars, const GenerationRequest& request);

// The five passes in order: velocity, register, bass, downbeat, repair.
void runNotePasses (std::vector<Note>& notes, Rng& rng, const GenerationRequest& request, const StyleModel* model);
} // namespace plinkton::generation
