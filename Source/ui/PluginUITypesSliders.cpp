/*
 * Registers the sliders, knobs, pads, meters and image animation that a UI document can name, each
 * as a record of type name, flags, attributes with their default texts, and a build function. A
 * build function reads its attributes from the build context, looks up its images, creates the
 * widget and passes ownership to ctx.addWidget, usually with a binding through which later values
 * reach the widget. It then goes on configuring the widget through a reference taken before the
 * move. Types that depend on an image return before creating anything when that image is not
 * valid. The slider types share one routine for range, value and drag settings, and the two level
 * meters share one binding.
 */
#include "PluginUIWidgetTypes.h"

#include "PluginUI.h"
#include "PluginUIResources.h"
#include "widgets/ImgAnimation.h"
#include "widgets/ImgRotaryKnob.h"
#include "widgets/ImgVerticalSlider.h"
#include "widgets/NeedleVuMeter.h"
#include "widgets/VrnCustomKnob.h"
#include "widgets/VrnCustomSlider.h"
#include "widgets/VrnPadXY.h"
#include "widgets/VrnVuMeter2.h"
#include "widgets/VrnVuMeter3.h"

// Widget types of the family "sliders, knobs, pads and meters". Each type is one
// registry.add (...) here (see PluginUIWidgetTypes.h for the outline).

