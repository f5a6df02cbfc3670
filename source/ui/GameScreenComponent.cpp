/*
 * Draws the game screen and handles its clicks. paint fills the letterbox, fits the world view's
 * picture to the component, lays an old world's snapshot over part of it while a dissolve runs,
 * and then draws two translucent bars: the top one holds the level and key text, the bottom one
 * holds the clickable chips and a status line. paintChips records each chip's rectangle in
 * hotZones while painting, and mouseMove, mouseDown and paintStatus read those rectangles, so a
 * chip can only be clicked once it has been painted. The mixer and the sound menu are hidden child
 * overlays, wired to the model through the callbacks set in the constructor.
 */
#include "ui/GameScreenComponent.h"

#include "model/Settings.h"
#include "ui/Hover.h"
#include "ui/LevelLine.h"
#include "ui/Palette.h"
#include "ui/PixelFont.h"

#include <algorithm>
#include <cmath>

namespace plinkton
{
namespace
{
    constexpr int frameWidth = GameWorldView::width;
    constexpr int frameHeight = GameWorldView::height;
    const juce::Colour letterbox { 0xff0c0e17u }; // where no picture lies

    // Height of both the top bar and the bottom bar; paint clamps each of them to whatever height
    // the component has.
    constexpr int barHeight = 34;
    constexpr int textScale = 2;
    constexpr int statusLeft = 16; // where the status line starts
    // Size of the sound menu panel, used by showSoundMenu and by both placement functions below.
    constexpr int menuWidth = 408;
    constexpr int menuHeight = 154;

    void fill (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRect (area);
    }

    // The tempo as a whole number when it lies within 0.05 of one, else with one decimal.
    juce::String tempoText (double tempo)
    {
        // For example, 120.02 gives "120", while 119.5 differs from 120 by 0.5 and gives "119.5".
        const auto whole = std::round (tempo);

        if (std::abs (tempo - whole) < 0.05)
            return juce::String (static_cast<juce::int64> (whole));

        return juce::String (tempo, 1);
    }

