/*
 * Registers one entry per widget word: the attributes the type declares, with their defaults, and
 * a builder without captures. Nothing is created at registration. A builder runs later with a
 * PluginUIBuildContext, reads its settings through ctx.attributes and passes the new component to
 * ctx.addWidget, which leaves it in one of the UI's lists and returns a reference for further
 * setup. Numbers from the document are clamped before they reach framework calls that need a
 * range. Keyboards share one state, ctx.ui.keyboardState, while the other types here keep their
 * state in their own component.
 */
#include "PluginUI.h"
#include "PluginUIResources.h"
#include "PluginUIWidgetTypes.h"
#include "widgets/MidiKeyboardWithOverlays.h"
#include "widgets/TextFieldWithLabel.h"
#include "widgets/VrnCustomGroupComponent.h"
#include "widgets/VrnCustomWebBrowser.h"
#include "widgets/VrnDropShadower.h"
#include "widgets/VrnHtmlTextEdit.h"
#include "widgets/WidgetResources.h"

// Widget types of the family "labels, text, views, keyboard and group frames":
// Label, TextField, TextEditor, HtmlView, CustomWebBrowser, Keyboard, Group.
// None of them reports a value except the clickable label (0.0 per click) and
// the keyboard (MIDI notes through the UI's onMidiMessage).

