/*
 * Draws the dial picture first and the needle frame chosen by setLevel over it, taking the frame
 * size from the strip once, at construction.
 */
#include "widgets/NeedleVuMeter.h"

#include "widgets/Filmstrip.h"

NeedleVuMeter::NeedleVuMeter (const juce::Image& background, const juce::Image& needleStrip, int frames)
    : backgroundImage (background), needleImage (needleStrip), numFrames (Filmstrip::frameCount (frames)),
      frameWidth (needleStrip.isValid() ? needleStrip.getWidth() : 0),
      frameHeight (Filmstrip::frameHeightOf (needleStrip, frames))
{
}

NeedleVuMeter::~NeedleVuMeter() = default;

// With 64 frames, level 0.5 gives 63 x 0.5 = 31.5, truncated to frame 31.
void NeedleVuMeter::setLevel (double level)
{
    currentFrame = Filmstrip::frameFor (level, numFrames);
    repaint();
}

void NeedleVuMeter::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);

    Filmstrip::drawFrame (g, needleImage, currentFrame, frameWidth, frameHeight);
}
