/*
 * Registers the elements that let the user choose: boxes, rollers, picture strips, tables and a
 * sliding menu. A builder creates its widget, hands it over with addWidget, configures it, and
 * adds any Item or Column children before it applies a Default. Item IDs are whole numbers while
 * parameters are doubles, so incoming values go through truncatedId and outgoing ones are cast
 * back. The bindingFor overloads supply the set and get functions of the custom widgets, whose
 * changes leave through a valueReporter callback; the plain ComboBox has the UI as its listener
 * instead.
 */
#include "PluginUIWidgetTypes.h"

#include "PluginUI.h"
#include "PluginUIResources.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnDropShadower.h"
#include "widgets/VrnImageSlideSelector.h"
#include "widgets/VrnRollerBox.h"
#include "widgets/VrnSlideMenu.h"
#include "widgets/VrnTableList.h"

#include <cmath>
#include <optional>

// Widget types of the family "choices, lists and menus": ComboBox,
// CustomComboBox, RollerBox, ImgSlideSelector, TableList and SlideMenu.
// Item and column children are the type element's children tagged exactly
// "Item" or "Column", in document order.

namespace
{
using Form = PluginUIValues::Form;
using List = PluginUIWidgetList;
using PluginUIValues::parseInteger;
using PluginUIValues::parseSwitch;

/** A value truncated toward zero to an item ID; none for values that are not
    finite or lie beyond the int range. */
std::optional<int> truncatedId (double value)
{
    // NaN and infinity have no integer form, and casting a double outside the int range is
    // undefined in C++. The limit of 2.0e9 lies a little inside that range, so the cast is always
    // defined. Examples: 2.9 gives 2, -2.9 gives -2, 0.9 gives 0, and 3.0e9 gives none.
    if (! std::isfinite (value) || std::abs (value) >= 2.0e9)
        return std::nullopt;

    return (int) value;
}

// Calls f at once for each match, so callers may capture their widget by reference. The tag
// comparison is case-sensitive, children of children are not visited, and without a type element
// nothing happens.
template <typename Function>
void forEachChildTagged (const PluginUIBuildContext& ctx, const char* tag, Function&& f)
{
    if (const auto* typeElement = ctx.parameter.typeElement)
        for (const auto* child : typeElement->getChildIterator())
            if (child->getTagName() == tag)
                f (*child);
}

/** The drop shadow of the widget's rectangle, when Shadow is given. */
void addRectangleShadow (PluginUIBuildContext& ctx, juce::Component& widget)
{
    const auto& shadow = ctx.parameter.shadow;

    if (shadow.present)
        ctx.addShadow (std::make_unique<VrnDropShadower> (widget, shadow.colour, shadow.radius, shadow.offset,
                                                          juce::Path()));
}

//==============================================================================
void registerComboBox (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "ComboBox", true, false,
                    { { "Editable", Form::text, "" }, { "LabelPosition", Form::text, "Top" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        auto owned = std::make_unique<juce::ComboBox> (juce::String());
                        auto& box = *owned;
                        ctx.addWidget (List::comboBoxes, std::move (owned), PluginUIWidgetBinding::forComboBox (box));

                        // Only the text "true" counts, anywhere in the attribute and in any case;
                        // "1" does not make the box editable.
                        box.setEditableText (ctx.attributes.text ("Editable").containsIgnoreCase ("true"));
                        box.setLookAndFeel (&ctx.ui.lookAndFeel);
                        box.addListener (&ctx.ui);

                        // The framework refuses items with ID 0 or without text.
                        forEachChildTagged (ctx, "Item", [&box] (const juce::XmlElement& item)
                        {
                            const auto id = parseInteger (item.getStringAttribute ("ID"));
                            const auto text = item.getStringAttribute ("Text");

                            // The framework reserves ID 0 for "nothing selected", so such items
                            // are left out before addItem sees them.
                            if (id != 0 && text.isNotEmpty())
                                box.addItem (text, id);
                        });

                        // Comes after the items, because the box takes its text from the item with
                        // this ID. Silent, since the UI is already listening. A Default of 0
                        // selects nothing, and one that gives no ID leaves the box as it is.
                        if (const auto id = truncatedId (ctx.parameter.defaultValue))
                            box.setSelectedId (*id, juce::dontSendNotification);

                        ctx.addCaptionLabel (box, ctx.attributes.text ("LabelPosition"));
                    } });
}

