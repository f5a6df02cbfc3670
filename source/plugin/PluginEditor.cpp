#include "plugin/PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "plugin/UserFolders.h"
#include "storage/BoundedRead.h"
#include "storage/FileWorker.h"
#include "storage/SafeFile.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace plinkton
{
namespace
{
    constexpr float aspectRatio = 1.5f;
    constexpr float displayShare = 0.92f; // of the primary display's user area a restored width may use

    int heightFor (int width) { return static_cast<int> (std::lround (static_cast<float> (width) / aspectRatio)); }
} // namespace

EditorSize restoredEditorSize (int processorWidth, const std::optional<juce::String>& storedText,
                               const std::optional<juce::Rectangle<int>>& userArea)
{
    int largest = EditorSize::maxWidth;

    if (userArea.has_value())
    {
        const auto byWidth = static_cast<int> (static_cast<float> (userArea->getWidth()) * displayShare);
        const auto byHeight = static_cast<int> (static_cast<float> (userArea->getHeight()) * displayShare * aspectRatio);
        largest = std::min ({ byWidth, byHeight, EditorSize::maxWidth });
    }

    int width = EditorSize::defaultWidth;

    if (processorWidth >= 1)
        width = processorWidth;
    else if (storedText.has_value())
        width = storedText->getIntValue();

    width = width < EditorSize::minWidth ? EditorSize::minWidth : std::min (width, std::max (largest, EditorSize::minWidth));
    return { width, heightFor (width) };
}
} // namespace plinkton

namespace
{
constexpr int tooltipDelayMs = 650;
const juce::Identifier widthKey { "editorWidth" };

// Far above any text this window writes (one value), and small enough to read at once.
constexpr size_t maxSettingsBytes = 64 * 1024;

// Whether the window's text of what it read from `doc` holds all that `text` held: only VALUE
// elements, each of a name of its own, holding a value or one element. A comment, a declaration,
// another element or attribute, or a name given twice would be lost in the window's text.
bool writesBackWhole (const juce::XmlElement& doc, const juce::String& text)
{
    if (text.contains ("<!") || doc.getNumAttributes() != 0)
        return false;

    juce::StringArray names;

    for (auto* e : doc.getChildIterator())
    {
        const auto name = e->getStringAttribute ("name");
        int known = 0;

        for (const auto* attribute : { "name", "val" })
            known += e->hasAttribute (attribute) ? 1 : 0;

        const bool own = e->hasTagName ("VALUE") && name.isNotEmpty() && ! names.contains (name) && known == e->getNumAttributes()
                         && (e->getNumChildElements() == 0 || (e->getNumChildElements() == 1 && ! e->hasAttribute ("val")));

        if (! own)
            return false;

        names.add (name);
    }

    return true;
}

// Reads the settings that `file` holds as the properties class reads its XML: one value per VALUE
// element, from its text or from its child element. It runs on the host's message thread (and on
// the file worker, before each write), so only a regular file within the bound is read at all: a
// FIFO (or a link to one) would block the open until somebody writes into it, a device would never
// end. Anything else reads as no settings, as a file that is no such XML does.
// Answers whether the window may write the file: when nothing is there, or when it was read whole
// (empty, or XML that the window writes back whole). A file it could not read, or of which it knows
// only a part (its values are still read), holds what the window does not know, and the window
// writes only what it knows: it leaves such a file as it is.
bool readSettings (const juce::File& file, juce::PropertySet& settings)
{
    std::vector<uint8_t> bytes;
    const auto found = plinkton::storage::readBounded (file, maxSettingsBytes, bytes).kind;

    if (found != plinkton::storage::BoundedRead::Kind::read)
        return found == plinkton::storage::BoundedRead::Kind::absent;

    if (bytes.empty())
        return true;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes.data()), static_cast<int> (bytes.size()));
    const auto doc = juce::parseXMLIfTagMatches (text, "PROPERTIES");

    if (doc == nullptr)
        return false;

    for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");

        if (name.isNotEmpty())
            settings.getAllProperties()
                .set (name,
                      e->getFirstChildElement() != nullptr
                          ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                          : e->getStringAttribute ("val"));
    }

    return writesBackWhole (*doc, text);
}

constexpr int settingsSaveDelayMs = 800;