namespace
{
using Form = PluginUIValues::Form;
using List = PluginUIWidgetList;
using Steps = PluginUIBuildContext::SharedSteps;

/** Display refreshes per second: the meters count their peak hold in them. */
constexpr int meterRefreshRate = 30;

/** The scale of a level meter as a document gives it: each level within
    -maxMeterDb ... maxMeterDb dB, a range whose top is not above its bottom
    replaced by the default -64 ... 6 dB, and the zones in order: the red
    level within the range, the yellow level between its bottom and the red
    level (a level past an end of the scale is placed at that end, where its
    zone drew from before). Every place on the scale then lies within it. */
struct MeterLevels
{
    // All four are in dB. Once meterLevelsOf has filled them, dbMin <= yellowLevel <= redLevel <=
    // dbMax holds, with dbMin strictly below dbMax, so dividing by dbMax - dbMin is possible.
    float dbMin, dbMax, redLevel, yellowLevel;
};

// Bound on both sides of zero, kept as a double because it is applied to the document's numbers
// before they are narrowed to float.
constexpr double maxMeterDb = 200.0;

// Works in three steps that build on each other: limit each number, settle the range, then fit red
// into the range and yellow below red. For example, bottom -20, top 0, red 3 and yellow -30 give
// red 0 and yellow -20, while bottom 10, top -10, red 0 and yellow -12 give the range -64 ... 6
// with red and yellow unchanged.
MeterLevels meterLevelsOf (double bottom, double top, double red, double yellow)
{
    // Limiting comes before the cast, so a huge number in the document never reaches the
    // conversion to float, where it might not be representable.
    const auto limit = [] (double db) { return (float) juce::jlimit (-maxMeterDb, maxMeterDb, db); };
    MeterLevels levels { limit (bottom), limit (top), limit (red), limit (yellow) };
    // Written as a negated "greater than", so equal ends count as an empty range too, and so does
    // an end that is not a number. Both ends are replaced together, since keeping one of them
    // could still leave the range upside down.
    if (! (levels.dbMax > levels.dbMin))
    {
        levels.dbMin = -64.0f;
        levels.dbMax = 6.0f;
    }

    // Red has to be settled before yellow, because the next line uses it as yellow's upper limit.
    // With red still below dbMin, that call would get an upper limit smaller than its lower one,
    // which jlimit does not allow.
    levels.redLevel = juce::jlimit (levels.dbMin, levels.dbMax, levels.redLevel);
    levels.yellowLevel = juce::jlimit (levels.dbMin, levels.redLevel, levels.yellowLevel);
    return levels;
}

// Chooses how the widget's size is turned into the number of pixels a drag over the full range
// takes. A widget of 40 x 200 pixels gets 200 with atLeast128 and 128 with atMost128; one of 40 x
// 40 gets 128 and 40.
enum class DragSensitivity
{
    atLeast128, // knobs and most sliders: the larger side, but at least 128 pixels
    atMost128   // the image fader: the larger side, but at most 128 pixels
};

/** The value settings every slider type makes after its shared steps: double
    click (or alt-click) back to Default, range, value, drag sensitivity and
    the UI as listener. A range whose Max is not above its Min becomes
    Min ... Min + 1, and a negative Step 0, so the slider never divides by an
    empty range. */
void applySliderValueSettings (PluginUIBuildContext& ctx, juce::Slider& slider, DragSensitivity sensitivity,
                               bool listen = true)
{
    const auto& p = ctx.parameter;
    // Equal and swapped limits are treated alike: Min 5 with Max 5, or Min 5 with Max 2, both give
    // 5 ... 6. The parameter itself is left as it is; only the slider sees the changed maximum.
    const auto maximum = p.maximum > p.minimum ? p.maximum : p.minimum + 1.0;

    slider.setDoubleClickReturnValue (true, p.defaultValue);
    // The range has to be set before the value, because a slider constrains a new value to its
    // current range. A fresh juce::Slider covers 0 ... 10, so a Default of 50 would otherwise be
    // cut to 10. A step of 0 makes the slider continuous.
    slider.setRange (p.minimum, maximum, juce::jmax (0.0, p.step));
    // Sent without notification, so that building the UI does not look like a user moving the
    // control.
    slider.setValue (p.defaultValue, juce::dontSendNotification);

    const auto side = juce::jmax (p.bounds.getWidth(), p.bounds.getHeight());
    // The lower limit of 1 in the second case keeps the drag distance positive even for a widget
    // without any size. A fader of 30 x 300 pixels gets 128, one of 30 x 90 gets 90.
    slider.setMouseDragSensitivity (sensitivity == DragSensitivity::atLeast128 ? juce::jmax (128, side)
                                                                               : juce::jlimit (1, 128, side));
    // Registered last, after the range and the value are in place. A caller that passes false must
    // add the listener itself, or the UI hears nothing from the slider.
    if (listen)
        slider.addListener (&ctx.ui);
}

// Gives the widget a caption only if the parameter has a label text. The type that calls this
// should list LabelPosition among its attributes, as CustomSlider and vuMeter3 do with the default
// "Top".
void addCaptionWhenLabelled (PluginUIBuildContext& ctx, juce::Component& widget)
{
    // The empty check is on the label, not on the position, so a document switches the caption off
    // by leaving out the label.
    if (ctx.parameter.label.isNotEmpty())
        ctx.addCaptionLabel (widget, ctx.attributes.text ("LabelPosition"));
}

/** Update of a level meter: the level rule with the meter's own scale. */
template <typename Meter> PluginUIWidgetBinding meterBinding (Meter& meter)
{
    // Only setValue is filled in; the other members of the binding keep their defaults, as a meter
    // just displays what it is given.
    PluginUIWidgetBinding b;
    // The lambda holds a reference, so the meter has to outlive the binding. Moving the owning
    // unique_ptr into ctx.addWidget does not change the meter's address, so the reference stays
    // good. The notification type is ignored, and the value is taken as an amplitude that the
    // meter converts itself.
    b.setValue = [&meter] (double value, juce::NotificationType) { meter.setLevelFromAmplitude (value); };
    return b;
}

//==============================================================================
void registerImageKnob (PluginUIWidgetRegistry& registry)
{
    // Each attribute entry gives a name, the form its text is read in, and the text used when the
    // document leaves it out. The names read in the build function have to match these entries.
    registry.add ({ "ImgKnob",
                    true,
                    false,
                    { { "KnobImage", Form::resourceFile, "" },
                      { "Action", Form::text, "" },
                      { "Frames", Form::integer, "1" },
                      { "Disabled", Form::switchValue, "0" },
                      { "Endless", Form::switchValue, "0" },
                      { "MobileStyle", Form::switchValue, "0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto image = PluginUIResources::findImage (a.text ("KnobImage"));
                        // Leaving here means nothing has been created or added yet, so there is
                        // nothing to undo.
                        if (! image.isValid())
                            return;

                        // Only the exact text "Reversed" turns the direction around; the
                        // comparison is case sensitive, and every other text, including an empty
                        // one, gives the normal direction.
                        auto owned = std::make_unique<ImgRotaryKnob> (
                            image, a.integer ("Frames"), a.text ("Action") == "Reversed", a.switchOn ("MobileStyle"));
                        // Taken before the move below, since owned is null afterwards. It also
                        // keeps the addWidget call independent of the order in which its arguments
                        // are evaluated.
                        auto& knob = *owned;
                        ctx.addWidget (List::imageKnobs, std::move (owned), PluginUIWidgetBinding::forSlider (knob));
                        applySliderValueSettings (ctx, knob, DragSensitivity::atLeast128);
                        knob.setEnabled (! a.switchOn ("Disabled"));

                        // The parameters are read, changed and written back as a whole, so the
                        // start and end angles the knob already has are kept.
                        auto rotary = knob.getRotaryParameters();
                        // The attribute has the opposite sense: Endless "1" gives stopAtEnd false,
                        // so a circular drag is not held at the end of the range.
                        rotary.stopAtEnd = ! a.switchOn ("Endless");
                        knob.setRotaryParameters (rotary);
                    } });
}

void registerImageSlider (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "ImgSlider",
                    true,
                    false,
                    { { "SliderImage", Form::resourceFile, "" },
                      { "SliderBackground", Form::resourceFile, "" },
                      { "MobileStyle", Form::switchValue, "0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto knobImage = PluginUIResources::findImage (a.text ("SliderImage"));
                        // Only the knob image is required; the background further down is
                        // optional.
                        if (! knobImage.isValid())
                            return;

                        auto owned = std::make_unique<ImgVerticalSlider> (a.switchOn ("MobileStyle"));
                        auto& fader = *owned;
                        ctx.addWidget (List::imageSliders, std::move (owned), PluginUIWidgetBinding::forSlider (fader));
                        fader.setKnobImage (knobImage);
                        // The image fader is the one slider type here that caps the drag distance
                        // at 128 pixels, so a long fader still runs through its range in a short
                        // drag.
                        applySliderValueSettings (ctx, fader, DragSensitivity::atMost128);

                        // Without a valid background image the setter is not called at all, and
                        // the fader keeps the state it was constructed with.
                        if (const auto background = PluginUIResources::findImage (a.text ("SliderBackground"));
                            background.isValid())
                            fader.setBackgroundImage (background);

                        // The fader draws its knob's shadow itself, so that it follows the knob.
                        if (const auto& shadow = ctx.parameter.shadow; shadow.present)
                        {
                            // The alpha is forced to 0xFF, so the shadow colour is opaque whatever
                            // alpha the document gave; 0x40FF0000 becomes 0xFFFF0000.
                            fader.knobShadow = juce::DropShadow (shadow.colour.withAlpha ((juce::uint8) 0xFF),
                                                                 shadow.radius, shadow.offset);
                            // The vertical offset as the document gives it is stored beside the
                            // shadow, apart from the offset inside knobShadow. Both are set before
                            // the shadow is switched on.
                            fader.knobShadowBaseY = shadow.offset.y;
                            fader.knobShadowOn = true;
                        }
                    } });
}

void registerPlainSlider (PluginUIWidgetRegistry& registry)
{
    registry.add (
        { "Slider",
          true,
          false,
          { { "Orientation", Form::text, "" },
            { "ShowLabel", Form::text, "" },
            { "LabelWidth", Form::integer, "200" },
            { "TextBoxWidth", Form::integer, "50" },
            { "TextBoxReadOnly", Form::switchValue, "0" },
            { "SkewFactor", Form::number, "1.0" } },
          [] (PluginUIBuildContext& ctx)
          {
              const auto& a = ctx.attributes;
              const auto& p = ctx.parameter;
              // Two texts are special: "Vertical" and "IncDec". Any other text, including the
              // empty default, gives a horizontal slider, and IncDec shares the horizontal layout
              // below because only vertical is tested there.
              const auto orientation = a.text ("Orientation");
              const auto vertical = orientation == "Vertical";

              auto owned = std::make_unique<juce::Slider>();
              auto& slider = *owned;
              // Asks for just the name and title steps, because this type works out its bounds
              // itself at the end, where a horizontal slider gives part of its width to the
              // caption.
              ctx.addWidget (List::sliders, std::move (owned), PluginUIWidgetBinding::forSlider (slider),
                             Steps::setName | Steps::setTitle);
              slider.setSliderStyle (orientation == "IncDec" ? juce::Slider::IncDecButtons
                                     : vertical              ? juce::Slider::LinearVertical
                                                             : juce::Slider::LinearHorizontal);

              // Passes false to hold the listener back until the number of decimals is settled
              // too; it is added a few lines below.
              applySliderValueSettings (ctx, slider, DragSensitivity::atLeast128, false);
              // With a step, the slider derives the decimals it shows from that step. Without one
              // it has nothing to go by, so three are set, and this has to follow setRange, which
              // works out the decimals anew.
              if (p.step <= 0.0)
                  slider.setNumDecimalPlacesToDisplay (3);
              slider.addListener (&ctx.ui);

              // Colours set on the component itself take precedence over those of a look and feel,
              // so these four still apply after the UI's look is assigned below.
              slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
              slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
              slider.setColour (juce::Slider::trackColourId, juce::Colour (0xFF555555));
              slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xFF555555));
              // The slider does not own the look and feel, so the UI's lookAndFeel member has to
              // live longer than the slider that uses it.
              slider.setLookAndFeel (&ctx.ui.lookAndFeel);

              // The framework's skew must be a positive factor.
              const auto skew = a.number ("SkewFactor");
              // A factor of 1 is linear, and one below 1 gives the lower values more of the track.
              // With a range of 0 ... 100 and a factor of 0.5, the middle of the track stands for
              // 25. Zero and negative factors fall back to 1.
              slider.setSkewFactor (skew > 0.0 ? skew : 1.0);

              // A vertical slider has its caption on top whatever ShowLabel says; otherwise the
              // text of ShowLabel is itself the caption position.
              ctx.addCaptionLabel (slider, vertical ? juce::String ("Top") : a.text ("ShowLabel"));

              const auto& b = p.bounds;
              if (vertical)
              {
                  slider.setBounds (b);
                  // With NoTextBox the remaining arguments have no visible effect, as there is no
                  // box to size or to make read-only.
                  slider.setTextBoxStyle (juce::Slider::NoTextBox, a.switchOn ("TextBoxReadOnly"), b.getWidth(), 30);
              }
              else
              {
                  // The caption's share is kept within the widget's width, so the slider never
                  // gets a negative width from it. For a width of 300, LabelWidth 200 leaves 100
                  // pixels for the slider, 400 is cut to 300 and leaves none, and -5 counts as 0.
                  // The inner jmax keeps the upper limit from falling below the lower one.
                  const auto labelWidth = juce::jlimit (0, juce::jmax (0, b.getWidth()), a.integer ("LabelWidth"));
                  slider.setBounds (b.getX() + labelWidth, b.getY(), b.getWidth() - labelWidth, b.getHeight());
                  // The text box is taken out of the slider's own bounds, so a wider box makes the
                  // track shorter rather than the widget wider.
                  slider.setTextBoxStyle (juce::Slider::TextBoxRight, a.switchOn ("TextBoxReadOnly"),
                                          juce::jmax (0, a.integer ("TextBoxWidth")), b.getHeight());
              }
          } });
}

