#include "PluginUITestTypes.h"

#include "ui/PluginUI.h"

namespace uitest
{
namespace
{
using Form = PluginUIValues::Form;
using List = PluginUIWidgetList;

void addCaptionWhenLabelled (PluginUIBuildContext& ctx, juce::Component& widget)
{
    if (ctx.parameter.label.isNotEmpty())
        ctx.addCaptionLabel (widget, ctx.attributes.text ("LabelPosition"));
}

void registerSlider (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "TestSlider", true, false, { { "LabelPosition", Form::text, "Top" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        auto owned = std::make_unique<juce::Slider>();
                        // Taken before the move because owned is null afterwards, while the lines
                        // below still need the slider.
                        auto& s = *owned;
                        ctx.addWidget (List::sliders, std::move (owned), PluginUIWidgetBinding::forSlider (s));
                        const auto& p = ctx.parameter;
                        // The range comes before the value, since a slider clamps to its current
                        // range. With JUCE's initial range of 0 to 10, a default of 20 set first
                        // would end up as 10.
                        s.setRange (p.minimum, p.maximum, p.step);
                        s.setValue (p.defaultValue, juce::dontSendNotification);
                        s.addListener (&ctx.ui);
                        addCaptionWhenLabelled (ctx, s);
                    } });
}

void registerButtons (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "TestToggle", false, false, {},
                    [] (PluginUIBuildContext& ctx)
                    {
                        auto owned = std::make_unique<juce::ToggleButton> (ctx.parameter.label);
                        auto& b = *owned;
                        ctx.addWidget (List::toggleButtons, std::move (owned), PluginUIWidgetBinding::forButton (b));
                        b.addListener (&ctx.ui);
                        // A default of 0.5 latches the button and 0 leaves it off. The listener is
                        // already attached, so dontSendNotification keeps the build itself from
                        // producing a report.
                        b.setToggleState (ctx.parameter.defaultValue > 0.0, juce::dontSendNotification);
                    } });

    registry.add ({ "TestMomentary", true, false, {},
                    [] (PluginUIBuildContext& ctx)
                    {
                        auto owned = std::make_unique<juce::TextButton> (ctx.parameter.label);
                        auto& b = *owned;
                        ctx.addWidget (List::toggleButtons, std::move (owned), PluginUIWidgetBinding::forButton (b));
                        // This builder adds no listener, so the callback is the one route it sets
                        // up for reporting a click.
                        b.onClick = ctx.clickReporter (b);
                    } });

    registry.add ({ "TestRadio", true, false, { { "GroupID", Form::integer, "0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        auto owned = std::make_unique<juce::TextButton> (ctx.parameter.label);
                        auto& b = *owned;
                        ctx.addWidget (List::textButtons, std::move (owned), PluginUIWidgetBinding::forButton (b));
                        // JUCE takes group 0, the default here, as no group. With the group set
                        // first, switching a button on below also switches off others of its group
                        // under the same parent.
                        b.setRadioGroupId (ctx.attributes.integer ("GroupID"));
                        b.setClickingTogglesState (true);
                        b.addListener (&ctx.ui);
                        b.setToggleState (ctx.parameter.defaultValue > 0.0, juce::dontSendNotification);
                    } });
}

void registerTextTypes (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "TestLabel", true, false, { { "Mouse", Form::switchValue, "0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& p = ctx.parameter;
                        const auto text = PluginUIValues::textContent (p.element);

                        if (ctx.attributes.switchOn ("Mouse"))
                        {
                            auto owned = std::make_unique<PluginUI::ClickableLabel> (p.id, text);
                            auto& l = *owned;
                            ctx.addWidget (List::labels, std::move (owned), {}, PluginUIBuildContext::setBounds);
                            // The reporter is made now and stored by value, so the callback refers
                            // to neither the context nor the parameter.
                            l.onMouseUp = [report = ctx.valueReporter (p.id)] (const juce::MouseEvent&) { report (0.0); };
                        }
                        else
                        {
                            auto owned = std::make_unique<juce::Label> (p.id, text);
                            owned->setInterceptsMouseClicks (false, false);
                            ctx.addWidget (List::labels, std::move (owned), {}, PluginUIBuildContext::setBounds);
                        }
                    } });

    registry.add ({ "TestTextField", true, false, {},
                    [] (PluginUIBuildContext& ctx)
                    {
                        auto owned = std::make_unique<juce::TextEditor> (ctx.parameter.id);
                        auto& editor = *owned;
                        PluginUIWidgetBinding binding;
                        // Reads the editor at each call, so it gives the current text. It holds a
                        // plain reference and must not be called once the editor is gone.
                        binding.getText = [&editor] { return editor.getText(); };
                        ctx.addWidget (List::textFields, std::move (owned), std::move (binding));
                    } });

    registry.add ({ "TestCombo", true, false, {},
                    [] (PluginUIBuildContext& ctx)
                    {
                        auto owned = std::make_unique<juce::ComboBox>();
                        auto& box = *owned;
                        ctx.addWidget (List::comboBoxes, std::move (owned), PluginUIWidgetBinding::forComboBox (box));
                        box.addListener (&ctx.ui);

                        for (auto* item : ctx.parameter.typeElement->getChildWithTagNameIterator ("Item"))
                            box.addItem (item->getStringAttribute ("Text"),
                                         PluginUIValues::parseInteger (item->getStringAttribute ("ID")));

                        // Selected after the items exist, because JUCE looks up the shown text by
                        // ID and would leave the box blank otherwise. The cast drops fractions, so
                        // 2.7 selects ID 2.
                        box.setSelectedId ((int) ctx.parameter.defaultValue, juce::dontSendNotification);
                    } });
}
} // namespace

void registerTestWidgetTypes()
{
    auto& registry = PluginUIWidgetRegistry::getInstance();

    // The registry outlives a single test, while each SetUp calls this function. TestSlider stands
    // for the whole set, so it must stay among the types registered below.
    if (registry.find ("TestSlider") != nullptr)
        return;

    registerSlider (registry);
    registerButtons (registry);
    registerTextTypes (registry);
}
} // namespace uitest
