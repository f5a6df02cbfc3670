/*
 * Carries out the cartridge's gestures and its drawing. A press starts a new gesture and, for a
 * menu press over a loop, shows a two-item menu; Save opens a file chooser whose answer passes
 * through saveChosenFile, a possible replace prompt and writeCopy. A drag past 5 pixels calls
 * startExternalDrag once, which gathers the existing files, lets persistFiles swap them for
 * lasting copies, turns each into a drag path and keeps `dragging` set until the drag's completion
 * runs. Every asynchronous completion holds only a SafePointer, so an answer arriving after the
 * component is deleted does nothing. Painting draws the cached scaled label or the text and piano
 * roll, then the status bar.
 */
#include "ui/CartridgeComponent.h"

#include "ui/Palette.h"
#include "ui/PixelFont.h"

#include <algorithm>

namespace plinkton
{
namespace
{
    // How a file travels in an external drag. JUCE's X11 drag puts "file://" before every raw path
    // without escaping it, which breaks names with spaces; an escaped file URL it passes on as it is.
    juce::String dragPathFor (const juce::File& file)
    {
       #if JUCE_LINUX || JUCE_BSD
        // An escaped file URL; the false argument leaves URL parameters off the text.
        return juce::URL (file).toString (false);
       #else
        // On other platforms the drag takes the plain full path.
        return file.getFullPathName();
       #endif
    }

    // The right button, or any button with the control key held, asks for the menu, on every
    // platform alike, and never drags.
    bool isMenuPress (const juce::ModifierKeys& mods) noexcept
    {
        // Ctrl counts on its own, so a control-click with the left button opens the menu instead
        // of dragging.
        return mods.isRightButtonDown() || mods.isCtrlDown();
    }

    constexpr int textMargin = 4; // the least room between a text line and the cartridge's right edge

    // Centres by starting half the text's pixel width to the left: text 60 pixels wide centred on
    // x 195 starts at x 165.
    void drawCentredText (juce::Graphics& g, const juce::String& text, int centreX, int y, int scale, juce::Colour colour)
    {
        PixelFont::draw (g, text, centreX - PixelFont::width (text, scale) / 2, y, scale, colour);
    }
} // namespace

// Installs the real platform behaviour in every replaceable hook; a test can overwrite any of them
// after construction.
CartridgeComponent::CartridgeComponent()
{
    // The menu shows asynchronously, anchored to this component; done receives the chosen item id,
    // or 0 when the menu is dismissed.
    showMenu = [this] (juce::PopupMenu menu, std::function<void (int)> done)
    {
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), std::move (done));
    };

    launchSaveDialog = [] (juce::FileChooser& dialog, std::function<void (const juce::File&)> done)
    {
        // With the overwrite warning the dialog asks about the name as typed, so saveChosenFile
        // only needs to ask about a name it changes.
        const int modes = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                        | juce::FileBrowserComponent::warnAboutOverwriting;
        // A cancelled dialog yields an empty File, which saveChosenFile recognises by its empty
        // path.
        dialog.launchAsync (modes, [done = std::move (done)] (const juce::FileChooser& finished) { done (finished.getResult()); });
    };

    askToReplace = [this] (const juce::File& file, std::function<void (bool)> done)
    {
        // The box returns 1 for Replace and 0 for Cancel, so done receives true only for Replace.
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Replace File?",
                                            "A file named \"" + file.getFileName() + "\" already exists in \""
                                                + file.getParentDirectory().getFullPathName() + "\". Replace it?",
                                            "Replace", "Cancel", this,
                                            juce::ModalCallbackFunction::create ([done = std::move (done)] (int result) { done (result != 0); }));
    };

    // A component without a peer is not in a window, so an external drag has nowhere to start
    // from.
    canStartDrag = [this] { return getPeer() != nullptr; };

    startDrag = [this] (const juce::StringArray& files, std::function<void()> done)
    {
        // The returned bool tells whether a drag began; done runs when it ends.
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, this, std::move (done));
    };
}

CartridgeComponent::~CartridgeComponent() = default;