void registerCustomSlider (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "CustomSlider",
                    true,
                    false,
                    { { "Color", Form::colour, "" },
                      { "LabelPosition", Form::text, "Top" },
                      { "MobileStyle", Form::switchValue, "0" },
                      { "CornerSize", Form::number, "6.0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto& b = ctx.parameter.bounds;

                        // The constructor takes the size, which is why only the position is set
                        // afterwards and the shared steps are cut down to name and title.
                        auto owned =
                            std::make_unique<VrnCustomSlider> (b.getWidth(), b.getHeight(), a.switchOn ("MobileStyle"));
                        auto& slider = *owned;
                        ctx.addWidget (List::sliders, std::move (owned), PluginUIWidgetBinding::forSlider (slider),
                                       Steps::setName | Steps::setTitle);
                        slider.setTopLeftPosition (b.getPosition());

                        applySliderValueSettings (ctx, slider, DragSensitivity::atLeast128);
                        slider.sliderColour = a.colour ("Color");
                        slider.cornerSize = (float) a.number ("CornerSize");
                        // Colour and corner size are assigned as plain fields, which does not by
                        // itself cause a redraw, so one is requested once both are set.
                        slider.repaint();

                        // Comes after the size and position are set, so the shadow is added to a
                        // slider that is already in its place.
                        ctx.addShadowWhenGiven (slider);
                        addCaptionWhenLabelled (ctx, slider);
                    } });
}

