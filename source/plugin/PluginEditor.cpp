#include "plugin/PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "plugin/UserFolders.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace plinkton
{
namespace
{
    constexpr float aspectRatio = 1.5f;
    constexpr float displayShare = 0.92f; // of the primary display's user area a restored width may use

    int heightFor (int width)
    {
        return static_cast<int> (std::lround (static_cast<float> (width) / aspectRatio));
    }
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

juce::PropertiesFile::Options uiSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "PLINKTON";
    options.filenameSuffix = ".settings";
    options.folderName = "Quorvane/PLINKTON Lite";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 800;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

std::optional<juce::Rectangle<int>> primaryUserArea()
{
    // There is no display without a connection to an X server.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return std::nullopt;
}
} // namespace

juce::File PlinktonAudioProcessorEditor::settingsFilePath()
{
    // The properties class would pick a visible folder in HOME on Linux; the file goes beside the
    // user's other PLINKTON files instead.
    return plinkton::applicationDataFolder().getChildFile ("PLINKTON.settings");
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
    setResizeLimits (plinkton::EditorSize::minWidth, plinkton::EditorSize::minHeight,
                     plinkton::EditorSize::maxWidth, plinkton::EditorSize::maxHeight);
    getConstrainer()->setFixedAspectRatio (1.5);

    settingsFile = std::make_unique<juce::PropertiesFile> (settingsFilePath(), uiSettingsOptions());

    std::optional<juce::String> stored;

    if (settingsFile->containsKey (widthKey))
        stored = settingsFile->getValue (widthKey);

    const auto size = plinkton::restoredEditorSize (processor.getSession().getEditorWidth(), stored, primaryUserArea());
    setSize (size.width, size.height);
    constructing = false;
}

PlinktonAudioProcessorEditor::~PlinktonAudioProcessorEditor()
{
    // Writes a width whose 800 ms have not passed yet.
    settingsFile.reset();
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

    if (constructing || settingsFile == nullptr)
        return;

    // The file compares the text and only restarts its save timer when it changed.
    settingsFile->setValue (widthKey, getWidth());
    processor.getSession().setEditorWidth (getWidth());
}