// True only when some lane holds a note; an arrangement whose lanes are all empty counts as no
// loop.
bool CartridgeComponent::hasLoop() const noexcept
{
    if (arrangement == nullptr)
        return false;

    return std::any_of (arrangement->lanes.begin(), arrangement->lanes.end(), [] (const auto& lane) { return ! lane.empty(); });
}

// Only the first file's name is proposed, so with several export files the dialog suggests the
// first one.
juce::File CartridgeComponent::proposedSaveFile (const juce::Array<juce::File>& files)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);

    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return folder.getChildFile (files.isEmpty() ? juce::String ("PLINKTON loop.wav") : files.getFirst().getFileName());
}

void CartridgeComponent::mouseDown (const juce::MouseEvent& e)
{
    dragTried = false; // a new gesture

    // Plain presses, presses with no loop and a missing menu hook end here; dragging is left to
    // mouseDrag.
    if (! isMenuPress (e.mods) || ! hasLoop() || ! showMenu)
        return;

    juce::PopupMenu menu;
    menu.addItem (menuSave, "Save Audio Loop (WAV)...");
    menu.addSeparator();
    menu.addItem (menuShowFolder, "Show Bounces Folder");

    // The result arrives later: a null SafePointer means the cartridge was deleted and 0 means
    // dismissed; any other id except menuShowFolder opens the save dialog.
    showMenu (menu, [safe = SafePointer<CartridgeComponent> (this)] (int result)
    {
        if (safe == nullptr || result == 0)
            return;

        if (result == menuShowFolder)
        {
            if (safe->showFolder)
                safe->showFolder();
        }
        else
        {
            safe->openSaveDialog();
        }
    });
}

void CartridgeComponent::openSaveDialog()
{
    // getFiles may render the loop before the dialog opens; its first file only names the
    // proposal.
    const auto files = getFiles ? getFiles() : juce::Array<juce::File>();
    // The chooser is a member because the asynchronous dialog needs it alive until it answers; a
    // new one replaces any chooser already held.
    chooser = std::make_unique<juce::FileChooser> ("Save Audio Loop", proposedSaveFile (files), "*.wav", true);

    // Without a launcher the chooser is made but never shown.
    if (! launchSaveDialog)
        return;

    // Only the dialog still held may save: a replaced one's answer is dropped.
    launchSaveDialog (*chooser, [safe = SafePointer<CartridgeComponent> (this), launched = chooser.get()] (const juce::File& chosen)
    {
        if (safe != nullptr && safe->chooser.get() == launched)
            safe->saveChosenFile (chosen);
    });
}

void CartridgeComponent::saveChosenFile (const juce::File& chosen)
{
    // An empty path is a cancelled dialog; without saveTo there is nowhere to write.
    if (chosen.getFullPathName().isEmpty() || ! saveTo)
        return;

    // The dialog warned about the name typed; a different name made by putting ".wav" on it is
    // asked about here.
    const auto target = chosen.withFileExtension (".wav");

    // Writes at once when the name already ended in .wav, when no file of the new name exists, or
    // when no prompt hook is set. E.g. a typed "beat" becomes "beat.wav", and only if that exists
    // is the user asked.
    if (target == chosen || ! target.exists() || ! askToReplace)
    {
        writeCopy (target);
        return;
    }

    // target is captured by value so the answer can still write after this call returns; Cancel
    // writes nothing.
    askToReplace (target, [safe = SafePointer<CartridgeComponent> (this), target] (bool replace)
    {
        if (replace && safe != nullptr)
            safe->writeCopy (target);
    });
}

void CartridgeComponent::writeCopy (const juce::File& target)
{
    // Only a false from saveTo is reported; with onProblem unset the failure stays silent.
    if (saveTo && ! saveTo (target) && onProblem)
        onProblem ("SAVE FAILED");
}

void CartridgeComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Does nothing while a drag started here is still running, after this gesture's single try,
    // with no loop, or for a menu press.
    if (dragging || dragTried || ! hasLoop() || isMenuPress (e.mods))
        return;

    // Under 5 pixels from the press the gesture is still a click: a 3-pixel wobble never starts a
    // drag.
    if (e.getDistanceFromDragStart() < 5)
        return;

    // Set before the attempt so that a failed attempt is not repeated on every later drag event of
    // the same gesture.
    dragTried = true;
    startExternalDrag();
}

