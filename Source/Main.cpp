// Entry point of the desktop application: puts the layers together. The
// application object, the main window and the plug-in holder live in the
// shell; the processor makes its editors through the editor layer.
#include "editor/PluginEditor.h"
#include "shell/Vrn_StandaloneFilterApp.h"
#include "widgets/VrnCustomWebBrowser.h"

namespace
{
class TovranaApplication : public VrnStandalone::StandaloneFilterApp
{
public:
    TovranaApplication() { PluginProjectAudioProcessorEditor::makeTheMainEditor(); }
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (TovranaApplication)

int main (int argc, char* argv[])
{
    // The web view's engine process starts as this program too.
    if (VrnCustomWebBrowser::isEngineProcessCommandLine (argc, argv))
        VrnCustomWebBrowser::letTerminateEndTheEngineProcessNormally();

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