// The file's text as the properties class itself would write it: its XML, one VALUE per key.
juce::String settingsText (juce::PropertySet& settings)
{
    juce::XmlElement doc ("PROPERTIES");
    const auto& properties = settings.getAllProperties();

    for (int i = 0; i < properties.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", properties.getAllKeys()[i]);

        if (auto child = juce::parseXML (properties.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", properties.getAllValues()[i]);
    }

    return doc.toString();
}

std::optional<juce::Rectangle<int>> primaryUserArea()
{
    // There is no display without a connection to an X server.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return std::nullopt;
}
} // namespace

// Hands the window's width to the file worker 800 ms after the last change, and when it goes with a
// change still waiting; the worker writes it into the settings file as it finds it then.
class PlinktonAudioProcessorEditor::SettingsSaver final : private juce::Timer
{
public:
    SettingsSaver (juce::File fileToSave, juce::PropertySet& settingsToSave)
        : file (std::move (fileToSave)),
          settings (settingsToSave)
    {
    }

    ~SettingsSaver() override
    {
        if (isTimerRunning())
            handOver();
    }

    void changed() { startTimer (settingsSaveDelayMs); }

private:
    void timerCallback() override { handOver(); }

    void handOver()
    {
        stopTimer();
        const auto target = file;

        // The file is read again just before it is written, since the user or another window may
        // have put another there since this window read it: one that cannot be read is left as it
        // is, and of one that can, only the width is this window's to change.
        plinkton::storage::FileWorker::shared().submit (
            [target, width = settings.getValue (widthKey)]
            {
                juce::PropertySet onDisk;

                if (! readSettings (target, onDisk))
                    return;

                onDisk.setValue (widthKey, width);
                const auto text = settingsText (onDisk);

                if (plinkton::storage::createFolder (target.getParentDirectory()).wasOk())
                    plinkton::storage::writeFile (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
            },
            "settings " + target.getFullPathName().toStdString());
    }

    const juce::File file;
    juce::PropertySet& settings;
};

juce::File PlinktonAudioProcessorEditor::settingsFilePath()
{
    // The properties class would pick a visible folder in HOME on Linux; the file goes beside the
    // user's other PLINKTON files instead.
    return plinkton::applicationDataFolder().getChildFile (plinkton::settingsFileName);
}

PlinktonAudioProcessorEditor::PlinktonAudioProcessorEditor (PlinktonAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner),
      console (owner.getSession()),
      tooltipWindow (this, tooltipDelayMs)
{
    addAndMakeVisible (console);
    console.setTopLeftPosition (0, 0);

    setResizable (true, true);
    setResizeLimits (plinkton::EditorSize::minWidth, plinkton::EditorSize::minHeight, plinkton::EditorSize::maxWidth,
                     plinkton::EditorSize::maxHeight);
    getConstrainer()->setFixedAspectRatio (1.5);

    // A settings file it could not read is the user's to keep: the width then lives in the
    // processor alone.
    settings = std::make_unique<juce::PropertySet>();

    if (readSettings (settingsFilePath(), *settings))
        settingsSaver = std::make_unique<SettingsSaver> (settingsFilePath(), *settings);

    std::optional<juce::String> stored;

    if (settings->containsKey (widthKey))
        stored = settings->getValue (widthKey);

    const auto size = plinkton::restoredEditorSize (processor.getSession().getEditorWidth(), stored, primaryUserArea());
    setSize (size.width, size.height);
    constructing = false;
}

PlinktonAudioProcessorEditor::~PlinktonAudioProcessorEditor()
{
    // Hands over a width whose 800 ms have not passed yet.
    settingsSaver.reset();
    settings.reset();
}

void PlinktonAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The console covers this but for a sliver that rounding of its scale may leave. Scaled, the
    // console is not left out of this paint by itself (only unscaled opaque children are), so the
    // part it surely covers whole is, lest every repaint of the game screen fill twice.
    if (console.isOpaque())
        g.excludeClipRegion (console.getBoundsInParent().withTrimmedRight (1).withTrimmedBottom (1));

    g.fillAll (plinkton::layout::colour::body);
}

void PlinktonAudioProcessorEditor::resized()
{
    const float scale = static_cast<float> (getWidth()) / static_cast<float> (plinkton::ConsoleComponent::designWidth);
    console.setTransform (juce::AffineTransform::scale (scale));

    if (constructing || settings == nullptr)
        return;

    // Only a width the file does not hold yet restarts the save.
    if (const auto text = juce::String (getWidth()); settings->getValue (widthKey) != text)
    {
        settings->setValue (widthKey, text);

        if (settingsSaver != nullptr)
            settingsSaver->changed();
    }

    processor.getSession().setEditorWidth (getWidth());
}
