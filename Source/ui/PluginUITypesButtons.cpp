/*
 * Registers the button, switch and lamp elements, each as an attribute table with a builder that
 * turns one parsed element into a live widget. A builder reads the build context, creates the
 * widget, passes ownership on through addWidget and goes on configuring it through a reference
 * taken beforehand. Values leave a widget either through the UI as its listener or through a click
 * callback from the context; the lamp only receives them. Starting states are set silently, so
 * that building a page does not report values.
 */
#include "PluginUI.h"
#include "PluginUIResources.h"
#include "PluginUIWidgetTypes.h"
#include "widgets/ImgToggleButton.h"
#include "widgets/SingleFrameImgButton.h"
#include "widgets/VrnRealisticLED.h"
#include "widgets/VrnRockerSwitch.h"
#include "widgets/VrnSVGButton.h"
#include "widgets/VrnSquareButton2.h"

// Widget types of the family "buttons, switches and LEDs": SquareButton,
// ImgButton, SVGButton, SingleImgButton, ToggleButton, RadioButton,
// TextButton, RockerSwitch and LED.

namespace
{
using PluginUIValues::Form;
using List = PluginUIWidgetList;

/** A held button repeats its click: first after 1000 ms, then every 500 ms,
    getting faster, never faster than every 100 ms. */
void applyAutoRepeat (juce::Button& button, bool repeat)
{
    // A framework button does not repeat by itself, so there is nothing to undo when AutoRepeat is
    // off. Repeated clicks are reported like ordinary ones.
    if (repeat)
        button.setRepeatSpeed (1000, 500, 100);
}

/** Latching buttons start on exactly when Default is above 0, silently. */
void applyDefaultToggle (juce::Button& button, const PluginUIParameter& parameter)
{
    // Strictly above 0: a Default of 0.01 starts the button on, 0 and -1 start it off. It must
    // stay silent, because some callers have already added the UI as a listener and would report a
    // value during the build.
    button.setToggleState (parameter.defaultValue > 0.0, juce::dontSendNotification);
}

/** Latching buttons start from Default and report 1.0 or 0.0 through the UI
    as their listener; the others report 0.0 per click through the click
    callback (after the HelpText bubble). */
void connectReports (PluginUIBuildContext& ctx, juce::Button& button, bool latching)
{
    // A button gets one route, not both, so one click gives one report. On the second route
    // Default is not used.
    if (latching)
    {
        applyDefaultToggle (button, ctx.parameter);
        button.addListener (&ctx.ui);
    }
    else
    {
        button.onClick = ctx.clickReporter (button);
    }
}

/** The text of an SVG resource a document names; empty when there is none. */
juce::String findSvgText (const juce::String& fileName)
{
    if (fileName.isEmpty())
        return {};

    // The rule for files applies, not the one for documents: "my-icon.svg" is looked up as
    // "myicon_svg", without the hyphen. A missing and an empty resource both give empty text, so
    // callers test one case.
    const auto bytes = PluginUIResources::find (PluginUIResources::resourceNameForFile (fileName));
    return bytes.isEmpty() ? juce::String() : PluginUIResources::documentText (bytes);
}

// Used for widgets that draw their own texts: addWidget is asked for the title and the bounds but
// not for the name.
constexpr int nameless = PluginUIBuildContext::setTitle | PluginUIBuildContext::setBounds;

//==============================================================================
void registerSquareButton (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "SquareButton", true, false,
                    { { "ButtonType", Form::text, "Latch" },
                      { "NoDragConflict", Form::switchValue, "0" },
                      { "Color", Form::colour, "" },
                      { "Disabled", Form::switchValue, "0" },
                      { "Style", Form::text, "" },
                      { "AutoRepeat", Form::switchValue, "0" },
                      { "ButtonImage", Form::resourceFile, "" },
                      { "ButtonImageOpacity", Form::number, "1.0" },
                      { "ButtonImageWidth", Form::integer, "0" },
                      { "ButtonImageHeight", Form::integer, "0" },
                      { "TextOn", Form::text, "" },
                      { "TextOff", Form::text, "" },
                      { "LabelPosition", Form::text, "Top" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto& p = ctx.parameter;
                        // Words are compared exactly, so "momentary" in lower case falls through
                        // to Latch. The raw word is kept because the choice of report route below
                        // must tell a stated or default "Latch" from this fallback.
                        const auto word = a.text ("ButtonType");
                        const auto type = word == "Momentary"           ? VrnSquareButton2::Momentary
                                          : word == "MomentaryReactive" ? VrnSquareButton2::MomentaryReactive
                                                                        : VrnSquareButton2::Latch;

                        // The button shows Label as its text: no name.
                        auto owned = std::make_unique<VrnSquareButton2> (p.label, type, a.switchOn ("NoDragConflict"));
                        // Taken before the pointer is moved: the object stays where it is, so b
                        // remains valid after addWidget. Using *owned inside that call instead
                        // could read an emptied pointer, since C++ does not fix the order of
                        // arguments.
                        auto& b = *owned;
                        ctx.addWidget (List::toggleButtons, std::move (owned), PluginUIWidgetBinding::forButton (b),
                                       nameless);

                        b.setColour (juce::TextButton::buttonColourId, a.colour ("Color"));
                        b.setEnabled (! a.switchOn ("Disabled"));
                        b.setRoundShape (a.text ("Style") == "Round");
                        applyAutoRepeat (b, a.switchOn ("AutoRepeat"));

                        const auto icon = PluginUIResources::findImage (a.text ("ButtonImage"));
                        if (icon.isValid())
                            b.setButtonImage (icon, (float) a.number ("ButtonImageOpacity"),
                                              a.integer ("ButtonImageWidth"), a.integer ("ButtonImageHeight"));

                        const auto textOn = a.text ("TextOn");
                        const auto textOff = a.text ("TextOff");
                        // One text is enough here and the other goes in empty. The caption below
                        // asks for more: Label "Sync" with TextOn "ON" and no TextOff sets the
                        // texts but gets no caption.
                        if (textOn.isNotEmpty() || textOff.isNotEmpty())
                            b.setButtonTexts (textOn, textOff);

                        // Only the exact word reports through the listener; any
                        // other word latches on screen but reports clicks.
                        connectReports (ctx, b, word == "Latch");

                        // The shape is asked for once, here, so settings that change the button's
                        // form, such as Style, belong above this line.
                        ctx.addShadowWhenGiven (b, b.getShadowShape());

                        // Without texts of its own the button already shows the label, and a
                        // caption would repeat it, so both state texts are required.
                        if (p.label.isNotEmpty() && textOn.isNotEmpty() && textOff.isNotEmpty())
                            ctx.addCaptionLabel (b, a.text ("LabelPosition"));
                    } });
}

