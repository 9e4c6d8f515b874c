/*
 * Stretches one picture over the component's bounds, whatever its proportions, and turns an
 * undragged release into onClick.
 */
#include "widgets/SingleFrameImgButton.h"

SingleFrameImgButton::SingleFrameImgButton (const juce::Image& picture) : image (picture) {}

SingleFrameImgButton::~SingleFrameImgButton() = default;

void SingleFrameImgButton::mouseUp (const juce::MouseEvent& e)
{
    // JUCE still delivers the release after a drag, so it is filtered out here.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    if (onClick)
        onClick();
}

void SingleFrameImgButton::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());
}
