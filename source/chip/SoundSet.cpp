/*
 * Holds the tables behind the sound menu: which of sixteen engine sounds each of a role's ten menu
 * slots plays on each console, and the display name of every engine sound. A slot goes through
 * liteSounds to an engine sound, whose number then picks its name here.
 */
#include "chip/SoundSet.h"

namespace plinkton
{
namespace detail
{
    // Every row starts at 0 and rises, so slot 0 plays engine sound 0 and the slots keep the
    // engine's order; for example the 8-bit bass's slot 2 plays engine sound 3, named "PULSE 25".
    const int liteSounds[2][4][10] = {
        {
            { 0, 1, 2, 4, 5, 6, 8, 9, 13, 14 },
            { 0, 1, 2, 3, 4, 6, 7, 12, 13, 14 },
            { 0, 1, 3, 4, 6, 7, 9, 10, 11, 12 },
            { 0, 1, 2, 4, 6, 7, 9, 10, 11, 12 },
        },
        {
            { 0, 1, 2, 3, 4, 10, 12, 13, 14, 15 },
            { 0, 1, 2, 3, 4, 6, 8, 10, 11, 13 },
            { 0, 1, 2, 3, 5, 7, 8, 9, 10, 15 },
            { 0, 1, 2, 3, 4, 5, 6, 7, 8, 15 },
        },
    };
} // namespace detail

const char* engineSoundName (int console, int role, int sound) noexcept
{
    // Indexed by console row, role and engine sound, sixteen names per role.
    static const char* const names[2][4][16] = {
        {
            { "PULSE 50", "PULSE 25", "PULSE 12", "SQUARE", "PLUCK", "SWEEP", "OCTAVE", "FIFTH",
              "WOBBLE", "SLIDE", "DIVE", "STACCATO", "SWELL", "TREMOLO", "TRI LEAD", "NOISE" },
            { "ARP 12", "ARP 25", "ARP 50", "STAB", "PAD", "ARP SLOW", "ARP OCT", "STRUM",
              "ROLL", "PLUCK ARP", "SWEEP ARP", "TREM PAD", "TRI ARP", "CHIP ORGAN", "ECHO STAB", "THIN PAD" },
            { "TRIANGLE", "TRI SUB", "TRI HIGH", "PULSE 25", "PULSE 50", "PULSE 12", "TRI OCT", "TRI SLIDE",
              "TRI SHORT", "PLS PLUCK", "LAYERED", "SQR SUB", "TRI KICK", "TRI STACC", "NOISE BASS", "TRI VIB" },
            { "CLASSIC", "METAL", "PUNCHY", "SOFT", "RETRO", "TRI KICK", "TIGHT", "BOOM",
              "HEAVY", "LOFI", "GATED", "TOMS", "808", "CRUNCH", "SHUFFLE", "MINIMAL" },
        },
        {
            { "FLUTE", "SQUARE", "SAW", "BELL", "VOX", "SINE", "TRIANGLE", "PULSE 25",
              "OOH", "EE", "SYN BRASS", "GLASS", "WHISTLE", "HARP", "MARIMBA", "OCARINA" },
            { "STRINGS", "ORGAN", "CHOIR", "PIZZ", "E.PIANO", "SQR PAD", "SAW PAD", "SYN STR",
              "BRASS", "OOH PAD", "HARPSI", "MUSIC BOX", "ACCORDION", "VIBES", "GUITAR", "GLASS PAD" },
            { "SLAP", "SUB", "SAW", "PICK", "PULSE", "SQUARE", "TRIANGLE", "SYNTH",
              "UPRIGHT", "808", "REESE", "PLUCK", "ORGAN", "GROWL", "WOOD", "FM" },
            { "KIT A", "ROOM", "ELECTRO", "LOFI", "PERC", "TIGHT", "BIG", "808",
              "CLAP", "RIM", "GATE", "CRUSH", "TOMS", "MACHINE", "SOFT", "ARCADE" },
        },
    };

    // The console is not range-checked here: any value at or below 0, negatives included, reads
    // the 8-bit row.
    if (role < 0 || role > 3 || sound < 0 || sound > 15)
        return "?";

    return names[console > 0 ? 1 : 0][role][sound];
}
} // namespace plinkton