void registerImgButton (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "ImgButton", true, false,
                    { { "ButtonImage", Form::resourceFile, "" },
                      { "ButtonType", Form::text, "" },
                      { "Frames", Form::integer, "2" },
                      { "Action", Form::text, "" },
                      { "Mouse", Form::switchValue, "1" },
                      { "AutoRepeat", Form::switchValue, "0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto strip = PluginUIResources::findImage (a.text ("ButtonImage"));
                        // Leaving before addWidget means an element without a usable strip creates
                        // no widget at all, rather than an empty one that takes clicks.
                        if (! strip.isValid())
                            return;

                        // ButtonType is empty by default, so this button reports clicks unless the
                        // document says exactly "Latch". One flag feeds both the constructor and
                        // connectReports, which keeps the look and the reports in step.
                        const auto latching = a.text ("ButtonType") == "Latch";

                        // The button counts fewer than one frame as one.
                        auto owned = std::make_unique<ImgToggleButton> (strip, a.integer ("Frames"), latching,
                                                                        a.text ("Action") == "Reversed");
                        auto& b = *owned;
                        ctx.addWidget (List::imageButtons, std::move (owned), PluginUIWidgetBinding::forButton (b));
                        // Its own mouse handling: the framework's repeat would never run.
                        b.setAutoRepeat (a.switchOn ("AutoRepeat"));

                        connectReports (ctx, b, latching);

                        const auto mouse = a.switchOn ("Mouse");
                        // The second argument covers child components. With Mouse off, clicks pass
                        // to whatever lies behind, and the button becomes a display that its
                        // binding can still set.
                        b.setInterceptsMouseClicks (mouse, mouse);
                    } });
}