namespace
{
using Form = PluginUIValues::Form;
using List = PluginUIWidgetList;
using Steps = PluginUIBuildContext::SharedSteps;

/** A font of a document: the default font or the typeface of a font resource. */
juce::Font documentFont (const juce::String& fontFace, float height, int styleFlags)
{
    // Shared by the Label and TextEditor builders, so that one FontFace name is looked up the same
    // way in both.
    return WidgetResources::makeFont (PluginUIResources::findTypeface (fontFace), height, styleFlags);
}

//==============================================================================
void registerLabel (PluginUIWidgetRegistry& registry)
{
    // Mouse decides which class is built, and everything after that choice is common to both. The
    // ID has to be fixed before the label is added, because the fallback uses the number of labels
    // already in the list: with three present, an unnamed one becomes "_unnamed_label_3".
    registry.add ({ "Label", true, false,
                    { { "Color", Form::colour, "0xFFFFFFFF" },
                      { "BackgroundColor", Form::colour, "0x00000000" },
                      { "Style", Form::text, "" },
                      { "FontFace", Form::resourceFile, "" },
                      { "Justify", Form::text, "" },
                      { "Mouse", Form::switchValue, "0" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto& p = ctx.parameter;
                        const auto text = PluginUIValues::textContent (p.element);

                        // Caption labels live in the same list and count too.
                        const auto id = p.id.isNotEmpty()
                                            ? p.id
                                            : "_unnamed_label_" + juce::String (ctx.ui.getNumWidgets (List::labels));

                        // The branches create different classes, so a base pointer carries the
                        // result to the common styling. It does not own the label; the UI's list
                        // does.
                        juce::Label* label = nullptr;

                        if (a.switchOn ("Mouse"))
                        {
                            auto owned = std::make_unique<PluginUI::ClickableLabel> (id, text);
                            // Reports under the local id rather than the parameter's, so that a
                            // label without an ID of its own still reports a non-empty one. The
                            // reporter is captured by value and so remains usable after the build
                            // context is gone.
                            owned->onMouseUp = [report = ctx.valueReporter (id)] (const juce::MouseEvent&) { report (0.0); };
                            label = &ctx.addWidget (List::labels, std::move (owned), {}, Steps::setBounds);
                        }
                        else
                        {
                            auto owned = std::make_unique<juce::Label> (id, text);
                            // A plain label lets clicks fall through to whatever lies behind it;
                            // otherwise text placed over a control would block it.
                            owned->setInterceptsMouseClicks (false, false);
                            label = &ctx.addWidget (List::labels, std::move (owned), {}, Steps::setBounds);
                        }

                        // Adding a widget gives it the parameter's ID, which is empty for an
                        // unnamed label, so the final ID has to be set after that step.
                        label->setComponentID (id);

                        const auto style = a.text ("Style");
                        int flags = juce::Font::plain;
                        // Both words are searched for independently and in any letter case, so
                        // "BoldItalic" and "italic, bold" each set both flags.
                        if (style.containsIgnoreCase ("Bold"))
                            flags |= juce::Font::bold;
                        if (style.containsIgnoreCase ("Italic"))
                            flags |= juce::Font::italic;

                        // Leaves 4 pixels of the height free and takes three quarters of the rest,
                        // but at least 6. A label 24 high gives 20 and a font of 15; one 12 high
                        // gives 8, which is not above the limit, and a font of 6. The two cases
                        // meet at 8, so the size does not jump.
                        const auto h = (float) p.bounds.getHeight() - 4.0f;
                        label->setFont (documentFont (a.text ("FontFace"), h > 8.0f ? h * 0.75f : 6.0f, flags));

                        label->setColour (juce::Label::textColourId, a.colour ("Color"));
                        label->setColour (juce::Label::backgroundColourId, a.colour ("BackgroundColor"));

                        const auto justify = a.text ("Justify");
                        // "center" is tested first and wins if both words occur. Any other text
                        // leaves the framework's default, left-aligned and vertically centred.
                        if (justify.containsIgnoreCase ("center"))
                            label->setJustificationType (juce::Justification::centred);
                        else if (justify.containsIgnoreCase ("right"))
                            label->setJustificationType (juce::Justification::centredRight);
                    } });
}

void registerTextField (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "TextField", true, false,
                    { { "LabelWidth", Form::integer, "0" },
                      { "MaxLength", Form::integer, "0" },
                      { "InputRestriction", Form::text, "" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto& p = ctx.parameter;

                        // The total size goes into the constructor, which is why the bounds step
                        // is not requested below and only the position is set afterwards. A
                        // negative LabelWidth counts as 0.
                        auto owned = std::make_unique<TextFieldWithLabel> (p.id, p.label, juce::String(),
                                                                           juce::jmax (0, a.integer ("LabelWidth")),
                                                                           p.bounds.getWidth(), p.bounds.getHeight());
                        auto& editor = owned->getEditor();

                        PluginUIWidgetBinding binding;
                        // Holds a reference to the editor inside the field. Moving the unique_ptr
                        // into the UI's list does not move the field itself, so the reference
                        // stays good for as long as the field lives.
                        binding.getText = [&editor] { return editor.getText(); };

                        auto& field = ctx.addWidget (List::textFields, std::move (owned), std::move (binding),
                                                     Steps::setTitle);
                        field.setTopLeftPosition (p.bounds.getPosition());
                        // A length of 0 means no limit to the framework and an empty character
                        // list allows every character, so the two defaults together restrict
                        // nothing. Negative lengths are raised to 0.
                        editor.setInputRestrictions (juce::jmax (0, a.integer ("MaxLength")), a.text ("InputRestriction"));
                    } });
}

void registerTextEditor (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "TextEditor", true, false,
                    { { "Color", Form::colour, "0x00000000" },
                      { "TextColor", Form::colour, "" },
                      { "ReadOnly", Form::switchValue, "0" },
                      { "Multiline", Form::switchValue, "1" },
                      { "MaxLength", Form::integer, "0" },
                      { "InputRestriction", Form::text, "" },
                      { "FontFace", Form::resourceFile, "Verdana" },
                      { "FontSize", Form::number, "18" },
                      { "LabelPosition", Form::text, "Top" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto& p = ctx.parameter;
                        const auto readOnly = a.switchOn ("ReadOnly");
                        const auto multiLine = a.switchOn ("Multiline");

                        // Colours and font are set before the text further down, because
                        // juce::TextEditor applies both to text inserted afterwards and not to
                        // what it already holds. Keep that order when adding settings.
                        auto& editor = ctx.addWidget (List::textEditors, std::make_unique<juce::TextEditor> (p.id), {},
                                                      Steps::setTitle | Steps::setBounds);

                        // The second argument is word wrap, which is thus on exactly when the
                        // editor has several lines.
                        editor.setMultiLine (multiLine, multiLine);
                        editor.setInputRestrictions (juce::jmax (0, a.integer ("MaxLength")), a.text ("InputRestriction"));
                        // Return inserts a line break only where several lines can be edited; in a
                        // single-line or read-only editor it does not.
                        editor.setReturnKeyStartsNewLine (multiLine && ! readOnly);
                        editor.setReadOnly (readOnly);

                        if (! multiLine)
                            editor.setIndents (4, 2);

                        const auto background = a.colour ("Color");
                        editor.setColour (juce::TextEditor::backgroundColourId, background);
                        // Without a TextColor the text becomes black or white, whichever stands
                        // out from the background. Transparency plays no part in that choice: the
                        // default background 0x00000000 counts as black and gives white text.
                        editor.setColour (juce::TextEditor::textColourId,
                                          a.isEmpty ("TextColor") ? background.contrasting (1.0f) : a.colour ("TextColor"));

                        // FontSize applies to multi-line editors only. A single line follows the
                        // height of its box instead: 30 pixels give a font of 24, whatever
                        // FontSize says.
                        const auto height = multiLine ? (float) a.number ("FontSize")
                                                      : (float) p.bounds.getHeight() * 0.8f;
                        editor.setFont (documentFont (a.text ("FontFace"), height, juce::Font::plain));
                        // The false suppresses the change notification, so filling in the initial
                        // text does not look like an edit by the user.
                        editor.setText (PluginUIValues::textContent (p.element), false);

                        // The drop shadow, when the parameter has one, of the editor's rectangle.
                        if (const auto& shadow = p.shadow; shadow.present)
                            ctx.addShadow (std::make_unique<VrnDropShadower> (editor, shadow.colour, shadow.radius,
                                                                              shadow.offset, juce::Path()));

                        // The editor must already be on the page here, since the caption attaches
                        // itself to it and follows it.
                        if (p.label.isNotEmpty())
                            ctx.addCaptionLabel (editor, a.text ("LabelPosition"));
                    } });
}

