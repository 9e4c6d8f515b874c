// Entry point of the desktop application: puts the layers together. The
// application object, the main window and the plug-in holder live in the
// shell; the processor makes its editors through the editor layer.
#include "editor/PluginEditor.h"
#include "shell/Vrn_StandaloneFilterApp.h"

namespace
{
class TovranaApplication : public VrnStandalone::StandaloneFilterApp
{
public:
    TovranaApplication() { PluginProjectAudioProcessorEditor::makeTheMainEditor(); }
};
} // namespace

START_JUCE_APPLICATION (TovranaApplication)