void registerCustomKnob (PluginUIWidgetRegistry& registry)
{
    registry.add (
        { "CustomKnob",
          true,
          false,
          { { "BackgroundColor", Form::colour, "" },
            { "OutlineColor", Form::colour, "" },
            { "NotchColor", Form::colour, "" },
            { "ShowTextBox", Form::switchValue, "0" },
            { "InnerLabel", Form::text, "" },
            { "RadiusReduction", Form::number, "4.0" },
            { "MobileStyle", Form::switchValue, "0" },
            { "LabelPosition", Form::text, "Top" } },
          [] (PluginUIBuildContext& ctx)
          {
              const auto& a = ctx.attributes;

              auto owned =
                  std::make_unique<VrnCustomKnob> ((float) a.number ("RadiusReduction"), a.switchOn ("MobileStyle"));
              auto& knob = *owned;
              ctx.addWidget (List::sliders, std::move (owned), PluginUIWidgetBinding::forSlider (knob));
              applySliderValueSettings (ctx, knob, DragSensitivity::atLeast128);

              // The colours belong to the knob's own look, not to the component.
              const std::pair<const char*, int> colours[] = { { "BackgroundColor", juce::Slider::backgroundColourId },
                                                              { "OutlineColor", juce::Slider::textBoxOutlineColourId },
                                                              { "NotchColor", juce::Slider::thumbColourId } };
              // An attribute left empty is skipped, so the knob keeps its own colour for that
              // part. The call names LookAndFeel_V4 explicitly because the knob is both a
              // component and a look and feel, and each side has a setColour.
              for (auto& [name, colourId] : colours)
                  if (! a.isEmpty (name))
                      knob.juce::LookAndFeel_V4::setColour (colourId, a.colour (name));

              // The box is as wide as the knob is at this moment, so the knob's bounds have to be
              // set before this point. It is 20 pixels high and, with false for read-only, can be
              // typed into.
              if (a.switchOn ("ShowTextBox"))
                  knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knob.getWidth(), 20);

              if (! a.isEmpty ("InnerLabel"))
                  knob.innerLabel = a.text ("InnerLabel");

              // Passes the knob's shape along, so that the shadow can go by that shape instead of
              // the component's rectangle. The shape is asked for after the text box is set up,
              // since the box takes space from the knob.
              ctx.addShadowWhenGiven (knob, knob.getKnobShape());

              // Does not use addCaptionWhenLabelled, because that helper returns nothing and the
              // label is needed here to centre its text.
              if (ctx.parameter.label.isNotEmpty())
                  ctx.addCaptionLabel (knob, a.text ("LabelPosition"))
                      .setJustificationType (juce::Justification::centred);
          } });
}

