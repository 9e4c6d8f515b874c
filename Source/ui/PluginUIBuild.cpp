#include "PluginUI.h"

#include "PluginUIResources.h"
#include "PluginUIShell.h"
#include "PluginUIWidgetTypes.h"
#include "library/SafeFiles.h"

// The build: a UI-definition document becomes pages, widgets, caption labels,
// nested UIs and the audio/MIDI settings page. Tags are compared with the
// program's own tests: Product, MainWindow, Restriction and the type elements
// ignoring case, Panel and Parameter exactly.

namespace
{
using PluginUIValues::parseColour;
using PluginUIValues::parseInteger;
using PluginUIValues::parseNumber;
using PluginUIValues::parseSwitch;

juce::String attributeOr (const juce::XmlElement& e, const char* name, const char* defaultText)
{
    return e.hasAttribute (name) ? e.getStringAttribute (name) : juce::String (defaultText);
}

/** Words of a ShowIf / HideIf text: separated by blanks, tabs and line
    breaks; a double quote starts and ends a word that may hold blanks (the
    quotes stay part of it). */
juce::StringArray restrictionWords (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " \t\r\n", "\"");

    juce::StringArray words;
    for (auto& t : tokens)
        if (auto w = t.trim(); w.isNotEmpty())
            words.add (w);

    return words;
}

bool anyWordOccurs (const juce::StringArray& words, const juce::String& environment)
{
    for (auto& w : words)
        if (environment.contains (w))
            return true;

    return false;
}

/** Whether a Restriction hides its parameter in this environment. */
bool isHiddenByRestriction (const juce::XmlElement& parameter)
{
    const auto* restriction = SafeFiles::firstChildTagged (parameter, "Restriction");
    if (restriction == nullptr)
        return false;

    const auto environment = PluginUIShell::environment();
    const auto showIf = restrictionWords (restriction->getStringAttribute ("ShowIf"));
    const auto hideIf = restrictionWords (restriction->getStringAttribute ("HideIf"));

    if (! showIf.isEmpty() && ! anyWordOccurs (showIf, environment))
        return true;

    return anyWordOccurs (hideIf, environment);
}

PluginUIParameter::Shadow parseShadow (const juce::String& text)
{
    PluginUIParameter::Shadow shadow;

    if (text.isEmpty())
        return shadow;

    juce::StringArray parts;
    parts.addTokens (text, ",", "");

    shadow.present = true;
    shadow.colour = parseColour (parts[0]);
    using Shadow = PluginUIParameter::Shadow;
    const auto offset = [] (const juce::String& t) { return juce::jlimit (-Shadow::maxOffset, Shadow::maxOffset, parseInteger (t)); };
    shadow.radius = juce::jlimit (0, Shadow::maxRadius, parseInteger (parts[1]));
    shadow.offset = { offset (parts[2]), offset (parts[3]) };
    return shadow;
}
} // namespace

//==============================================================================
void PluginUI::ParseXmlUI (const juce::String& documentText, int, int)
{
    const auto xml = SafeFiles::parseXmlText (documentText);

    if (xml == nullptr || ! SafeFiles::tagIs (*xml, "Product"))
        return;

    uiCode = xml->getStringAttribute ("Code");
    uiName = xml->getStringAttribute ("Name");

    // A negative design size makes no sense as geometry: it counts as 0.
    designWidth = juce::jmax (0, parseInteger (attributeOr (*xml, "Width", "640")));
    designHeight = juce::jmax (0, parseInteger (attributeOr (*xml, "Height", "480")));

    if (xml->hasAttribute ("TabHeight"))
        if (const auto depth = parseInteger (xml->getStringAttribute ("TabHeight")); depth >= 0)
            tabs->setTabBarDepth (depth);

    tabs->setIndent (parseInteger (attributeOr (*xml, "Indent", "0")));

    setSize (designWidth, designHeight);

    const auto* mainWindow = SafeFiles::firstChildTagged (*xml, "MainWindow");
    if (mainWindow == nullptr)
        return;

    for (auto* panel : mainWindow->getChildIterator())
        if (panel->getTagName() == "Panel")
            buildPanel (*panel);

    if (list (WidgetList::panels).size() == 1)
        tabs->setTabBarDepth (0);
}