//==============================================================================
PluginUIWidgetBinding bindingFor (VrnCustomComboBox& box)
{
    PluginUIWidgetBinding b;
    // A value that gives no ID leaves the selection as it was. Both functions capture the box by
    // reference and may be called only while it exists.
    b.setValue = [&box] (double value, juce::NotificationType)
    {
        if (const auto id = truncatedId (value))
            box.setSelectedId (*id);
    };
    b.getValue = [&box] { return (double) box.selectedId; };
    return b;
}

void registerCustomComboBox (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "CustomComboBox", true, false,
                    { { "LabelPosition", Form::text, "" },
                      { "BackgroundColor", Form::colour, "" },
                      { "LabelBackgroundColor", Form::colour, "" },
                      { "TextColor", Form::colour, "" },
                      { "OutlineColor", Form::colour, "" },
                      { "AnimationTime", Form::integer, "0" },
                      { "DrawArrow", Form::switchValue, "1" },
                      { "FontFace", Form::resourceFile, "" },
                      { "ItemWidth", Form::integer, "0" },
                      { "ItemHeight", Form::integer, "0" },
                      { "ForceOpenBelow", Form::switchValue, "0" },
                      { "MenuMode", Form::switchValue, "0" },
                      { "NoDragConflict", Form::switchValue, "0" },
                      { "EnableMultiSelection", Form::switchValue, "0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        auto owned = std::make_unique<VrnCustomComboBox> (a.integer ("AnimationTime"),
                                                                          a.switchOn ("DrawArrow"),
                                                                          a.switchOn ("MenuMode"),
                                                                          a.switchOn ("NoDragConflict"));
                        auto& box = *owned;
                        ctx.addWidget (List::customComboBoxes, std::move (owned), bindingFor (box));

                        const std::pair<const char*, int> colours[] = {
                            { "BackgroundColor", juce::ComboBox::backgroundColourId },
                            { "LabelBackgroundColor", juce::Label::backgroundColourId },
                            { "TextColor", juce::ComboBox::textColourId },
                            { "OutlineColor", juce::ComboBox::outlineColourId },
                        };

                        // An empty attribute is skipped, so that the colour the box or its
                        // look-and-feel already has stays in force; setting it anyway would
                        // replace it with whatever empty text parses to. LabelBackgroundColor uses
                        // the ID of juce::Label, but is set on the box itself.
                        for (auto& [name, colourId] : colours)
                            if (! a.isEmpty (name))
                                box.setColour (colourId, a.colour (name));

                        // Zero, the default, and negative sizes keep the width the box set for
                        // itself; the height below follows the same rule.
                        if (const auto w = a.integer ("ItemWidth"); w > 0)
                            box.itemWidth = w;

                        if (const auto h = a.integer ("ItemHeight"); h > 0)
                            box.itemHeight = h;

                        box.forceOpenBelow = a.switchOn ("ForceOpenBelow");
                        // Must be set before Default is applied below, where the mode decides
                        // whether a selection is made.
                        box.multiSelection = a.switchOn ("EnableMultiSelection");

                        const auto h = ctx.parameter.bounds.getHeight();
                        // The text takes three quarters of the height left after 4 pixels, with 6
                        // as the value for low boxes: a height of 24 gives 20 × 0.75 = 15, 13
                        // gives 6.75, and 12 or less gives 6.
                        const auto fontHeight = h - 4 > 8 ? (float) (h - 4) * 0.75f : 6.0f;
                        juce::Font font (fontHeight);

                        // A font made from a typeface has a height of its own, so the computed
                        // height is set again. Without a FontFace, or with an unknown one, the
                        // default font made above stays.
                        if (auto typeface = PluginUIResources::findTypeface (a.text ("FontFace")))
                            font = juce::Font (typeface).withHeight (fontHeight);

                        box.setFont (font);

                        // The reporter is stored in the callback by value, so the callback does
                        // not need ctx after the build. The box is held by reference, which works
                        // because the callback belongs to the box itself.
                        box.onChange = [report = ctx.valueReporter (ctx.parameter.id), &box]
                        { report ((double) box.selectedId); };

                        forEachChildTagged (ctx, "Item", [&box] (const juce::XmlElement& item)
                        {
                            // Items go in as they are, with no filter on the ID or the text, so ID
                            // 0 is usable here, unlike in ComboBox.
                            box.addItem (item.getStringAttribute ("Text"), parseInteger (item.getStringAttribute ("ID")),
                                         true, juce::Colour());
                        });

                        // In multi-selection mode selecting toggles a row: only a
                        // stated Default checks one, an absent one must not tick
                        // the item with ID 0.
                        const auto statesDefault = ctx.parameter.element.hasAttribute ("Default");

                        // With multi-selection on, no Default attribute means no selection. In
                        // single mode the parameter's default value is used even when the document
                        // states none.
                        if (const auto id = truncatedId (ctx.parameter.defaultValue);
                            id.has_value() && (statesDefault || ! box.multiSelection))
                            box.setSelectedId (*id);

                        addRectangleShadow (ctx, box);

                        if (ctx.parameter.label.isNotEmpty())
                            ctx.addCaptionLabel (box, a.text ("LabelPosition"));
                    } });
}

