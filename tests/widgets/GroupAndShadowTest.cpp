/*
 * Judges the group frame, the cached shadow and the shadow component by the pixels they paint, the
 * bounds they take and the number of renders they report. Where JUCE has a counterpart,
 * GroupComponent or DropShadow is drawn with the same arguments and serves as the reference;
 * elsewhere single pixels are probed at places whose colour follows from the geometry. The render
 * counts tell a reused blur from a new one and add up over a test, so the draws must stay in their
 * order.
 */
#include "widgets/CachedShadow.h"
#include "widgets/VrnCustomGroupComponent.h"
#include "widgets/VrnDropShadower.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
// Returns false at the first pixel pair that differs. The group test keeps the tolerance of 0,
// while the shadow test allows 1 to absorb rounding.
bool sameImages (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    // Different sizes count as different images, so the loops below can take their limits from a
    // alone.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! near (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                return false;
    return true;
}

/** Leftmost and rightmost columns of the header band where the label has pixels of textColour. */
juce::Range<int> labelColumns (const juce::Image& image, juce::Colour textColour)
{
    // The value -1 means no column found yet. Without any label pixel the result is -1 to -1,
    // which fails the checks on the label's start.
    int first = -1, last = -1;
    // Columns run in the outer loop, so the first match is the leftmost one and last ends on the
    // rightmost.
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < 20; ++y)
            if (near (image.getPixelAt (x, y), textColour, 60))
            {
                if (first < 0)
                    first = x;
                last = x;
            }
    // The end is the last matching column itself, not one past it, so the label's middle is simply
    // (start + end) / 2.
    return { first, last };
}
} // namespace

TEST (VrnCustomGroupComponent, StyleWords)
{
    // The word may stand anywhere in the text and in any case, as in "myFILLEDstyle".
    // "CustomFramed" holds two words and must give filled, so custom takes precedence over framed;
    // an empty word falls back to classic.
    const std::pair<const char*, VrnCustomGroupComponent::FrameStyle> cases[] = {
        { "Classic", VrnCustomGroupComponent::classic }, { "", VrnCustomGroupComponent::classic },
        { "Filled", VrnCustomGroupComponent::filled },   { "myFILLEDstyle", VrnCustomGroupComponent::filled },
        { "Custom", VrnCustomGroupComponent::filled },   { "CustomFramed", VrnCustomGroupComponent::filled },
        { "framed", VrnCustomGroupComponent::framed },   { "FRAMED", VrnCustomGroupComponent::framed },
    };
    for (const auto& [word, style] : cases)
    {
        SCOPED_TRACE (word);
        EXPECT_EQ (VrnCustomGroupComponent::styleFromWord (word), style);
    }
}

TEST (VrnCustomGroupComponent, ClassicLooksLikeTheFrameworkGroup)
{
    VrnCustomGroupComponent ours ("g", "EFFECTS", "Classic");
    juce::GroupComponent theirs ("g", "EFFECTS");
    // Only the framework group is told where its label goes. Ours keeps its default, which must
    // therefore come out on the left too.
    theirs.setTextLabelPosition (juce::Justification::left);
    // The casts give both list elements one type; a braced list of two different pointer types
    // would not compile here.
    for (juce::Component* c : { (juce::Component*) &ours, (juce::Component*) &theirs })
        c->setBounds (0, 0, 200, 100);

    EXPECT_TRUE (sameImages (paintToImage (ours), paintToImage (theirs)));

    // Both flags start opposite to the expected answer, so a call that left them unwritten would
    // fail.
    bool self = true, children = false;
    ours.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
}

TEST (VrnCustomGroupComponent, FilledAndFramedBandsAndLabelPlacement)
{
    const juce::Colour outline (0xFF305070), text (0xFF686064);
    // Contrasting lightens this dark grey, red 104 to about 202, which keeps the label's pixels
    // distinguishable from the band behind them.
    const auto band = text.contrasting (0.65f);

    VrnCustomGroupComponent filled ("g", "EDIT SONG DATA", "Filled");
    filled.setBounds (0, 0, 300, 100);
    filled.setColour (juce::GroupComponent::outlineColourId, outline);
    filled.setColour (juce::GroupComponent::textColourId, text);
    auto image = paintToImage (filled);
    EXPECT_EQ (image.getPixelAt (150, 60), outline);
    EXPECT_TRUE (near (image.getPixelAt (2, 15), band, 1));
    EXPECT_TRUE (image.getPixelAt (0, 0).isTransparent()); // rounded corner
    const auto left = labelColumns (image, text);
    // Three columns are accepted because the first letter's side bearing and soft edge shift where
    // its full colour begins.
    EXPECT_GE (left.getStart(), 10);
    EXPECT_LE (left.getStart(), 12);

    // The same component is painted again with only the placement changed; at a width of 300 the
    // label's middle must lie near 150.
    filled.setTextLabelPosition (juce::Justification::centred);
    const auto centred = labelColumns (paintToImage (filled), text);
    EXPECT_NEAR ((centred.getStart() + centred.getEnd()) / 2, 150, 3);

    // The label is empty so that no letter covers the header band at (150, 10), where its colour
    // is probed.
    VrnCustomGroupComponent framed ("g", "", "Framed");
    framed.setBounds (0, 0, 300, 100);
    framed.setColour (juce::GroupComponent::textColourId, text);
    image = paintToImage (framed);
    EXPECT_TRUE (image.getPixelAt (150, 60).isTransparent()); // not filled
    EXPECT_TRUE (near (image.getPixelAt (1, 60), band, 40));  // two outlines at the edge
    EXPECT_TRUE (near (image.getPixelAt (150, 10), band, 1)); // header band
}

