#pragma once

// Shared fixture of the UI engine's tests: the stand-in widget types, the
// example documents of tests/ui/fixtures as resources, a host that runs as
// the standalone application unless a test says otherwise, and a HOME of the
// test's own (a web view's engine keeps its cache and data there).

#include "support/TestKit.h"

#include "ui/PluginUI.h"
#include "ui/PluginUIResources.h"
#include "ui/PluginUIShell.h"
#include "PluginUITestTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace uitest
{
/** One report of onValueChanged. */
struct Report
{
    juce::String code, id;
    double value;

    bool operator== (const Report& o) const { return code == o.code && id == o.id && value == o.value; }
};

inline std::ostream& operator<< (std::ostream& os, const Report& r)
{
    return os << "(" << r.code << ", " << r.id << ", " << r.value << ")";
}

/** A mouse event at a point of a component (the main mouse source). */
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, position, now, 1, false);
}

/** A press and release in the middle of a component, as a user's click. */
inline void click (juce::Component& c)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseEventAt (c, centre));
    c.mouseUp (mouseEventAt (c, centre));
}

class PluginUITest : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        registerTestWidgetTypes();
        PluginUIShell::overrideStandaloneForTesting (true);

        for (auto name : { "ExampleUI.xml", "ExampleMenu.xml", "ExampleInner.xml" })
            addDocument (name, fixtureText (name));

        // The background named "example-background.png": 50 x 40 pixels.
        juce::Image background (juce::Image::ARGB, 50, 40, true);
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (background, png);
        addResource ("examplebackground_png", png.getMemoryBlock());
    }

    void TearDown() override
    {
        for (auto& name : added)
            PluginUIResources::removeResource (name);

        PluginUIShell::overrideStandaloneForTesting (std::nullopt);
        TempHomeTest::TearDown();
    }

    static juce::String fixtureText (const juce::String& fileName)
    {
        const auto file = juce::File (TOVRANA_TEST_FIXTURES).getChildFile (fileName);
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        return file.loadFileAsString();
    }

    void addResource (const juce::String& resourceName, const juce::MemoryBlock& bytes)
    {
        PluginUIResources::addResource (resourceName, bytes);
        added.add (resourceName);
    }

    /** Makes a document text available under its file name ("A.xml" -> "A_xml"). */
    void addDocument (const juce::String& fileName, const juce::String& text)
    {
        const auto utf8 = text.toUTF8();
        addResource (PluginUIResources::resourceNameForDocument (fileName),
                     juce::MemoryBlock (utf8.getAddress(), utf8.sizeInBytes() - 1));
    }

    /** A visible UI built from the text. */
    static std::unique_ptr<PluginUI> build (const juce::String& text)
    {
        auto ui = std::make_unique<PluginUI>();
        ui->setVisible (true);
        ui->ParseXmlUI (text);
        return ui;
    }

    static std::unique_ptr<PluginUI> buildExample() { return build (fixtureText ("ExampleUI.xml")); }

    /** Collects every value report of a UI. */
    static void collectReports (PluginUI& ui, std::vector<Report>& reports)
    {
        ui.onValueChanged = [&reports] (const juce::String& code, const juce::String& id, double value)
        { reports.push_back ({ code, id, value }); };
    }

    juce::StringArray added;
};
} // namespace uitest