void registerPad (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "PadXY",
                    true,
                    false,
                    { { "BackgroundImage", Form::resourceFile, "" },
                      { "KnobImage", Form::resourceFile, "" },
                      { "MarginX", Form::integer, "0" },
                      { "MarginY", Form::integer, "0" },
                      { "ParameterID_X", Form::text, "" },
                      { "ParameterID_Y", Form::text, "" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto background = PluginUIResources::findImage (a.text ("BackgroundImage"));
                        const auto knob = PluginUIResources::findImage (a.text ("KnobImage"));
                        // The background is passed on without a check, so a pad can be built
                        // without one, but not without a knob image.
                        if (! knob.isValid())
                            return;

                        // No binding is given, unlike for the other types here. The pad sends its
                        // values out through onValueChange instead, one for each axis.
                        auto& pad = ctx.addWidget (List::pads,
                                                   std::make_unique<VrnPadXY> (background, knob, a.integer ("MarginX"),
                                                                               a.integer ("MarginY")));
                        // Both reporters are created once, while the pad is built, and are stored
                        // by value in the callback, so it needs neither the context nor the
                        // attributes later. A move of the pad reports X first and then Y, each
                        // under its own parameter ID.
                        pad.onValueChange = [reportX = ctx.valueReporter (a.text ("ParameterID_X")),
                                             reportY = ctx.valueReporter (a.text ("ParameterID_Y"))] (float x, float y)
                        {
                            reportX (x);
                            reportY (y);
                        };
                        // The pad starts at 0.5 on both axes; the parameter's Default is not used
                        // for it.
                        pad.setValue (0.5f, 0.5f);
                    } });
}