    const char* speedLabel (int mode)
    {
        // Any mode other than normal or half speed is shown as AUTO.
        return mode == Settings::normalSpeed ? "1X" : mode == Settings::halfSpeed ? "1/2X" : "AUTO";
    }
} // namespace

GameScreenComponent::GameScreenComponent (GameModel& modelToUse, GameWorldView::Clock clock)
    : model (modelToUse), worldView (modelToUse, std::move (clock))
{
    setName ("SCREEN");
    setInterceptsMouseClicks (true, true);
    setOpaque (true); // the letterbox fills it all: nothing behind it needs painting
    // The world view repaints this component itself while it draws a world.
    worldView.repaintTarget = this;
    // A world that already plays is on the screen from its first paint, not the placeholder.
    worldView.drawCurrentWorld();

    mixer.setName ("MIXER");
    soundMenu.setName ("SOUND_MENU");
    // Both overlays start hidden; the chip clicks and the mixer's sound buttons show them.
    addChildComponent (mixer);
    addChildComponent (soundMenu);

    mixer.getMix = [this] (int channel) { return model.getMixerChannel (channel); };
    mixer.setMix = [this] (int channel, const ChannelMix& mix) { model.setMixerChannel (channel, mix); };
    mixer.getLevel = [this] (int channel) { return model.getChannelLevel (channel); };
    mixer.getSoundName = [this] (int channel) { return soundNameFor (channel); };
    mixer.openSoundMenu = [this] (int channel, juce::Rectangle<int> anchor) { openSoundMenuFromMixer (channel, anchor); };
    // Hiding the mixer and repainting brings the world picture back into view.
    mixer.onClose = [this]
    {
        mixer.setVisible (false);
        repaint();
    };

    soundMenu.getConsole = [this] { return static_cast<int> (model.getSettings().console); };
    // Returns -1 for a channel outside the range; otherwise returns the slot stored for that
    // channel in the sound row of the current console.
    soundMenu.getCurrentSlot = [this] (int channel)
    {
        if (channel < 0 || channel >= Settings::numChannels)
            return -1;

        const auto& settings = model.getSettings();
        return static_cast<int> (settings.sound[static_cast<size_t> (Settings::soundRow (settings.console))][static_cast<size_t> (channel)]);
    };
    // The pick is passed on only if a listener is set. The screen and the mixer are repainted
    // either way, so the chip text and the sound names update.
    soundMenu.onPick = [this] (int channel, int slot)
    {
        if (onSoundPicked)
            onSoundPicked (channel, slot);

        repaint();
        mixer.repaint();
    };
}

GameScreenComponent::~GameScreenComponent() = default;

void GameScreenComponent::resized()
{
    // Both overlays cover the whole screen, so their panels are positioned in the screen's own
    // coordinates.
    mixer.setBounds (getLocalBounds());
    soundMenu.setBounds (getLocalBounds());
}

juce::String GameScreenComponent::soundNameFor (int channel) const
{
    // Returns "?" for a channel outside the range.
    if (channel < 0 || channel >= Settings::numChannels)
        return "?";

    const auto& settings = model.getSettings();
    const auto row = Settings::soundRow (settings.console);
    return slotSoundName (row, channel, settings.sound[static_cast<size_t> (row)][static_cast<size_t> (channel)]);
}

//==============================================================================
GameScreenComponent::ScreenFit GameScreenComponent::screenFitFor (int width, int height, float physicalScale)
{
    ScreenFit result;
    // The fit is worked out in device pixels; a scale of zero or less is treated as 1.
    const double ps = physicalScale > 0.0f ? physicalScale : 1.0;
    const double pw = width * ps, ph = height * ps;
    // The larger of the two ratios is used, so the picture covers the screen and crops its
    // overflow instead of leaving bars. The 0.0 floor keeps a zero-sized component from giving a
    // negative scale.
    const double k = std::max ({ pw / frameWidth, ph / frameHeight, 0.0 });
    const double n = std::round (k);
    auto& fit = result.fit;

    // A ratio within 0.001 of a whole number of at least 1 counts as native. For example, k =
    // 3.0004 gives scale 3 and exactly three times the frame size, while k = 2.5 gives round(2.5 ×
    // frame) pixels and is resampled.
    if (n > 0.0 && std::abs (k - n) < 0.001)
    {
        fit.native = true;
        fit.scale = static_cast<float> (n);
        fit.width = frameWidth * static_cast<int> (n);
        fit.height = frameHeight * static_cast<int> (n);
    }
    else
    {
        fit.native = false;
        fit.width = std::max (1, static_cast<int> (std::round (frameWidth * k)));
        fit.height = std::max (1, static_cast<int> (std::round (frameHeight * k)));
        fit.scale = static_cast<float> (fit.width) / static_cast<float> (frameWidth);
    }

    // Centring is rounded in device pixels before converting back to logical units, so the
    // picture's edges fall on whole device pixels. When the picture overshoots the screen the
    // offset is negative and the crop is split evenly.
    const auto ox = static_cast<float> (std::round ((pw - fit.width) / 2.0) / ps);
    const auto oy = static_cast<float> (std::round ((ph - fit.height) / 2.0) / ps);
    result.offset = { ox, oy };
    // Maps frame coordinates to component coordinates; paintDissolve uses it to place its columns.
    result.frameTransform = juce::AffineTransform::scale (static_cast<float> (fit.width / ps) / frameWidth,
                                                          static_cast<float> (fit.height / ps) / frameHeight)
                                .translated (ox, oy);
    // A native picture is drawn through frameTransform, which is an exact whole-number
    // enlargement. Otherwise the picture is taken at fit.width device pixels and only the physical
    // scale and the offset are applied.
    result.drawTransform = fit.native ? result.frameTransform
                                      : juce::AffineTransform::scale (static_cast<float> (1.0 / ps)).translated (ox, oy);
    return result;
}

//==============================================================================
void GameScreenComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The physical scale (for example, 2 on a high-density display) decides both the fit and the
    // border width.
    const auto physicalScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto screenFit = screenFitFor (w, h, physicalScale);
    const auto* current = currentPicture (screenFit);