void PluginUI::visibilityChanged()
{
    // A UI built while hidden has its tabs laid out once it is shown, even
    // when its bounds do not change any more.
    if (isVisible())
        tabs->setBounds (getLocalBounds());
}

void PluginUI::buildPanel (const juce::XmlElement& panel)
{
    const auto isSettingsPage = panel.getStringAttribute ("SpecialFunction") == "AudioMidiSettings";

    if (isSettingsPage && ! PluginUIShell::runsStandalone())
        return;

    const auto id = panel.getStringAttribute ("ID");
    const auto name = panel.getStringAttribute ("Name");
    const auto colour = parseColour (attributeOr (panel, "Color", "0xFF202020"));

    auto pageOwner = std::make_unique<juce::Component> (id);
    auto& page = *pageOwner;
    page.setDescription ("Panel: " + name);
    list (WidgetList::panels).push_back ({ std::move (pageOwner), {} });

    // The framework's tab bar drops a tab without a name while keeping its
    // page, which would leave the page unreachable and shift every later tab
    // index: an unnamed panel gets a blank tab text. Tab names reported and
    // searched are the panels' own Names.
    tabNames.add (name);
    tabs->addTab (name.isNotEmpty() ? name : juce::String (" "), colour, &page, false);

    if (const auto background = attributeOr (panel, "Background", "0xFF000000"); background.isNotEmpty())
    {
        if (const auto image = PluginUIResources::findImage (background); image.isValid())
        {
            auto imageComponent = std::make_unique<juce::ImageComponent>();
            imageComponent->setImage (image, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop
                                                 | juce::RectanglePlacement::doNotResize);
            imageComponent->setBounds (0, 0, image.getWidth(), image.getHeight());
            page.addAndMakeVisible (*imageComponent, 0);
            list (WidgetList::backgroundImages).push_back ({ std::move (imageComponent), {} });
        }
    }

    if (isSettingsPage)
    {
        if (settingsComponent != nullptr)
            return;

        buildSettingsPage (page, panel);
    }

    for (auto* parameter : panel.getChildIterator())
        if (parameter->getTagName() == "Parameter")
            buildParameter (page, *parameter);
}

void PluginUI::buildSettingsPage (juce::Component& page, const juce::XmlElement& panel)
{
    settingsComponent = PluginUIShell::createAudioMidiSettingsComponent();
    settingsComponent->setBounds (0, 0, designWidth, 690);

    auto& settingsLook = settingsComponent->getLookAndFeel();
    settingsLook.setColour (juce::ResizableWindow::backgroundColourId,
                            parseColour (attributeOr (panel, "Color", "0xFF202020")));

    settingsViewport.setBounds (10, 10, designWidth - 20, designHeight - 20);
    settingsViewport.setViewedComponent (settingsComponent.get(), false);
    settingsViewport.setScrollBarsShown (false, false, true, false);
    settingsViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    page.addAndMakeVisible (settingsViewport);

    if (const auto content = panel.getStringAttribute ("ContentColor"); content.isNotEmpty())
    {
        const auto c = parseColour (content);
        settingsLook.setColour (juce::ComboBox::backgroundColourId, c);
        settingsLook.setColour (juce::ListBox::backgroundColourId, c);
        settingsLook.setColour (juce::PopupMenu::backgroundColourId, c);
        settingsLook.setColour (juce::TextButton::buttonColourId, c);
    }

    if (parseSwitch (panel.getStringAttribute ("WithCloseButton")))
    {
        auto close = std::make_unique<juce::TextButton> ("CLOSE");
        auto& button = *close;
        list (WidgetList::textButtons).push_back ({ std::move (close), PluginUIWidgetBinding::forButton (button) });
        page.addAndMakeVisible (button);
        button.setComponentID ("btn_CloseAudioMidiSettingsPanel");
        button.setBounds (10, 10, 80, 30);
        button.addListener (this);
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    }
}