void registerNeedleMeter (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "NeedleVuMeter",
                    true,
                    false,
                    { { "BackgroundImage", Form::resourceFile, "" },
                      { "NeedleImage", Form::resourceFile, "" },
                      { "Frames", Form::integer, "0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto background = PluginUIResources::findImage (a.text ("BackgroundImage"));
                        const auto needle = PluginUIResources::findImage (a.text ("NeedleImage"));
                        if (! needle.isValid())
                            return;

                        auto owned = std::make_unique<NeedleVuMeter> (background, needle, a.integer ("Frames"));
                        auto& meter = *owned;
                        PluginUIWidgetBinding binding;
                        // The value goes to setLevel as it is, unlike the level meters, whose
                        // binding treats it as an amplitude.
                        binding.setValue = [&meter] (double value, juce::NotificationType) { meter.setLevel (value); };
                        // The binding is built before this call because it is moved in along with
                        // the widget; both local variables are spent afterwards.
                        ctx.addWidget (List::needleMeters, std::move (owned), std::move (binding));
                        meter.currentFrame = 0;
                    } });
}

void registerSegmentMeter (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "vuMeter",
                    true,
                    false,
                    { { "Color", Form::colour, "" },
                      { "Green", Form::integer, "0" },
                      { "Yellow", Form::integer, "0" },
                      { "Red", Form::integer, "0" },
                      { "dbMin", Form::integer, "0" },
                      { "dbMax", Form::integer, "0" },
                      { "LinearScale", Form::switchValue, "0" },
                      { "Reversed", Form::switchValue, "0" },
                      { "HoldPeak", Form::switchValue, "0" },
                      { "HoldTime", Form::integer, "0" },
                      { "RoundedStyle", Form::switchValue, "0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        // The refresh rate is handed over at construction, so the meter has it
                        // before setHoldTime is called below.
                        auto owned = std::make_unique<VrnVuMeter2> (meterRefreshRate);
                        auto& meter = *owned;
                        ctx.addWidget (List::vuMeters, std::move (owned), meterBinding (meter));

                        // The settings from here on are made on the meter after it has been added,
                        // through the reference, since ctx.addWidget has taken over the pointer. A
                        // document that names none of the three segment counts ends up with 0 for
                        // each.
                        meter.backgroundColour = a.colour ("Color");
                        // Negative counts make no segments.
                        meter.setSpecs (juce::jmax (0, a.integer ("Green")), juce::jmax (0, a.integer ("Yellow")),
                                        juce::jmax (0, a.integer ("Red")));
                        meter.setHoldTime (a.integer ("HoldTime"));
                        meter.linearScale = a.switchOn ("LinearScale");
                        meter.reversed = a.switchOn ("Reversed");
                        meter.holdPeak = a.switchOn ("HoldPeak");
                        // This type reads its scale ends as whole dB numbers, so fractions are not
                        // available here; vuMeter3 reads them as decimals.
                        meter.dbMin = (float) a.integer ("dbMin");
                        meter.dbMax = (float) a.integer ("dbMax");
                        meter.roundedStyle = a.switchOn ("RoundedStyle");
                    } });
}