    // The picture covers the whole screen. When it is opaque (made without alpha) the letterbox
    // can show only where its edge may leave part of a device pixel, so it is filled only in a
    // border a few device pixels wide: the same pixels result, without filling the screen twice.
    if (current != nullptr && current->getFormat() == juce::Image::RGB)
    {
        // The border is 3 device pixels: at scale 1 it is 3 logical pixels, at scale 2 it is
        // ceil(1.5) = 2. The 0.01 floor avoids dividing by zero.
        const int border = static_cast<int> (std::ceil (3.0f / std::max (physicalScale, 0.01f)));
        juce::Graphics::ScopedSaveState saved (g);
        g.excludeClipRegion (getLocalBounds().reduced (border));
        fill (g, getLocalBounds(), letterbox);
    }
    else
    {
        fill (g, getLocalBounds(), letterbox);
    }

    // Low-quality resampling keeps the pixel art hard-edged when it is enlarged.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    paintPicture (g, screenFit, current);

    // On a component shorter than two bars, the bottom bar gets what is left. For example, h = 50
    // gives a top bar of 34 and a bottom bar of 16.
    const int topH = std::min (h, barHeight);
    const int botH = std::min (h - topH, barHeight);
    // The bars are partly translucent, so the world stays visible underneath them.
    const auto barColour = layout::colour::screenBack.withAlpha (juce::uint8 { 0xb2 });
    fill (g, { 0, 0, w, topH }, barColour);
    fill (g, { 0, h - botH, w, botH }, barColour);

    // paintChips must run before paintStatus, because the status line's width comes from the chip
    // rectangles placed during this paint.
    paintTopBar (g);
    paintChips (g, h - botH, botH);
    paintStatus (g, h - botH, botH);
}

// Also sets whether the world view presents a picture each frame, so it must run on every paint
// before anything is drawn.
const juce::Image* GameScreenComponent::currentPicture (const ScreenFit& screenFit)
{
    auto& view = worldView;

    // Only a whole-number scale shows the presented picture; any other is resampled from the frame.
    view.presentedEachFrame = screenFit.fit.native;

    if (screenFit.fit.native)
        view.refreshPresented();

    const bool worldShown = view.world != nullptr && view.worldPrepared;
    const bool attractShown = view.world == nullptr && view.attractShown;

    // Returns null when there is neither a prepared world nor an attract picture; paintPicture
    // then shows the snapshot or the placeholder.
    if (! worldShown && ! attractShown)
        return nullptr;

    return &view.pictureFor (screenFit.fit, view.frame, view.presented, view.pictureCache, view.pictureCacheStamp,
                             view.frameCounter, true);
}

void GameScreenComponent::paintPicture (juce::Graphics& g, const ScreenFit& screenFit, const juce::Image* current)
{
    auto& view = worldView;

    if (current == nullptr)
    {
        // A new world that cannot be drawn yet (its atlas is still being decoded) leaves the old
        // world's last picture on screen; the dissolve starts from it once the new one is ready.
        if (view.snapshotFrame.isValid() && view.snapshotPresented.isValid())
            drawPicture (g, screenFit, view.snapshotFrame, view.snapshotPresented, view.snapshotPictureCache,
                         view.snapshotCacheStamp, view.snapshotStamp);
        else
            paintPlaceholder (g);

        // No dissolve runs without a current picture.
        return;
    }

    if (current->isValid())
        g.drawImageTransformed (*current, screenFit.drawTransform);

    // The dissolve is drawn only over a world, never over the attract picture.
    if (view.world != nullptr)
        paintDissolve (g, screenFit);
}

