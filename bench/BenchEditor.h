#pragma once

// The editor benchmarks' set-up: a scratch HOME, a processor with a set list
// "Bench" for the benchmark to fill, and the main editor made over it as the
// application makes it.

#include "ScratchHome.h"

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <memory>

namespace bench
{
struct EditorBench
{
    explicit EditorBench (const char* homeName) : home (homeName)
    {
        PluginProjectAudioProcessorEditor::makeTheMainEditor();
        processor = std::make_unique<PluginProjectAudioProcessor>();
        processor->addNewSetList ("Bench");
    }

    TV2DataSets::SetListStructure& setList() const { return processor->setLists.getLast(); }

    /** Makes the editor over the library as it stands. */
    PluginProjectAudioProcessorEditor& openEditor()
    {
        editor.reset (dynamic_cast<PluginProjectAudioProcessorEditor*> (processor->createEditor()));
        return *editor;
    }

    const ScratchHome home;
    std::unique_ptr<PluginProjectAudioProcessor> processor;
    std::unique_ptr<PluginProjectAudioProcessorEditor> editor;
};
} // namespace bench