//==============================================================================
PluginUIWidgetBinding bindingFor (VrnRollerBox& roller)
{
    PluginUIWidgetBinding b;
    // The selection is made first and read back for the report, so the callback gets the roller's
    // actual ID and not the value passed in. The report also goes out when the value gave no ID,
    // with the unchanged selection.
    b.setValue = [&roller] (double value, juce::NotificationType notification)
    {
        if (const auto id = truncatedId (value))
            roller.setSelectedId (*id);

        // The roller itself never notifies; Update reports only when asked to
        // synchronously.
        if (notification == juce::sendNotification && roller.onChange)
            roller.onChange (roller.getSelectedID());
    };
    b.getValue = [&roller] { return (double) roller.getSelectedID(); };
    return b;
}

void registerRollerBox (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "RollerBox", true, false,
                    { { "LabelPosition", Form::text, "Top" },
                      { "BackgroundColor", Form::colour, "0xFF000000" },
                      { "TextColor", Form::colour, "0xFFFFFFFF" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        auto owned = std::make_unique<VrnRollerBox>();
                        auto& roller = *owned;
                        ctx.addWidget (List::rollers, std::move (owned), bindingFor (roller));

                        roller.backgroundColour = a.colour ("BackgroundColor");
                        roller.textColour = a.colour ("TextColor");
                        roller.repaint();

                        // The widget passes the ID as an int and parameters are doubles, hence the
                        // cast. setSelectedId does not call this, so applying Default below
                        // reports nothing.
                        roller.onChange = [report = ctx.valueReporter (ctx.parameter.id)] (int id)
                        { report ((double) id); };

                        forEachChildTagged (ctx, "Item", [&roller] (const juce::XmlElement& item)
                        {
                            // Each item carries a Value besides its ID, but the binding and the
                            // reports use the ID alone.
                            roller.addItem (item.getStringAttribute ("Text"),
                                            parseInteger (item.getStringAttribute ("ID")),
                                            parseInteger (item.getStringAttribute ("Value")));
                        });

                        if (const auto id = truncatedId (ctx.parameter.defaultValue))
                            roller.setSelectedId (*id);

                        addRectangleShadow (ctx, roller);

                        if (ctx.parameter.label.isNotEmpty())
                            ctx.addCaptionLabel (roller, a.text ("LabelPosition"));
                    } });
}