// Draws any frame and presented pair through the same fitting path as the current picture, with
// the caller's cache and stamp; the snapshot uses this.
void GameScreenComponent::drawPicture (juce::Graphics& g, const ScreenFit& screenFit, const juce::Image& frame,
                                       const juce::Image& presented, juce::Image& cache, int& cacheStamp, int stamp)
{
    const auto& picture = worldView.pictureFor (screenFit.fit, frame, presented, cache, cacheStamp, stamp, true);

    if (picture.isValid())
        g.drawImageTransformed (picture, screenFit.drawTransform);
}

// Mixes the column number into a value from 0 to 4. It depends only on the column, so the ragged
// edge of the dissolve keeps the same shape on every paint.
int GameScreenComponent::dissolveJitter (int column) noexcept
{
    auto z = static_cast<uint64_t> (column) * 7919u + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<int> (z % 5);
}

// Each column has a threshold of (column + jitter/5) / dissolveColumns, and the old picture keeps
// the column while that threshold is above t. Columns therefore open from left to right as t
// grows, each one shifted by up to four fifths of a column step.
bool GameScreenComponent::dissolveCovers (int column, double t) noexcept
{
    return (column + dissolveJitter (column) / 5.0) / dissolveColumns > t;
}

// The old world's picture over the columns the new one has not taken yet; once the dissolve's time
// is up its pictures are let go.
void GameScreenComponent::paintDissolve (juce::Graphics& g, const ScreenFit& screenFit)
{
    auto& view = worldView;

    // There is nothing to draw without a running transition and both snapshot images.
    if (view.transitionStartMs < 0.0 || ! view.snapshotFrame.isValid() || ! view.snapshotPresented.isValid())
        return;

    // t runs from 0 at the start of the transition to 1 after dissolveMs.
    const double t = (view.nowMs() - view.transitionStartMs) / dissolveMs;

    if (t >= 1.0)
    {
        // Ending the transition releases the snapshot images. The cache stamp of -1 stops the
        // emptied cache from being taken as current.
        view.transitionStartMs = -1.0;
        view.snapshotFrame = {};
        view.snapshotPresented = {};
        view.snapshotPictureCache = {};
        view.snapshotCacheStamp = -1;
        return;
    }

    constexpr int columnWidth = frameWidth / dissolveColumns; // 8 frame pixels
    juce::RectangleList<int> covered;

    // Each covered column is mapped into component space and rounded outward to whole pixels, so
    // no thin seams of the new picture show between old columns.
    for (int column = 0; column < dissolveColumns; ++column)
        if (dissolveCovers (column, t))
            covered.add (juce::Rectangle<float> (static_cast<float> (column * columnWidth), 0.0f, columnWidth, frameHeight)
                             .transformedBy (screenFit.frameTransform)
                             .getSmallestIntegerContainer());

    // Every column can open before t reaches 1; then nothing is drawn and the clip is left
    // unchanged.
    if (covered.isEmpty())
        return;

    // The saved state keeps this clip from affecting the bars painted afterwards.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (covered);
    drawPicture (g, screenFit, view.snapshotFrame, view.snapshotPresented, view.snapshotPictureCache, view.snapshotCacheStamp,
                 view.snapshotStamp);
}

void GameScreenComponent::paintPlaceholder (juce::Graphics& g)
{
    fill (g, getLocalBounds(), layout::colour::screenBack);
    // "LOADING WORLD..." appears when a loop exists but its picture is not ready yet.
    const juce::String text = model.getCurrentPrint() != nullptr ? "LOADING WORLD..." : "PRESS START TO PLAY";
    // The text is centred on the assumption that each character is 12 pixels wide at scale 2,
    // hence the 6 × length offset.
    PixelFont::draw (g, text, getWidth() / 2 - 6 * text.length(), getHeight() / 2 - 4, textScale, layout::colour::label);
}