void registerSvgButton (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "SVGButton", true, false,
                    { { "SVGFile", Form::resourceFile, "" },
                      { "ButtonType", Form::text, "Latch" },
                      { "ColorOn", Form::colour, "0xFFE0E0E0" },
                      { "ColorOff", Form::colour, "0xFF303030" },
                      { "TextOn", Form::text, "" },
                      { "TextOff", Form::text, "" },
                      { "Opacity", Form::number, "1.0" },
                      { "FadeOutMs", Form::number, "250" },
                      { "Disabled", Form::switchValue, "0" },
                      { "AutoRepeat", Form::switchValue, "0" },
                      { "LabelPosition", Form::text, "Top" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        // Looser than the other buttons here: any word that begins with "Latch" in
                        // any case will do, so "latching" latches as well. Everything else reports
                        // clicks.
                        const auto latching = a.text ("ButtonType").startsWithIgnoreCase ("Latch");

                        // The button clamps a fade-out time that would never fade.
                        auto owned = std::make_unique<VrnSVGButton> (latching, (float) a.number ("FadeOutMs"));
                        auto& b = *owned;
                        ctx.addWidget (List::toggleButtons, std::move (owned), PluginUIWidgetBinding::forButton (b),
                                       nameless);

                        b.setColours (a.colour ("ColorOn"), a.colour ("ColorOff"));
                        b.setTexts (a.text ("TextOn"), a.text ("TextOff"));
                        b.setEnabled (! a.switchOn ("Disabled"));
                        applyAutoRepeat (b, a.switchOn ("AutoRepeat"));

                        const auto svg = findSvgText (a.text ("SVGFile"));
                        // The first test keeps empty text away from setSVG, whose result says
                        // whether the drawing was accepted; Opacity is applied only to an accepted
                        // drawing.
                        if (svg.isNotEmpty() && b.setSVG (svg))
                            b.setDrawingOpacity ((float) a.number ("Opacity"));

                        connectReports (ctx, b, latching);

                        // Comes after setSVG because the outline is asked for once, at this point.
                        ctx.addShadowWhenGiven (b, b.getOutline());

                        if (ctx.parameter.label.isNotEmpty())
                            ctx.addCaptionLabel (b, a.text ("LabelPosition"));
                    } });
}

void registerSingleImgButton (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "SingleImgButton", true, false,
                    { { "ButtonImage", Form::resourceFile, "" },
                      { "Opacity", Form::number, "1.0" },
                      { "Mouse", Form::switchValue, "1" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto image = PluginUIResources::findImage (a.text ("ButtonImage"));
                        if (! image.isValid())
                            return;

                        auto owned = std::make_unique<SingleFrameImgButton> (image);
                        auto& b = *owned;
                        // Clamped, so 1.7 becomes 1.0 and -0.2 becomes 0.0. setAlpha fades the
                        // whole component and leaves its mouse handling alone.
                        b.setAlpha ((float) juce::jlimit (0.0, 1.0, a.number ("Opacity")));
                        b.setMouseCursor (juce::MouseCursor::PointingHandCursor);

                        // Not a framework button: Update and GetValue pass it by.
                        ctx.addWidget (List::singleImageButtons, std::move (owned));
                        b.onClick = ctx.clickReporter (b);

                        const auto mouse = a.switchOn ("Mouse");
                        b.setInterceptsMouseClicks (mouse, mouse);
                    } });
}