void registerScaleMeter (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "vuMeter3",
                    true,
                    false,
                    { { "Orientation", Form::integer, "0" },
                      { "LinearScale", Form::switchValue, "0" },
                      { "dbMin", Form::number, "-64" },
                      { "dbMax", Form::number, "6" },
                      { "RedLevel", Form::number, "0" },
                      { "YellowLevel", Form::number, "-12" },
                      { "HoldPeak", Form::switchValue, "1" },
                      { "HoldTime", Form::integer, "3" },
                      { "ColorRed", Form::colour, "0xFFFF0000" },
                      { "ColorYellow", Form::colour, "0xFFFFFF00" },
                      { "ColorGreen", Form::colour, "0xFF008000" },
                      { "ColorBackground", Form::colour, "0xFF555555" },
                      { "DrawGradients", Form::switchValue, "1" },
                      { "DrawOutline", Form::switchValue, "1" },
                      { "LabelPosition", Form::text, "Top" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        auto owned = std::make_unique<VrnVuMeter3> (meterRefreshRate);
                        auto& meter = *owned;
                        // The bounds are left out of the shared steps on purpose, since this type
                        // sets them itself once the scale is complete.
                        ctx.addWidget (List::vuMeters3, std::move (owned), meterBinding (meter),
                                       Steps::setName | Steps::setTitle);

                        meter.orientation = a.integer ("Orientation");
                        meter.linearScale = a.switchOn ("LinearScale");
                        // The four numbers are passed together because each limit depends on the
                        // others. The default texts, -64, 6, 0 and -12, come through unchanged,
                        // while a RedLevel of 20 on that scale becomes 6.
                        const auto levels = meterLevelsOf (a.number ("dbMin"), a.number ("dbMax"), a.number ("RedLevel"),
                                                           a.number ("YellowLevel"));
                        meter.dbMin = levels.dbMin;
                        meter.dbMax = levels.dbMax;
                        meter.redLevel = levels.redLevel;
                        meter.yellowLevel = levels.yellowLevel;
                        meter.holdPeak = a.switchOn ("HoldPeak");
                        meter.setHoldTime (a.integer ("HoldTime"));
                        meter.redColour = a.colour ("ColorRed");
                        meter.yellowColour = a.colour ("ColorYellow");
                        meter.greenColour = a.colour ("ColorGreen");
                        meter.backgroundColour = a.colour ("ColorBackground");
                        meter.drawGradients = a.switchOn ("DrawGradients");
                        meter.drawOutline = a.switchOn ("DrawOutline");

                        // Bounds last: resizing renders the scale with these settings.
                        meter.setBounds (ctx.parameter.bounds);

                        // Shadow and caption follow the bounds, so both are added to a meter that
                        // already has its final place.
                        ctx.addShadowWhenGiven (meter);
                        addCaptionWhenLabelled (ctx, meter);
                    } });
}

void registerAnimation (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "ImgAnimation",
                    true,
                    false,
                    { { "AnimationImage", Form::resourceFile, "" }, { "Frames", Form::integer, "0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto image = PluginUIResources::findImage (a.text ("AnimationImage"));
                        if (! image.isValid())
                            return;

                        auto owned = std::make_unique<ImgAnimation> (image, a.integer ("Frames"));
                        auto& animation = *owned;
                        PluginUIWidgetBinding binding;
                        // The binding's double is narrowed to the float the animation takes, and
                        // the notification type is not used, since the animation only displays.
                        binding.setValue = [&animation] (double value, juce::NotificationType)
                        { animation.setValue ((float) value); };
                        ctx.addWidget (List::animations, std::move (owned), std::move (binding));
                        // The first picture is the one for value 0, whatever the parameter's
                        // Default is, until a value arrives through the binding.
                        animation.setValue (0.0f);
                    } });
}
} // namespace

// The only function here visible to other source files; the rest are in the unnamed namespace. A
// new type needs its own register function and a call in this list, or documents cannot use it.
// The calls share no state except the registry.
void registerSliderTypes (PluginUIWidgetRegistry& registry)
{
    registerImageKnob (registry);
    registerImageSlider (registry);
    registerPlainSlider (registry);
    registerCustomSlider (registry);
    registerCustomKnob (registry);
    registerPad (registry);
    registerNeedleMeter (registry);
    registerSegmentMeter (registry);
    registerScaleMeter (registry);
    registerAnimation (registry);
}