juce::String GameScreenComponent::levelText() const
{
    const auto* print = model.getCurrentPrint();
    return print == nullptr ? juce::String ("INSERT CARTRIDGE") : levelLine (*print, model.getCurrentWorldId(), "  ");
}

juce::String GameScreenComponent::keyText() const
{
    const auto* print = model.getCurrentPrint();
    const auto& settings = model.getSettings();
    const int key = print != nullptr ? print->key : settings.key;
    const bool minor = print != nullptr ? print->minor : settings.minor;
    // The current loop's key and mode take precedence over the settings, so the bar shows what is
    // actually playing.
    auto text = juce::String (keyName (key)) + (minor ? " MINOR" : " MAJOR") + "  " + tempoText (model.getTempo()) + " BPM";

    if (print != nullptr && model.isHalfTime())
        text << " 1/2X";

    // Console 1 is labelled 16-BIT and any other value 8-BIT.
    return text + (settings.console == 1 ? "  16-BIT" : "  8-BIT");
}

void GameScreenComponent::paintTopBar (juce::Graphics& g)
{
    PixelFont::draw (g, levelText(), 22, 10, textScale, layout::colour::label);
    const auto right = keyText();
    // The key text is right-aligned 22 pixels from the right edge, mirroring the level text on the
    // left.
    PixelFont::draw (g, right, getWidth() - 22 - PixelFont::width (right, textScale), 10, textScale, layout::colour::label);
}

void GameScreenComponent::paintChips (juce::Graphics& g, int barY, int barH)
{
    // Chips are inset 5 pixels from the top and bottom of the bar; sy vertically centres the
    // 10-pixel swatches and icons.
    const int y = barY + 5, chipH = barH - 10;
    const int sy = barY + (barH - 10) / 2;
    int right = getWidth() - 10;

    // Lays the chips out from right to left with 10-pixel gaps and records each one's rectangle
    // under its zone index. Channel 0 therefore ends up leftmost among the channels, the mixer
    // chip to its left, and the speed chip leftmost of all.
    auto place = [&] (int zone, int width)
    {
        const int x = right - width;
        right = x - 10;
        hotZones[static_cast<size_t> (zone)] = { x, y, width, chipH };
        return x;
    };

    auto highlight = [&] (int zone, juce::Colour colour)
    {
        fill (g, hotZones[static_cast<size_t> (zone)].expanded (3, 2), colour);
    };

    for (int channel = 3; channel >= 0; --channel)
    {
        const juce::String name = channelNames (channel);
        const int x = place (channel, PixelFont::width (name, textScale) + 24);
        const auto colour = layout::colour::channelColours[static_cast<size_t> (channel)];
        // An open sound menu gives its chip a stronger highlight than hovering does.
        const bool open = soundMenu.isVisible() && soundMenu.channel == channel;
        const bool hovered = hoveredZone == channel;

        if (open)
            highlight (channel, colour.withAlpha (juce::uint8 { 0x59 }));
        else if (hovered)
            highlight (channel, colour.withAlpha (juce::uint8 { 0x2e }));

        fill (g, { x, sy, 10, 10 }, colour);
        PixelFont::draw (g, name, x + 16, sy - 2, textScale, open || hovered ? juce::Colours::white : colour);
    }

    {
        const juce::String name = "MIXER";
        const int x = place (mixerZone, PixelFont::width (name, textScale) + 26);
        auto colour = layout::colour::green;

        if (hoveredZone == mixerZone)
        {
            highlight (mixerZone, colour.withAlpha (juce::uint8 { 0x2e }));
            colour = juce::Colours::white;
        }

        // The mixer icon is three faders, each with its knob at a different height.
        for (int i = 0; i < 3; ++i)
            fill (g, { x + 4 * i, sy - 1, 1, 12 }, colour.withAlpha (juce::uint8 { 0xb2 }));

        for (const auto& knob : { juce::Point<int> (x - 1, sy + 1), { x + 3, sy + 6 }, { x + 7, sy + 3 } })
            fill (g, { knob.x, knob.y, 3, 3 }, colour);

        PixelFont::draw (g, name, x + 18, sy - 2, textScale, colour);
    }

    {
        const juce::String name = speedLabel (model.getSpeedMode());
        const int x = place (speedZone, PixelFont::width (name, textScale) + 26);
        // The speed chip turns yellow only while a loop plays at half time.
        auto colour = model.getCurrentPrint() != nullptr && model.isHalfTime() ? layout::colour::yellow : layout::colour::label;

        if (hoveredZone == speedZone)
        {
            highlight (speedZone, colour.withAlpha (juce::uint8 { 0x2e }));
            colour = juce::Colours::white;
        }

        // The speed icon is two chevrons, each drawn from five 2-pixel squares.
        for (const int left : { x, x + 6 })
            for (const auto& square : { juce::Point<int> (0, 0), { 2, 2 }, { 4, 4 }, { 2, 6 }, { 0, 8 } })
                fill (g, { left + square.x, sy + square.y, 2, 2 }, colour);

        PixelFont::draw (g, name, x + 18, sy - 2, textScale, colour);
    }
}

