#include "editor/MediaImport.h"

#include "editor/AllPages.h"
#include "editor/PluginEditor.h"
#include "engine/TV2EngineControl.h"
#include "widgets/VrnDialogWindow.h"

MediaImport::~MediaImport() = default;

void MediaImport::registerRoutes (UiEventRoutes&, EditorMessageRoutes& messages)
{
    messages.add (EditorMessage::ConversionDone,
                  [this] (const juce::String& argument) { conversionDone (argument.getIntValue()); });

    messages.add (EditorMessage::FinishedCreatingSongsFromFiles, [this] (const juce::String&)
    {
        editor.closeWaitDialog();
        pages().setList->CreateSetListPage();
        if (auto* setList = engine().getCurrentSetList(); setList != nullptr && ! setList->songs.isEmpty())
            pages().song->doSongAction (setList->songs[0].ID, "SELECT");
    });
}

void MediaImport::AddFilesToSongWithRequests (const juce::Array<juce::URL>&) {}

void MediaImport::CreateMultipleSongsFromFileSelector (const juce::Array<juce::URL>&) {}

/*  The overlay goes and the loading flag is cleared whatever the outcome. */
void MediaImport::conversionDone (int numFiles)
{
    loaderOverlay.reset();
    engine().endLoading();

    if (numFiles <= 0)
    {
        dialog().Open (VrnDialogWindow::warning, "INVALID FILES!",
                       "Apparently one or more files you've selected are not valid.", nullptr, true);
        return;
    }

    if (auto* song = engine().getCurrentSong())
        song->modified = true;

    pages().mixer->CreateMixer();

    if (engine().GetGlobalOption ("AutoSaveOnExit", {}) == "1")
        editor.sendActionMessage ("SaveMixer");
}