TEST (CachedShadow, MatchesTheFrameworkShadowAndBlursOnce)
{
    juce::Path shape;
    shape.addRoundedRectangle (20.0f, 20.0f, 40.0f, 30.0f, 6.0f);
    const juce::Colour colour (0x80000000);

    juce::Image expected (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (expected);
        juce::DropShadow (colour, 6, { 2, 3 }).drawForPath (g, shape);
    }

    // The cache lives outside the loop: three draws with equal arguments must share one render.
    CachedShadow cache;
    for (int i = 0; i < 3; ++i)
    {
        // Each pass needs a clear image, since a second translucent shadow on top of the first
        // would come out darker than the reference.
        juce::Image painted (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (painted);
        cache.draw (g, shape, colour, 6, { 2, 3 });
        EXPECT_TRUE (sameImages (painted, expected, 1));
    }
    EXPECT_EQ (cache.getRenderCount(), 1);

    // Another colour only re-tints; another radius, shape or pixel scale renders again.
    juce::Image scratch (juce::Image::ARGB, 200, 200, true);
    // One Graphics serves all remaining draws, so the scale added below stays in force to the end.
    // Only the render count is checked from here on, not the pixels.
    juce::Graphics g (scratch);
    cache.draw (g, shape, juce::Colours::red, 6, { 2, 3 });
    EXPECT_EQ (cache.getRenderCount(), 1);
    cache.draw (g, shape, colour, 3, { 2, 3 });
    EXPECT_EQ (cache.getRenderCount(), 2);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    cache.draw (g, shape, colour, 6, { 2, 3 });
    EXPECT_EQ (cache.getRenderCount(), 3);
    // The count staying at 3 shows that the empty path is turned away before anything is rendered.
    cache.draw (g, {}, colour, 6, {}); // an empty path draws nothing
    EXPECT_EQ (cache.getRenderCount(), 3);
}

TEST (VrnDropShadower, PlacesItselfUnderItsTargetAndFollowsItsVisibility)
{
    juce::Component page;
    page.setBounds (0, 0, 300, 200);
    juce::Component widget;
    page.addAndMakeVisible (widget);
    widget.setBounds (100, 50, 60, 60);

    VrnDropShadower shadow (widget, juce::Colour (0x80000000), 10, { 1, 1 }, {});
    // The bounds are the widget's, grown by the radius on each side and moved by the offset: 100 -
    // 10 + 1 = 91, 50 - 10 + 1 = 41, and 60 + 2 * 10 = 80 for the size.
    EXPECT_EQ (shadow.getBounds(), juce::Rectangle<int> (91, 41, 80, 80));
    // The test never adds the shadow to the page; constructing it is enough to make it a sibling
    // placed behind the widget.
    EXPECT_EQ (shadow.getParentComponent(), &page);
    EXPECT_LT (page.getIndexOfChildComponent (&shadow), page.getIndexOfChildComponent (&widget));
    // The empty shape stands for the widget's rectangle, placed in the shadow's coordinates.
    EXPECT_EQ (shadow.getShape().getBounds(), juce::Rectangle<float> (9, 9, 60, 60));

    auto image = paintToImage (shadow);
    // The blurred rectangle sits one pixel right and below the widget (9 ... 69 here).
    EXPECT_GT (image.getPixelAt (69, 40).getAlpha(), image.getPixelAt (9, 40).getAlpha());
    EXPECT_GT (image.getPixelAt (40, 69).getAlpha(), image.getPixelAt (40, 9).getAlpha());
    // The centre is about 30 pixels from the rectangle's edges, beyond the reach of a radius of
    // 10, so it keeps nearly the full alpha of 0x80.
    EXPECT_GT (image.getPixelAt (40, 40).getAlpha(), 0x70);
    // A second paint of an unchanged shadow must reuse the first render.
    paintToImage (shadow);
    EXPECT_EQ (shadow.getRenderCount(), 1);

    widget.setVisible (false);
    image = paintToImage (shadow);
    EXPECT_TRUE (image.getPixelAt (40, 40).isTransparent());

    // With offset 0 the shadow is centred under the widget.
    widget.setVisible (true);
    VrnDropShadower centred (widget, juce::Colour (0x80000000), 10, {}, {});
    EXPECT_EQ (centred.getBounds(), juce::Rectangle<int> (90, 40, 80, 80));
    image = paintToImage (centred);
    // Columns 5 and 74 mirror each other in a width of 80 (79 - 5 = 74), so a centred shadow has
    // equal alpha there.
    EXPECT_EQ (image.getPixelAt (5, 40).getAlpha(), image.getPixelAt (74, 40).getAlpha());

    // A given shape is moved into the shadow's coordinates.
    juce::Path round;
    round.addEllipse (0.0f, 0.0f, 60.0f, 60.0f);
    VrnDropShadower shaped (widget, juce::Colour (0x80000000), 6, { 2, 2 }, round);
    // The shadow starts at 100 - 6 + 2 = 96, so the widget's corner, where the ellipse begins,
    // lies at 4 inside it.
    EXPECT_EQ (shaped.getShape().getBounds(), juce::Rectangle<float> (4, 4, 60, 60));
}