GameScreenComponent::Status GameScreenComponent::statusLine() const
{
    // Priority order: a toast first, then hover hints (only while no sound menu is open), then the
    // engine, loading and loop states.
    if (toastText.isNotEmpty())
        return { toastText, true };

    const bool menuOpen = soundMenu.isVisible() && soundMenu.channel >= 0;

    if (! menuOpen)
    {
        if (hoveredZone == speedZone)
        {
            const auto mode = model.getSpeedMode();
            return { mode == Settings::halfSpeed     ? "SPEED: HALF-TIME 1/2X"
                     : mode == Settings::normalSpeed ? "SPEED: FULL 1X"
                                                     : "SPEED: AUTO (1/2X OVER 110)" };
        }

        if (hoveredZone == mixerZone)
            return { "MIXER: CLICK TO ADJUST LAYERS" };

        // Zones 0 to 3 are the channel chips; the third field is the shorter text used when the
        // line does not fit.
        if (hoveredZone >= 0 && hoveredZone < 4)
        {
            const auto sound = juce::String (channelNames (hoveredZone)) + ": " + soundNameFor (hoveredZone);
            return { sound + "  -  CLICK TO CHANGE", false, sound + " - CLICK" };
        }
    }

    if (! model.isEngineReady())
        return { "CORPUS MISSING - REINSTALL" };

    // One dot is added every 8 ticks, cycling from none to three.
    if (loading)
        return { "LOADING LEVEL" + juce::String::repeatedString (".", (tickCount / 8) % 4) };

    // The trailing cursor blinks every 15 ticks.
    if (model.getCurrentPrint() == nullptr)
        return { (tickCount / 15) % 2 == 0 ? "PRESS START TO PLAY" : "PRESS START TO PLAY_" };

    if (model.isPreviewActive())
        return { "PLAYING PREVIEW" };

    if (model.isHostPlaying())
        return { "SYNCED TO HOST" };

    return { "READY: PLAY OR DRAG CARTRIDGE" };
}

void GameScreenComponent::paintStatus (juce::Graphics& g, int barY, int barH)
{
    // The text runs up to the leftmost chip; one too long for that is said shorter, never cut at a chip.
    const auto& leftChip = ! hotZones[speedZone].isEmpty() ? hotZones[speedZone] : hotZones[mixerZone];
    // The text is clipped 6 pixels before the leftmost chip. Before any chips have been placed it
    // may use the full width.
    const int clipWidth = leftChip.isEmpty() ? getWidth() : std::max (0, leftChip.getX() - 6);
    const int room = clipWidth - statusLeft;

    const auto status = statusLine();
    auto text = status.text;

    // When the text is too wide, the short text is fitted if one was given; otherwise the full
    // text is fitted.
    if (PixelFont::width (text, textScale) > room)
        text = PixelFont::fitted (status.shortText.isNotEmpty() ? status.shortText : text, room, textScale);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (0, barY, clipWidth, barH);
    PixelFont::draw (g, text, statusLeft, barY + 10, textScale, status.isToast ? layout::colour::yellow : layout::colour::label);
}