void registerFrameworkButtons (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "ToggleButton", false, false, {},
                    [] (PluginUIBuildContext& ctx)
                    {
                        auto owned = std::make_unique<juce::ToggleButton> (ctx.parameter.label);
                        auto& b = *owned;
                        ctx.addWidget (List::toggleButtons, std::move (owned), PluginUIWidgetBinding::forButton (b));
                        // A toggle button always has a state, so no type word is needed. The
                        // listener comes first here, which works only because the default is
                        // applied silently.
                        b.addListener (&ctx.ui);
                        applyDefaultToggle (b, ctx.parameter);
                    } });

    registry.add ({ "RadioButton", true, false,
                    { { "GroupID", Form::integer, "0" },
                      { "Edge", Form::text, "" },
                      { "OffColor", Form::colour, "" },
                      { "OnColor", Form::colour, "" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        auto owned = std::make_unique<juce::TextButton> (ctx.parameter.label);
                        auto& b = *owned;
                        ctx.addWidget (List::textButtons, std::move (owned), PluginUIWidgetBinding::forButton (b));
                        // Set before the starting state, because a button that is switched on
                        // turns off the others of its group under the same parent. If two have a
                        // Default above 0, the one built last stays on. The framework reads group
                        // 0 as no group.
                        b.setRadioGroupId (a.integer ("GroupID"));
                        // A TextButton keeps no state otherwise. Within a group a click can only
                        // switch the button on; with GroupID 0 each click flips it.
                        b.setClickingTogglesState (true);
                        b.addListener (&ctx.ui);
                        applyDefaultToggle (b, ctx.parameter);

                        // The free side of a segmented row.
                        const auto edge = a.text ("Edge");
                        // Left means the leftmost button, whose joined side is the right one. An
                        // empty or unknown word makes a middle button, joined on both sides.
                        if (edge.startsWithIgnoreCase ("Left"))
                            b.setConnectedEdges (juce::Button::ConnectedOnRight);
                        else if (edge.startsWithIgnoreCase ("Right"))
                            b.setConnectedEdges (juce::Button::ConnectedOnLeft);
                        else
                            b.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

                        // When the attribute is empty, the look-and-feel keeps its colours.
                        // Background and text are set as a pair: contrasting with 1.0 gives black
                        // on a light colour and white on a dark one.
                        if (! a.isEmpty ("OffColor"))
                        {
                            const auto off = a.colour ("OffColor");
                            b.setColour (juce::TextButton::buttonColourId, off);
                            b.setColour (juce::TextButton::textColourOffId, off.contrasting (1.0f));
                        }
                        if (! a.isEmpty ("OnColor"))
                        {
                            const auto on = a.colour ("OnColor");
                            b.setColour (juce::TextButton::buttonOnColourId, on);
                            b.setColour (juce::TextButton::textColourOnId, on.contrasting (1.0f));
                        }
                    } });

    registry.add ({ "TextButton", true, false,
                    { { "Color", Form::colour, "" }, { "AutoRepeat", Form::switchValue, "0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        auto owned = std::make_unique<juce::TextButton> (ctx.parameter.label);
                        auto& b = *owned;
                        ctx.addWidget (List::textButtons, std::move (owned), PluginUIWidgetBinding::forButton (b));
                        // Clicks go through the listener although the button keeps no on/off
                        // state, so Default is not applied.
                        b.addListener (&ctx.ui);
                        b.setColour (juce::TextButton::buttonColourId, a.colour ("Color"));
                        applyAutoRepeat (b, a.switchOn ("AutoRepeat"));
                        ctx.addShadowWhenGiven (b);
                    } });
}

void registerRockerSwitch (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "RockerSwitch", true, false,
                    { { "OnLabel", Form::text, "ON" },
                      { "OffLabel", Form::text, "OFF" },
                      { "BackgroundColor", Form::colour, "0x00000000" },
                      { "SwitchColor", Form::colour, "0xFFA0A0A0" },
                      { "TextColor", Form::colour, "0xFFA0A0A0" },
                      { "OnColor", Form::colour, "" }, // absent: the SwitchColor text
                      { "OutlineColor", Form::colour, "0x00000000" },
                      { "Style", Form::text, "Normal" },
                      { "Version", Form::integer, "1" },
                      { "FullSize", Form::switchValue, "0" },
                      { "LabelPosition", Form::text, "Top" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        auto owned = std::make_unique<VrnRockerSwitch> (ctx.parameter.label);
                        auto& s = *owned;
                        ctx.addWidget (List::toggleButtons, std::move (owned), PluginUIWidgetBinding::forButton (s));
                        s.addListener (&ctx.ui);
                        applyDefaultToggle (s, ctx.parameter);

                        s.setLabels (a.text ("OnLabel"), a.text ("OffLabel"));
                        // Tests for presence, not for emptiness: SwitchColor stands in only when
                        // OnColor is absent, and an OnColor stated as empty is read as it is.
                        const auto onColour = a.isPresent ("OnColor") ? a.colour ("OnColor") : a.colour ("SwitchColor");
                        s.setColours (a.colour ("BackgroundColor"), a.colour ("OutlineColor"), a.colour ("SwitchColor"),
                                      a.colour ("TextColor"), onColour);
                        // Any number but 1, such as 0 or 7, selects version 2.
                        s.setPaintVersion (a.integer ("Version") == 1 ? 1 : 2);

                        const auto style = a.text ("Style");
                        // The words are matched exactly; "Normal" and unknown words give square
                        // corners.
                        s.setCornerSize (style == "Oval" ? 15.0f : style == "Rounded" ? 7.0f : 0.0f);
                        s.setFullSize (a.switchOn ("FullSize"));

                        ctx.addShadowWhenGiven (s, s.getShape());

                        if (ctx.parameter.label.isNotEmpty())
                            ctx.addCaptionLabel (s, a.text ("LabelPosition"));
                    } });
}

void registerLed (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "LED", true, false, { { "Color", Form::colour, "" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        auto owned = std::make_unique<VrnRealisticLED>();
                        auto& led = *owned;

                        // Update sets the brightness (0.4 ... 1.0); a lamp has no value to read.
                        PluginUIWidgetBinding binding;
                        // The lamp is captured by reference, so the binding may be used only while
                        // the lamp exists. The notification type is ignored, since a lamp reports
                        // nothing, and getValue stays unset.
                        binding.setValue = [&led] (double value, juce::NotificationType) { led.setLevel (value); };
                        ctx.addWidget (List::leds, std::move (owned), std::move (binding));

                        led.ledColour = ctx.attributes.colour ("Color");
                        led.repaint();
                    } });
}
} // namespace

void registerButtonTypes (PluginUIWidgetRegistry& registry)
{
    // The functions above are local to this source, so a new type becomes available only when its
    // function is called here. Seven calls give nine types, because registerFrameworkButtons adds
    // three.
    registerSquareButton (registry);
    registerImgButton (registry);
    registerSvgButton (registry);
    registerSingleImgButton (registry);
    registerFrameworkButtons (registry);
    registerRockerSwitch (registry);
    registerLed (registry);
}
