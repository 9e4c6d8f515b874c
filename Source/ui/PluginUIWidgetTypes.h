#pragma once

#include "PluginUIWidgetRegistry.h"

/** The widget types of the UI-definition documents.

    How PluginUI builds a widget: the Parameter's Type word selects a
    PluginUIWidgetType in the registry (tag -> factory); the type's builder
    reads its declared attributes with their defaults, creates the widget,
    adds it through PluginUIBuildContext::addWidget to one of the UI's owned
    lists together with a PluginUIWidgetBinding (how Update sets and GetValue
    reads its value), and connects its reports: the UI as the slider, button
    or combo-box listener, or a callback from clickReporter / valueReporter.

    Adding a widget family: each family has one registration function below,
    defined in its own file, which adds one PluginUIWidgetType per Type word.
    registerAllWidgetTypes (PluginUIWidgetTypes.cpp) is the one central list
    that calls them all. A new type is added in exactly one place: its
    family's function. Registration is explicit on purpose: static
    self-registration in separate object files would be dropped by the linker
    from the static library.

    A type's builder, in outline:

        registry.add ({ "TextButton", true, false,
                        { { "Color", Form::colour, "" }, { "AutoRepeat", Form::switchValue, "0" } },
                        [] (PluginUIBuildContext& ctx)
                        {
                            auto& b = ctx.addWidget (PluginUIWidgetList::textButtons,
                                                     std::make_unique<juce::TextButton> (ctx.parameter.label));
                            ... ctx.attributes.colour ("Color") ...
                            b.addListener (&ctx.ui);   // reports 1.0 / 0.0 through onValueChanged
                        } });

    with the binding from PluginUIWidgetBinding::forButton (b) for a button.

    Rules every builder keeps: a required resource that is missing builds
    nothing (the layout values have moved all the same); values that would
    divide by zero (Frames below 1, Max equal to Min, zero-size images) are
    clamped or refused, never turned into infinite or NaN geometry; a
    binding's setValue applies the type's own Update rule and never reports
    unless the notification asks for it.
*/

/** The core type "Include" (nested documents), PluginUIBuild.cpp. */
void registerIncludeType (PluginUIWidgetRegistry& registry);

/** Buttons, switches and LEDs: SquareButton, ImgButton, SVGButton,
    SingleImgButton, ToggleButton, RadioButton, TextButton, RockerSwitch, LED. */
void registerButtonTypes (PluginUIWidgetRegistry& registry);

/** Sliders, knobs, pads and meters: ImgKnob, ImgSlider, Slider, CustomSlider,
    CustomKnob, PadXY, NeedleVuMeter, vuMeter, vuMeter3, ImgAnimation. */
void registerSliderTypes (PluginUIWidgetRegistry& registry);

/** Choices, lists and menus: ComboBox, CustomComboBox, RollerBox,
    ImgSlideSelector, TableList, SlideMenu. */
void registerChoiceTypes (PluginUIWidgetRegistry& registry);

/** Labels, text, views, keyboard and group frames: Label, TextField,
    TextEditor, HtmlView, CustomWebBrowser, Keyboard, Group. */
void registerViewTypes (PluginUIWidgetRegistry& registry);

/** The central list: registers every family above. */
void registerAllWidgetTypes (PluginUIWidgetRegistry& registry);
