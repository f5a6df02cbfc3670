#include "ui/ConsoleComponent.h"

// What the console's controls do, its timer and its keys.
namespace plinkton
{
void ConsoleComponent::installKeyListCallbacks()
{
}

void ConsoleComponent::installCallbacks()
{
}

void ConsoleComponent::syncFromModel()
{
}

void ConsoleComponent::refreshCartridge()
{
}

void ConsoleComponent::updateKeyDisplay()
{
}

void ConsoleComponent::insertCoin()
{
}

void ConsoleComponent::showKnobBubble (PixelKnob&)
{
}

bool ConsoleComponent::keyPressed (const juce::KeyPress&)
{
    return false;
}

void ConsoleComponent::timerCallback()
{
}
} // namespace plinkton
