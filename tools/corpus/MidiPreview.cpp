/*
 * Writes chosen corpus sources as standard MIDI files for listening. For each style,
 * previewSources picks sources spread over its intensity range and near rotating keys.
 * writePreviews builds one file per pick from a conductor track carrying tempo and 4/4, plus three
 * voice tracks from voiceTrack, which lays the loop down twice and pairs note-ons with note-offs.
 * Only files that open and write without error are returned.
 */
#include "MidiPreview.h"

#include "StyleRules.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace plinkton::corpus
{
namespace
{
    constexpr int repeats = 2;

    juce::MidiMessageSequence voiceTrack (const std::vector<generation::Note>& voice, const char* name, int channel, int program)
    {
        juce::MidiMessageSequence track;
        // Meta event type 3 is the MIDI track name.
        auto meta = juce::MidiMessage::textMetaEvent (3, name);
        meta.setTimeStamp (0.0);
        track.addEvent (meta);
        track.addEvent (juce::MidiMessage::programChange (channel, program));

        for (int pass = 0; pass < repeats; ++pass)
        {
            // Timestamps are in ticks, so the second pass starts exactly one loop length after the
            // first.
            const double offset = static_cast<double> (pass * sourceTicks);

            for (const auto& n : voice)
            {
                track.addEvent (juce::MidiMessage::noteOn (channel, n.pitch, n.velocity), offset + n.start);
                track.addEvent (juce::MidiMessage::noteOff (channel, n.pitch), offset + n.start + n.length);
            }
        }

        track.updateMatchedPairs();
        return track;
    }

    // Sources that show a style from its sparse to its dense side (by the intensity of their level
    // cluster), each nearest to another key.
    std::vector<size_t> previewSources (const AuthoredCorpus& authored, int style, int perStyle)
    {
        std::vector<size_t> chosen;

        for (int k = 0; k < perStyle; ++k)
        {
            // The centre of the k-th of perStyle equal bands on a 0..1000 intensity scale: with
            // perStyle 5, k 0 wants 100 and k 4 wants 900.
            const int wanted = (1000 * (2 * k + 1)) / (2 * perStyle);
            // Keys move by four semitones per pick and five per style: style 1, pick 2 gives (5 +
            // 8) % 12 = 1.
            const int key = (style * 5 + k * 4) % 12;
            size_t best = 0;
            // Pairs compare intensity distance first; how far the source's key lies above the
            // wanted key, 0..11, only breaks ties.
            std::pair<int, int> bestDistance { 1 << 30, 0 };

            for (size_t i = 0; i < authored.corpus.sources.size(); ++i)
            {
                const auto& source = authored.corpus.sources[i];
                const std::pair distance { std::abs (authored.intensities[i] - wanted), (source.key - key + 12) % 12 };

                if (source.style == style && distance < bestDistance)
                {
                    best = i;
                    bestDistance = distance;
                }
            }

            chosen.push_back (best);
        }

        return chosen;
    }
} // namespace

juce::Array<juce::File> writePreviews (const AuthoredCorpus& authored, const juce::File& folder, int perStyle)
{
    static const char* const keyNames[12] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    juce::Array<juce::File> written;
    folder.createDirectory();

    for (int style = 0; style < static_cast<int> (corpusStyles().size()); ++style)
    {
        const auto& rules = corpusStyles()[static_cast<size_t> (style)];

        for (const auto index : previewSources (authored, style, perStyle))
        {
            // authored.composed is indexed like corpus.sources, so the chosen index gives that
            // source's voices.
            const auto& source = authored.composed[index];
            juce::MidiFile file;
            file.setTicksPerQuarterNote (generation::ticksPerQuarter);

            juce::MidiMessageSequence conductor;
            // The tempo event takes microseconds per quarter: 144 bpm gives 60000000 / 144 =
            // 416666.
            conductor.addEvent (juce::MidiMessage::tempoMetaEvent (60000000 / rules.previewTempo));
            conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4));
            file.addTrack (conductor);
            file.addTrack (voiceTrack (source.lead, "Lead", 1, 80));
            file.addTrack (voiceTrack (source.harmony, "Harmony", 2, 81));
            file.addTrack (voiceTrack (source.bass, "Bass", 3, 38));

            // For example dungeon-012-Ebm-84bpm.mid, where 012 is the source's position in the
            // corpus.
            const auto name = juce::String (rules.id) + "-" + juce::String (static_cast<int> (index)).paddedLeft ('0', 3) + "-"
                              + keyNames[source.key] + (source.minor ? "m" : "") + "-" + juce::String (rules.previewTempo) + "bpm.mid";
            const auto target = folder.getChildFile (name);
            // A FileOutputStream on an existing file appends to it, so the old preview is removed
            // first.
            target.deleteFile();
            juce::FileOutputStream out (target);

            if (out.openedOk() && file.writeTo (out))
                written.add (target);
        }
    }

    return written;
}
} // namespace plinkton::corpus