//==============================================================================
void registerHtmlView (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "HtmlView", true, false,
                    { { "Color", Form::colour, "0xFF000000" },
                      { "Scroll", Form::switchValue, "1" },
                      { "MobileStyle", Form::switchValue, "0" },
                      { "src", Form::text, "" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        auto& view = ctx.addWidget (List::htmlViews, std::make_unique<VrnHtmlTextEdit>(), {},
                                                    Steps::setBounds);

                        // One switch with two effects: the mobile style also turns the link
                        // tooltips off.
                        const auto mobile = a.switchOn ("MobileStyle");
                        view.textEditor->setColour (juce::TextEditor::backgroundColourId, a.colour ("Color"));
                        view.showLinkTooltip = ! mobile;
                        view.setMobileStyle (mobile);
                        view.setVerticalScrollBar (a.switchOn ("Scroll"));

                        // "Manual/help.htm" names the resource "help_htm" (any letter case).
                        const auto src = a.text ("src");
                        // Only the part after the last slash counts. A src without a slash is used
                        // whole, so "help.htm" and "Manual/help.htm" lead to the same resource.
                        const auto name = PluginUIResources::resourceNameForFile (src.fromLastOccurrenceOf ("/", false, false));
                        const auto bytes = WidgetResources::findResourceIgnoringCase (name);

                        const auto* data = static_cast<const char*> (bytes.getData());
                        size_t length = 0;
                        // Stops at the first zero byte or at the end of the data, whichever comes
                        // first, because resource data need not be zero-terminated. With a size of
                        // 0 the data pointer is never read.
                        while (length < bytes.getSize() && data[length] != 0)
                            ++length;

                        const auto page = juce::String::fromUTF8 (data, (int) length);

                        // An empty page skips the reset as well, leaving the view as it was
                        // constructed.
                        if (page.isNotEmpty())
                        {
                            view.Reset (false);
                            view.appendHtml (page);
                            // Puts the caret at the start, so that the page opens at its top and
                            // not at the end of the appended text.
                            view.textEditor->setCaretPosition (0);
                        }
                    } });
}

void registerWebBrowser (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "CustomWebBrowser", true, false, { { "src", Form::text, "" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        // A white WebView2 back end where there is one (Windows); the
                        // options change nothing elsewhere.
                        const auto options = juce::WebBrowserComponent::Options {}
                                                 .withBackend (juce::WebBrowserComponent::Options::Backend::webview2)
                                                 .withWinWebView2Options (
                                                     juce::WebBrowserComponent::Options::WinWebView2 {}
                                                         .withBackgroundColour (juce::Colour (0xFFFFFFFF)));

                        auto& browser = ctx.addWidget (List::webBrowsers, std::make_unique<VrnCustomWebBrowser> (options),
                                                       {}, Steps::setBounds);

                        // Without a src the browser is still created and placed, but nothing is
                        // loaded into it.
                        if (const auto src = ctx.attributes.text ("src"); src.isNotEmpty())
                            browser.loadFromResources (src);
                    } });
}