//==============================================================================
/** Min + (Max - Min) × index / (Frames - 1); a strip of one frame is always Min. */
double slideSelectorValue (const VrnImageSlideSelector& selector, int index)
{
    const auto lastIndex = selector.getNumFrames() - 1;

    // With one frame the division below would be by zero; the test also covers a strip without
    // frames.
    if (lastIndex <= 0)
        return selector.minValue;

    // With Min 0, Max 10 and 5 frames, index 2 gives 0 + 10 × 2 / 4 = 5, and index 4 gives Max.
    return selector.minValue + (selector.maxValue - selector.minValue) * (double) index / (double) lastIndex;
}

PluginUIWidgetBinding bindingFor (VrnImageSlideSelector& selector)
{
    PluginUIWidgetBinding b;
    b.setValue = [&selector] (double value, juce::NotificationType)
    {
        const auto range = selector.maxValue - selector.minValue;
        // The reverse of slideSelectorValue. With Min 0, Max 10 and 5 frames, 7 gives 7 × 4 / 10 =
        // 2.8, which is cut to frame 2, and that frame reads back as 5. A Max below Min works too,
        // as both differences change sign. Equal limits would divide by zero, so they give the
        // first frame.
        const auto position = range != 0.0 ? (value - selector.minValue) * (selector.getNumFrames() - 1) / range : 0.0;

        if (const auto index = truncatedId (position))
        {
            // Values outside Min to Max end at the first or last frame: 20 gives position 8, which
            // becomes 4.
            const auto target = juce::jlimit (0, selector.getNumFrames() - 1, *index);

            if (target != selector.getCurrentIndex())
                selector.slideToIndex (target);
        }
    };
    b.getValue = [&selector] { return slideSelectorValue (selector, selector.getCurrentIndex()); };
    return b;
}

void registerImgSlideSelector (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "ImgSlideSelector", true, false,
                    { { "SlideImage", Form::resourceFile, "" },
                      { "Frames", Form::integer, "0" },
                      { "ShowArrows", Form::switchValue, "0" },
                      { "ArrowColor", Form::colour, "" },
                      { "Mouse", Form::switchValue, "1" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto image = PluginUIResources::findImage (a.text ("SlideImage"));
                        auto owned = std::make_unique<VrnImageSlideSelector> (image, a.integer ("Frames"));
                        auto& selector = *owned;
                        ctx.addWidget (List::slideSelectors, std::move (owned), bindingFor (selector));

                        selector.minValue = ctx.parameter.minimum;
                        selector.maxValue = ctx.parameter.maximum;

                        // The index comes from the callback instead of getCurrentIndex, so the
                        // report does not depend on whether the widget has already updated its
                        // current index.
                        selector.onChange = [report = ctx.valueReporter (ctx.parameter.id), &selector] (int index)
                        { report (slideSelectorValue (selector, index)); };

                        // With Mouse on, the widget keeps its own mouse setting; this only
                        // switches clicks off, for the widget and its children.
                        if (! a.switchOn ("Mouse"))
                            selector.setInterceptsMouseClicks (false, false);

                        if (a.switchOn ("ShowArrows"))
                        {
                            selector.showArrows = true;
                            selector.arrowColour = a.colour ("ArrowColor");
                        }

                        addRectangleShadow (ctx, selector);

                        if (ctx.parameter.label.isNotEmpty())
                            ctx.addCaptionLabel (selector, "Top");
                    } });
}