void CartridgeComponent::startExternalDrag()
{
    // Without a window no drag can start, so nothing is fetched or rendered for one.
    if (! startDrag || (canStartDrag && ! canStartDrag()))
        return;

    juce::Array<juce::File> files;

    // Only entries that exist as files are kept.
    if (getFiles)
        for (const auto& file : getFiles())
            if (file.existsAsFile())
                files.add (file);

    // persistFiles may replace the list with lasting copies; an empty result counts as no audio.
    if (persistFiles)
        files = persistFiles (files);

    if (files.isEmpty())
    {
        if (onProblem)
            onProblem ("NO AUDIO TO DRAG - TRY AGAIN");

        return;
    }

    juce::StringArray paths;

    for (const auto& file : files)
        paths.add (dragPathFor (file));

    // Set before startDrag because its completion clears it; set afterwards, a completion run
    // during the call would leave it true.
    dragging = true;
    const bool started = startDrag (paths, [safe = SafePointer<CartridgeComponent> (this)]
    {
        if (safe != nullptr)
            safe->dragging = false;
    });

    if (! started)
    {
        // A drag that never began is undone here: the flag is cleared and the user told.
        dragging = false;

        if (onProblem)
            onProblem ("DRAG FAILED - TRY AGAIN");
    }
}

// From the top: two name lines, then either the label picture or the text and piano roll, and a
// status bar at most 30 pixels tall at the bottom.
void CartridgeComponent::paint (juce::Graphics& g)
{
    namespace colour = layout::colour;

    const int w = getWidth(), h = getHeight();
    const int barHeight = std::min (h, 30);
    const int barY = h - barHeight;
    // aw is the content width inside 10-pixel margins and hh the height above the bar less 16,
    // both held at 0 for tiny sizes. For 370 x 203: bar 30 at y 173, aw 350, hh 157.
    const int aw = std::max (w - 20, 0);
    const int hh = std::max (h - barHeight - 16, 0);

    g.setGradientFill (juce::ColourGradient::vertical (colour::cartBack.brighter (0.25f), 0.0f, colour::cartBack, static_cast<float> (h)));
    g.fillRect (0, 0, w, h);

    PixelFont::draw (g, "QUORVANE", 10, 8, 2, colour::label);
    PixelFont::draw (g, "PLINKTON", 10, 26, 3, colour::purpleEdge);

    // Without a loop only the empty-cartridge text and a translucent bar show, with no status
    // text.
    if (! hasLoop())
    {
        drawCentredText (g, "NO CARTRIDGE", 10 + aw / 2, 73, 3, colour::textDim);
        drawCentredText (g, "PRESS START", 10 + aw / 2, 103, 2, colour::textDim);
        g.setColour (colour::cartBar.withAlpha (static_cast<juce::uint8> (153)));
        g.fillRect (0, barY, w, barHeight);
        return;
    }

    if (art.isValid())
    {
        // The label is made exactly barY tall, so it fills everything above the bar.
        g.drawImageAt (labelFor (w, barY), 0, 0);
    }
    else
    {
        // The key and the bars beside the name, the level across the width below it; a line too
        // long for its room is shortened, never drawn past the edge.
        const int column = std::max (w - 164 - textMargin, 0);
        PixelFont::draw (g, PixelFont::fitted (keyText, column, 2), 164, 8, 2, colour::label);
        PixelFont::draw (g, PixelFont::fitted (barsText, column, 2), 164, 25, 2, colour::label);
        PixelFont::draw (g, PixelFont::fitted (titleText, aw, 2), 10, 51, 2, colour::text);

        // The note window with a skyline standing on its bottom edge.
        g.setColour (colour::screenBack);
        // The window runs from y 70 to hh + 8: for the 370 x 203 example it is 95 pixels tall and
        // ends at y 165.
        g.fillRect (10, 70, aw, hh - 62);

        if (w > 20)
        {
            g.setColour (colour::mountainFar);

            // Each 12-pixel column gets an offset m from 0 to 16 computed from x, and its block
            // always ends at hh + 8. For x 10, m is 4: a 10-pixel block from hh - 2.
            for (int x = 10; x < aw + 10; x += 12)
            {
                const int m = (x * 7919) % 17;
                g.fillRect (x, hh + 2 - m, 12, 6 + m);
            }
        }

        // The pitch range of the tuned lanes, at least an octave.
        int lo = 48, hi = 73;
        bool anyTuned = false;

        // Only lanes 0 to 2 are scanned. The first note replaces the defaults and later ones widen
        // the range, with hi one past the highest pitch; with no tuned notes 48 to 73 stands.
        for (int lane = 0; lane < 3; ++lane)
            for (const auto& note : arrangement->lanes[static_cast<size_t> (lane)])
            {
                lo = anyTuned ? std::min (lo, static_cast<int> (note.pitch)) : note.pitch;
                hi = anyTuned ? std::max (hi, note.pitch + 1) : note.pitch + 1;
                anyTuned = true;
            }

        // A range under 12 rows is stretched upward to lo + 11. E.g. notes 60 to 64: lo 60, hi 65,
        // 6 rows, so top becomes 71 and rows is 13.
        const int top = hi - lo + 1 >= 12 ? hi : lo + 11;
        const auto rows = static_cast<float> (top - lo + 2);
        // At least one bar, so the horizontal scale never divides by zero.
        const auto ticks = static_cast<float> (std::max (arrangement->bars, 1) * generation::ticksPerBar);
        const auto width = static_cast<float> (aw);
        // Pitch top sits at y 70, and each lower pitch sits one row further down within hh - 68
        // pixels.
        const auto rowHeight = static_cast<float> (hh - 68);

        // Bass under harmony under lead; the drums are not drawn.
        for (const int lane : { 2, 1, 0 })
        {
            g.setColour (colour::channelColours[static_cast<size_t> (lane)]);

            // Start ticks map across the width; each note is 2 pixels tall, 1 pixel shorter than
            // its span so neighbours stay apart, and never under 2 wide.
            for (const auto& note : arrangement->lanes[static_cast<size_t> (lane)])
                g.fillRect (juce::Rectangle<float> (10.0f + static_cast<float> (note.start) * width / ticks,
                                                    70.0f + static_cast<float> (top - note.pitch) * rowHeight / rows,
                                                    std::max (static_cast<float> (note.length) * width / ticks - 1.0f, 2.0f), 2.0f));
        }
    }

    g.setColour (colour::cartBar);
    g.fillRect (0, barY, w, barHeight);
    g.setColour (colour::purpleEdge.withAlpha (static_cast<juce::uint8> (128)));
    // A 2-pixel half-transparent line marks the bar's top edge.
    g.fillRect (0, barY, w, 2);
    paintBarStatus (g, { 0, barY, w, barHeight });
}