void PluginUI::buildParameter (juce::Component& page, const juce::XmlElement& element)
{
    // A hidden parameter leaves no trace, not even in the layout values.
    if (isHiddenByRestriction (element))
        return;

    PluginUIParameter p (element);
    p.id = element.getStringAttribute ("ID");
    p.label = element.getStringAttribute ("Label");
    p.labelColour = parseColour (attributeOr (element, "LabelColor", "0xFFFFFFFF"));
    p.labelSize = (float) parseNumber (attributeOr (element, "LabelSize", "15"));
    p.type = element.getStringAttribute ("Type");
    p.title = element.getStringAttribute ("Title");
    p.helpText = element.getStringAttribute ("HelpText");

    // Each result is stored at once, so "last" in PosY is still the previous
    // parameter's y, and so on.
    lastX = evalPosition (0, attributeOr (element, "PosX", "5"));
    lastY = evalPosition (1, attributeOr (element, "PosY", "5"));
    lastWidth = evalSize (0, attributeOr (element, "Width", "64"));
    lastHeight = evalSize (1, attributeOr (element, "Height", "32"));
    p.bounds = { lastX, lastY, lastWidth, lastHeight };

    const auto* type = PluginUIWidgetRegistry::getInstance().find (p.type);
    if (type == nullptr)
        return;

    p.typeElement = p.type.isEmpty() ? nullptr : SafeFiles::firstChildTagged (element, p.type);

    if (type->needsTypeElement && p.typeElement == nullptr)
        return;

    p.minimum = parseNumber (attributeOr (element, "Min", "0"));
    p.maximum = parseNumber (attributeOr (element, "Max", "1"));
    p.step = parseNumber (attributeOr (element, "Step", "0"));
    p.defaultValue = parseNumber (attributeOr (element, "Default", "0"));
    p.shadow = parseShadow (element.getStringAttribute ("Shadow"));

    PluginUIBuildContext context (*this, page, p, *type);
    type->build (context);
}

void PluginUI::addInclude (std::unique_ptr<PluginUI> nested, juce::Rectangle<int> bounds, juce::Component& page)
{
    auto& ui = *nested;
    includes.push_back (std::move (nested));
    ui.setVisible (true);
    page.addAndMakeVisible (ui);
    ui.setComponentID (ui.uiName);
    ui.setBounds (bounds);

    // The owner's callbacks are looked up when a report arrives, so callbacks
    // assigned after the build reach nested UIs too.
    ui.onValueChanged = [this] (const juce::String& code, const juce::String& id, double value)
    {
        if (onValueChanged)
            onValueChanged (code, id, value);
    };
    ui.onTabChanged = [this] (int index, const juce::String& name)
    {
        if (onTabChanged)
            onTabChanged (index, name);
    };
    ui.onMidiMessage = [this] (const juce::MidiMessage& message)
    {
        if (onMidiMessage)
            onMidiMessage (message);
    };
}

//==============================================================================
void registerIncludeType (PluginUIWidgetRegistry& registry)
{
    PluginUIWidgetType include;
    include.word = "Include";
    include.attributes = { { "File", PluginUIValues::Form::resourceFile, "" } };
    include.build = [] (PluginUIBuildContext& ctx)
    {
        // A nested document is named by its file name with "." -> "_" only.
        const auto file = ctx.attributes.text ("File");
        const auto text = PluginUIResources::findDocumentText (file);
        if (text.isEmpty())
            return;

        // A document that includes itself, directly or through others, would
        // nest without end: such an Include builds nothing.
        static juce::StringArray documentsBeingBuilt;
        const auto resourceName = PluginUIResources::resourceNameForDocument (file);
        if (documentsBeingBuilt.contains (resourceName))
            return;

        auto nested = std::make_unique<PluginUI> (false);
        documentsBeingBuilt.add (resourceName);
        nested->ParseXmlUI (text);
        documentsBeingBuilt.removeString (resourceName);
        ctx.ui.addInclude (std::move (nested), ctx.parameter.bounds, ctx.page);
    };

    registry.add (std::move (include));
}
