#include "ui/WidgetTesting.h"

#include "support/ImageCompare.h"
#include "world/PngReader.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace plinkton::test
{
namespace
{
    juce::File goldenFolder()
    {
        return juce::File (PLINKTON_SOURCE_DIR).getChildFile ("tests/ui/goldens");
    }

    // "test-artefacts" beside the test program's "bin" folder, in the build tree.
    juce::File artefactFolder()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getSiblingFile ("test-artefacts");
    }

    juce::Image decodeFile (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        return file.loadFileAsData (bytes) ? world::decodePng (bytes.getData(), bytes.getSize()) : juce::Image();
    }

    juce::uint32 pixelAt (const juce::Image& image, int x, int y)
    {
        if (! image.isValid() || x >= image.getWidth() || y >= image.getHeight())
            return 0;

        return image.getPixelAt (x, y).getARGB();
    }

    // A grey, faded copy of the actual picture with every pixel that differs from the golden in red.
    juce::Image differencePicture (const juce::Image& actual, const juce::Image& golden)
    {
        const int w = std::max (actual.getWidth(), golden.isValid() ? golden.getWidth() : 0);
        const int h = std::max (actual.getHeight(), golden.isValid() ? golden.getHeight() : 0);
        juce::Image picture (juce::Image::ARGB, std::max (w, 1), std::max (h, 1), true);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto a = pixelAt (actual, x, y);

                if (a != pixelAt (golden, x, y))
                {
                    picture.setPixelAt (x, y, juce::Colours::red);
                    continue;
                }

                const auto level = static_cast<juce::uint8> (128 + juce::Colour (a).getPerceivedBrightness() * 64.0f);
                picture.setPixelAt (x, y, juce::Colour::greyLevel (level / 255.0f));
            }

        return picture;
    }

    void writePng (const juce::File& file, const juce::MemoryBlock& png)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (png.getData(), png.getSize());
    }
} // namespace

juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

void expectGolden (const juce::Image& actual, const juce::String& name)
{
    const auto png = encodePng (actual);
    const auto golden = goldenFolder().getChildFile (name + ".png");

    if (const char* update = std::getenv ("PLINKTON_UPDATE_GOLDENS"); update != nullptr && juce::String (update) == "1")
    {
        writePng (golden, png);
        return;
    }

    // The actual picture goes through the same PNG round trip as the golden did, so that colours a
    // PNG cannot hold exactly (premultiplied, semi-transparent pixels) compare alike.
    const auto written = world::decodePng (png.getData(), png.getSize());
    const auto expected = decodeFile (golden);
    const auto difference = expected.isValid() ? firstPixelDifference (written, expected) : juce::String ("no golden picture");

    if (difference.isEmpty())
        return;

    const auto actualFile = artefactFolder().getChildFile (name + ".actual.png");
    const auto differenceFile = artefactFolder().getChildFile (name + ".difference.png");
    writePng (actualFile, png);
    writePng (differenceFile, encodePng (differencePicture (written, expected)));
    ADD_FAILURE() << "golden " << golden.getFullPathName() << ": " << difference << "\n  actual:     " << actualFile.getFullPathName()
                  << "\n  difference: " << differenceFile.getFullPathName()
                  << "\n  (PLINKTON_UPDATE_GOLDENS=1 writes the goldens anew)";
}

const int& countRepaints (juce::Component& component)
{
    struct Counter : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return ++repaints > 0; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++repaints > 0; }
        void releaseResources() override {}

        int repaints = 0;
    };

    auto* counter = new Counter();
    component.setCachedComponentImage (counter);
    counter->repaints = 0; // installing it asked for one
    return counter->repaints;
}

SyntheticMouse::SyntheticMouse (juce::Component& rootComponent) : root (rootComponent)
{
}

juce::MouseEvent SyntheticMouse::eventFor (juce::Component& target, juce::Point<float> point) const
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), target.getLocalPoint (&root, point), modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, juce::Time::getCurrentTime(),
                             target.getLocalPoint (&root, downPoint), downTime, std::max (clickCount, 1), dragged);
}

juce::Component* SyntheticMouse::hoverOver (juce::Point<float> point)
{
    auto* under = root.getComponentAt (point);

    if (under != hovered.getComponent())
    {
        if (auto* previous = hovered.getComponent())
            previous->mouseExit (eventFor (*previous, point));

        hovered = under;

        if (under != nullptr)
            under->mouseEnter (eventFor (*under, point));
    }

    return under;
}

juce::Component* SyntheticMouse::move (juce::Point<float> point)
{
    auto* under = hoverOver (point);

    if (under != nullptr)
        under->mouseMove (eventFor (*under, point));

    return under;
}

void SyntheticMouse::leave()
{
    if (auto* previous = hovered.getComponent())
        previous->mouseExit (eventFor (*previous, { -1.0f, -1.0f }));

    hovered = nullptr;
}

juce::Component* SyntheticMouse::press (juce::Point<float> point, juce::ModifierKeys buttons, int clicks)
{
    modifiers = juce::ModifierKeys();
    move (point);

    modifiers = buttons;
    downPoint = point;
    downTime = juce::Time::getCurrentTime();
    clickCount = clicks;
    dragged = false;
    pressedOn = hovered.getComponent();

    if (auto* target = pressedOn.getComponent())
        target->mouseDown (eventFor (*target, point));

    return pressedOn.getComponent();
}

void SyntheticMouse::drag (juce::Point<float> point)
{
    dragged = true;

    if (auto* target = pressedOn.getComponent())
        target->mouseDrag (eventFor (*target, point));
}

void SyntheticMouse::release (juce::Point<float> point)
{
    if (auto* target = pressedOn.getComponent())
    {
        const auto event = eventFor (*target, point);
        target->mouseUp (event);

        if (clickCount >= 2 && pressedOn.getComponent() != nullptr)
            target->mouseDoubleClick (event);
    }

    pressedOn = nullptr;
    modifiers = juce::ModifierKeys();
    dragged = false;
    hoverOver (point);
}

juce::Component* SyntheticMouse::click (juce::Point<float> point, juce::ModifierKeys buttons)
{
    auto* target = press (point, buttons);
    release (point);
    return target;
}

void SyntheticMouse::doubleClick (juce::Point<float> point)
{
    press (point);
    release (point);
    press (point, juce::ModifierKeys::leftButtonModifier, 2);
    release (point);
}
} // namespace plinkton::test