//==============================================================================
void registerTableList (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "TableList", true, false,
                    { { "HeaderHeight", Form::integer, "0" },
                      { "RowHeight", Form::integer, "0" },
                      { "AllowSelection", Form::text, "" },
                      { "MobileStyle", Form::switchValue, "0" },
                      { "BackgroundColor", Form::colour, "0xFF000000" },
                      { "ReadOnly", Form::switchValue, "0" },
                      { "RowDragDelay", Form::integer, "0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        auto owned = std::make_unique<VrnTableList>();
                        auto& table = *owned;
                        ctx.addWidget (List::tables, std::move (owned), {},
                                       PluginUIBuildContext::setTitle | PluginUIBuildContext::setBounds);

                        auto& list = table.getTable();
                        list.setHeaderHeight (juce::jmax (0, a.integer ("HeaderHeight")));
                        table.setRowHeight (a.integer ("RowHeight"));

                        const auto selection = a.text ("AllowSelection");
                        // Case does not matter, and an empty or unknown word allows no selection.
                        table.setSelectionMode (selection.equalsIgnoreCase ("Single")  ? VrnTableList::SelectionMode::single
                                                : selection.equalsIgnoreCase ("Multi") ? VrnTableList::SelectionMode::multiple
                                                                                       : VrnTableList::SelectionMode::none);

                        table.setMobileStyle (a.switchOn ("MobileStyle"));

                        // The list paints with it; the widget's own copy gives the
                        // overlay text entry its matching darker colour.
                        const auto background = a.colour ("BackgroundColor");
                        list.setColour (juce::ListBox::backgroundColourId, background);
                        table.setColour (juce::ListBox::backgroundColourId, background);

                        table.readOnly = a.switchOn ("ReadOnly");
                        // Makes the list ask for its rows again after the settings above; clearing
                        // the selection then starts the table with no row selected.
                        list.updateContent();
                        list.deselectAllRows();
                        table.rowDragDelay = juce::jmax (0, a.integer ("RowDragDelay"));

                        forEachChildTagged (ctx, "Column", [&table] (const juce::XmlElement& column)
                        {
                            // Columns come in document order. A negative Width becomes 0, and the
                            // ReadOnly read here belongs to the single column, apart from the
                            // table's own readOnly above.
                            table.addColumn (column.getStringAttribute ("Title"),
                                             juce::jmax (0, parseInteger (column.getStringAttribute ("Width"))),
                                             parseSwitch (column.getStringAttribute ("Sortable")),
                                             column.getStringAttribute ("ToolTip"),
                                             parseSwitch (column.getStringAttribute ("ReadOnly")));
                        });
                    } });
}

//==============================================================================
void registerSlideMenu (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "SlideMenu", true, false,
                    { { "Color", Form::colour, "" },
                      { "ItemHeight", Form::integer, "30" },
                      { "ItemSpacing", Form::integer, "0" },
                      { "AnimationTime", Form::integer, "250" },
                      { "UseBlur", Form::switchValue, "0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto& p = ctx.parameter;
                        // Three sizes meet in this builder: the constructor gets the page size,
                        // the component covers the whole UI, and the document's width and height
                        // go to setMenuSize.
                        auto owned = std::make_unique<VrnSlideMenu> (ctx.page.getWidth(), ctx.page.getHeight(), p.label,
                                                                     a.switchOn ("UseBlur"));
                        auto& menu = *owned;
                        // setBounds is left out because the bounds are set by hand below; this
                        // builder does not use the document's x and y.
                        ctx.addWidget (List::slideMenus, std::move (owned), {},
                                       PluginUIBuildContext::setName | PluginUIBuildContext::setTitle);

                        // The menu covers the whole UI, wherever the document places it.
                        menu.setBounds (0, 0, ctx.ui.getWidth(), ctx.ui.getHeight());

                        menu.setMenuColour (a.colour ("Color"));
                        menu.setItemHeight (a.integer ("ItemHeight"), a.integer ("ItemSpacing"));
                        menu.setAnimationTime (juce::jmax (0, a.integer ("AnimationTime")));
                        menu.setMenuSize (p.bounds.getWidth(), p.bounds.getHeight());

                        forEachChildTagged (ctx, "Item", [&menu] (const juce::XmlElement& item)
                        {
                            menu.addMenuItem (item.getStringAttribute ("Text"),
                                              parseInteger (item.getStringAttribute ("ID")),
                                              item.getStringAttribute ("Shortcut"));
                        });
                    } });
}
} // namespace

void registerChoiceTypes (PluginUIWidgetRegistry& registry)
{
    // Each call adds one type, and the functions are local to this source, so a new type has to be
    // added to this list.
    registerComboBox (registry);
    registerCustomComboBox (registry);
    registerRollerBox (registry);
    registerImgSlideSelector (registry);
    registerTableList (registry);
    registerSlideMenu (registry);
}
