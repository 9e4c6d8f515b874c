#include "editor/KeyboardAndDrop.h"

KeyboardAndDrop::~KeyboardAndDrop() = default;

bool KeyboardAndDrop::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return false;
}

bool KeyboardAndDrop::isInterestedInFileDrag (const juce::StringArray&)
{
    return false;
}

void KeyboardAndDrop::filesDropped (const juce::StringArray&, int, int) {}
