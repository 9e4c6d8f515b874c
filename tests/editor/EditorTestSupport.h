#pragma once

// Shared fixture of the editor's tests: a processor in a fresh HOME with its
// main editor, built as in the standalone application (so the audio and
// MIDI settings page exists), and small helpers to reach into the editor.

#include "support/TestKit.h"

#include "editor/AllPages.h"
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "ui/PluginUI.h"
#include "ui/PluginUIShell.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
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

class EditorTest : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        testkit::TempHomeTest::SetUp();
        PluginUIShell::overrideStandaloneForTesting (true);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        PluginUIShell::overrideStandaloneForTesting (std::nullopt);
        testkit::TempHomeTest::TearDown();
    }

    /** The data folder of the test's HOME. */
    juce::File dataFolder() const { return home.getChildFile (".config/Varnook Sonics/Tovrana2"); }

    /** Starts the processor and makes its editor. */
    void open()
    {
        processor = std::make_unique<PluginProjectAudioProcessor>();
        editor.reset (dynamic_cast<PluginProjectAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    PluginUI& ui() const { return editor->getMainUI(); }
    EditorPages& pages() const { return editor->pages(); }

    /** The page component of a Panel ID. */
    juce::Component* page (const juce::String& panelID) const { return ui().getTabContentComponentByTabID (panelID); }

    /** The Panel ID of the page shown. */
    juce::String shownPage() const { return editor->getNavigation().getCurrentPageID(); }

    std::unique_ptr<PluginProjectAudioProcessor> processor;
    std::unique_ptr<PluginProjectAudioProcessorEditor> editor;
};
} // namespace editortest