const juce::Image& CartridgeComponent::labelFor (int width, int height)
{
    // A zero or negative size yields an empty image and clears the cache.
    if (width <= 0 || height <= 0)
        return scaledLabel = {};

    // Because art is replaced rather than drawn into, the same pixel data at the same size means
    // the cached image is still right.
    if (labelSource.getPixelData() == art.getPixelData() && scaledLabel.getWidth() == width && scaledLabel.getHeight() == height)
        return scaledLabel;

    // The picture's full width and as many of its top rows as keep its proportions.
    const int iw = art.getWidth();
    // Source rows are height times picture width over width, rounded up and capped at the
    // picture's height: a 370 x 173 slot from a 740-wide picture takes 346 rows.
    const int rows = std::min (art.getHeight(), static_cast<int> ((static_cast<juce::int64> (height) * iw + width - 1) / width));
    scaledLabel = juce::Image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (scaledLabel);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.drawImage (art, 0, 0, width, height, 0, 0, iw, rows);
    // Remembers the source so the next call at this size can reuse the result.
    labelSource = art;
    return scaledLabel;
}

void CartridgeComponent::paintBarStatus (juce::Graphics& g, juce::Rectangle<int> bar)
{
    // RENDERING.. shows only while rendering and not yet ready, so a finished export wins over a
    // rendering flag still set.
    const bool rendering = exportRendering && ! exportReady;
    drawCentredText (g, rendering ? "RENDERING.." : "DRAG LOOP TO DAW", bar.getCentreX(), bar.getCentreY() - 7, 2,
                     rendering ? layout::colour::yellow : layout::colour::label);
}
} // namespace plinkton