//==============================================================================
int GameScreenComponent::zoneAt (juce::Point<int> point) const noexcept
{
    // Zones are searched from the highest index down; -1 means no chip.
    for (int zone = static_cast<int> (hotZones.size()) - 1; zone >= 0; --zone)
        if (hotZones[static_cast<size_t> (zone)].contains (point))
            return zone;

    return -1;
}

void GameScreenComponent::mouseMove (const juce::MouseEvent& e)
{
    const int zone = zoneAt (e.getPosition());

    // Repainting only on a change matters, because both the chips and the status line depend on
    // hoveredZone.
    if (zone == hoveredZone)
        return;

    hoveredZone = zone;
    setMouseCursor (zone >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void GameScreenComponent::mouseExit (const juce::MouseEvent&) { letGoOfHover (*this, hoveredZone, -1); }

void GameScreenComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto point = e.getPosition();
    const auto hit = std::find_if (hotZones.begin(), hotZones.end(), [point] (const auto& zone) { return zone.contains (point); });

    if (hit == hotZones.end())
        return;

    const auto zone = static_cast<int> (hit - hotZones.begin());

    // Zones below mixerZone are the four channel chips.
    if (zone < mixerZone)
    {
        openSoundMenuFromChip (zone);
        repaint();
    }
    else if (zone == mixerZone)
    {
        // Any open sound menu closes first, so that only the mixer overlay is shown.
        soundMenu.setVisible (false);
        soundMenu.channel = -1;
        soundMenu.repaint();
        repaint();
        mixer.setVisible (true);
        mixer.toFront (false);
        repaint();
    }
    else
    {
        // Cycles the speed mode through three values.
        model.setSpeedMode ((model.getSpeedMode() + 1) % 3);
        repaint();
    }
}

//==============================================================================
void GameScreenComponent::showSoundMenu (int channel, int x, int y)
{
    soundMenu.channel = channel;
    soundMenu.panel = { x, y, menuWidth, menuHeight };
    // Clearing the hovered item stops a previous hover from showing in the newly opened menu.
    soundMenu.hoveredItem = -1;
    soundMenu.setVisible (true);
    soundMenu.toFront (false);
    soundMenu.repaint();
}

void GameScreenComponent::openSoundMenuFromChip (int zone)
{
    const auto& chip = hotZones[static_cast<size_t> (zone)];
    // The menu's right edge is aligned with the chip, then kept at least 10 pixels from both
    // sides. If the screen is narrower than the menu plus 20 pixels, x is 10.
    const int x = std::clamp (chip.getRight() - menuWidth, 10, std::max (10, getWidth() - menuWidth - 10));
    int y = chip.getY() - (menuHeight + 6);

    // Without room above the chip, the menu sits 6 pixels from the bottom, but never higher than 6
    // pixels from the top.
    if (y < 6)
        y = std::max (6, getHeight() - (menuHeight + 6));

    showSoundMenu (zone, x, y);
}

void GameScreenComponent::openSoundMenuFromMixer (int channel, juce::Rectangle<int> anchor)
{
    const int x = std::clamp (anchor.getX(), 10, std::max (10, getWidth() - menuWidth - 10));
    // The menu opens below the anchor when it fits with a 6-pixel margin, and above it otherwise.
    int y = anchor.getBottom() + 4 + menuHeight <= getHeight() - 6 ? anchor.getBottom() + 4 : anchor.getY() - (menuHeight + 6);

    if (y < 6)
        y = std::max (6, getHeight() - (menuHeight + 6));

    // The channel is clamped to a valid chip index.
    showSoundMenu (std::clamp (channel, 0, 3), x, y);
}
} // namespace plinkton
