#pragma once

// Shared fixture of the editor's tests: a processor in a fresh HOME with its
// main editor, built as in the standalone application (so the audio and
// MIDI settings page exists), and small helpers to reach into the editor.

#include "support/TestKit.h"
#include "ui/PluginUITestSupport.h"

#include "editor/AllPages.h"
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "ui/PluginUI.h"
#include "ui/PluginUIShell.h"
#include "widgets/MobileStyleTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
using uitest::click;
using uitest::mouseEventAt;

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

    /** The editor's text form: the last text entry put over the main UI. */
    MobileStyleTextEditor* textForm() const
    {
        const auto& children = ui().getChildren();
        for (int i = children.size(); --i >= 0;)
            if (auto* f = dynamic_cast<MobileStyleTextEditor*> (children[i]))
                return f;
        return nullptr;
    }

    /** Replaces the text form's text and confirms it, as the user does. */
    void typeIntoTextForm (const juce::String& text)
    {
        auto* f = textForm();
        ASSERT_NE (f, nullptr);
        f->getTextField().clear();
        f->getTextField().insertTextAtCaret (text);
        f->ConfirmChange();
    }

    std::unique_ptr<PluginProjectAudioProcessor> processor;
    std::unique_ptr<PluginProjectAudioProcessorEditor> editor;
};
} // namespace editortest