void registerKeyboard (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "Keyboard", true, false,
                    { { "StartNote", Form::integer, "60" },
                      { "EndNote", Form::integer, "84" },
                      { "Channel", Form::integer, "1" },
                      { "Scroll", Form::switchValue, "1" },
                      { "WhiteColor", Form::colour, "0xFFD0D0D0" },
                      { "VisibleNotes", Form::integer, "15" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        // Every keyboard is built on the UI's single state, so a note held on one
                        // also shows on any other that displays the same channel.
                        auto& keys = ctx.addWidget (List::keyboards,
                                                    std::make_unique<MidiKeyboardWithOverlays> (
                                                        ctx.ui.keyboardState, juce::KeyboardComponentBase::horizontalKeyboard),
                                                    {}, Steps::setBounds);
                        ctx.ui.listenToKeyboardState();

                        // Notes outside MIDI's range, or a range given backwards, would
                        // trip the framework keyboard.
                        auto start = juce::jlimit (0, 127, a.integer ("StartNote"));
                        auto end = juce::jlimit (0, 127, a.integer ("EndNote"));
                        if (start > end)
                            std::swap (start, end);

                        // The limits are now in order and within 0 to 127: StartNote 84 with
                        // EndNote 60 gives 60 to 84. The start position at the end of this builder
                        // relies on that order too.
                        keys.setAvailableRange (start, end);
                        keys.setScrollButtonsVisible (a.switchOn ("Scroll"));

                        const auto white = a.colour ("WhiteColor");
                        const auto down = white.darker (0.4f);
                        keys.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, white);
                        // An alpha of 0 makes the hover overlay invisible, so a key changes its
                        // look only when it is pressed.
                        keys.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colour (0x00FFFFFF));
                        keys.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, down);
                        keys.setColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId,
                                        down.withAlpha ((juce::uint8) 0xBF));

                        // Channels count from 1 but the display mask from bit 0: channel 10 gives
                        // 1 << 9, or 512. Clamping to 1 to 16 also keeps the shift from going
                        // negative.
                        const auto channel = juce::jlimit (1, 16, a.integer ("Channel"));
                        keys.setMidiChannel (channel);
                        keys.setMidiChannelsToDisplay (1 << (channel - 1));

                        // The width of one white key when VisibleNotes of them fill the bounds:
                        // 600 pixels with 15 notes give 40. A count of 0 or less is taken as 1,
                        // which avoids a division by zero.
                        const auto keyWidth = (float) ctx.parameter.bounds.getWidth()
                                            / (float) juce::jmax (1, a.integer ("VisibleNotes"));
                        keys.setKeyWidth (juce::jmax (1.0f, keyWidth));
                        // Half a key, so 20 pixels for a key of 40. The floor of 1 keeps the
                        // button from vanishing when the keys get very narrow.
                        keys.setScrollButtonWidth (juce::jmax (1, (int) (keyWidth / 2.0f)));
                        keys.setBlackNoteLengthProportion (0.61f);
                        // Starts the view at note 60, or at the nearest note in range: 72 to 96
                        // starts at 72, and 24 to 48 at 48.
                        keys.setLowestVisibleKey (juce::jlimit (start, end, 60));
                    } });
}
void registerGroup (PluginUIWidgetRegistry& registry)
{
    registry.add ({ "Group", false, true,
                    { { "Style", Form::text, "Classic" },
                      { "LabelPosition", Form::text, "" } },
                    [] (PluginUIBuildContext& ctx)
                    {
                        const auto& a = ctx.attributes;
                        const auto& p = ctx.parameter;

                        // Needs no reference back from addWidget, as the frame is finished
                        // completely before its ownership is handed over.
                        auto frame = std::make_unique<VrnCustomGroupComponent> (p.id, p.label, a.text ("Style"));

                        // The outline is the label colour at 5/9 of its brightness.
                        const auto text = p.labelColour;
                        // The cast drops the fraction, so a full channel of 255 becomes 141. Only
                        // red, green and blue are scaled; alpha is passed on unchanged, so a
                        // translucent label colour gives an equally translucent outline.
                        const auto scaled = [] (juce::uint8 c) { return (juce::uint8) ((float) c * 0.5555556f); };
                        frame->setColour (juce::GroupComponent::textColourId, text);
                        frame->setColour (juce::GroupComponent::outlineColourId,
                                          juce::Colour (scaled (text.getRed()), scaled (text.getGreen()),
                                                        scaled (text.getBlue()), text.getAlpha()));

                        // Any other value, the empty default included, leaves the label position
                        // the frame already has.
                        if (a.text ("LabelPosition").containsIgnoreCase ("center"))
                            frame->setTextLabelPosition (juce::Justification::centred);

                        ctx.addWidget (List::groups, std::move (frame), {}, Steps::setBounds);
                    } });
}
} // namespace

// The order of these calls is the order in which getTypeWords lists the words. Calling this twice
// on one registry adds nothing, because add refuses a word it already knows.
void registerViewTypes (PluginUIWidgetRegistry& registry)
{
    registerLabel (registry);
    registerTextField (registry);
    registerTextEditor (registry);
    registerHtmlView (registry);
    registerWebBrowser (registry);
    registerKeyboard (registry);
    registerGroup (registry);
}
