#include "editor/MidiFilePage.h"

#include "engine/TV2EngineControl.h"
#include "editor/AllPages.h"
#include "editor/EditorPages.h"
#include "widgets/VrnCustomComboBox.h"

MidiFilePage::~MidiFilePage() = default;

void MidiFilePage::attach (EditorWidgets& widgets)
{
    songList = widgets.find<VrnCustomComboBox> ("cmb_MidifileEdit_SongName");
    mutedChannels = widgets.find<VrnCustomComboBox> ("cmb_MidifileEdit_MuteChannel");
}

void MidiFilePage::createViewer (EditorWidgets& widgets)
{
    widgets.findPage ("panel_midifile");
}

/*  The MIDI-file and karaoke pages' rows of the widget-event chain (rows
    that need a song stop without one); their commands come with the MIDI-file
    page. */
void MidiFilePage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes&)
{
    const auto needingSong = [this] (SuffixBranch branch) -> UiBranch
    {
        return [this, branch] (const UiEvent& e)
        { return engine().getCurrentSong() == nullptr ? Chain::stop : branch (e); };
    };

    routes.addPrefix (UiRow::midiFileButtons, "btn_MidifileEdit",
                      needingSong (SuffixBranch (Chain::next)
                                       .onEach ({ "close", "Add", "Remove", "TempoFromFile", "OpenKaraoke", "ExtScreen",
                                                  "DisplaySelect" })));
    routes.addPrefix (UiRow::midiFileSliders, "sld_MidifileEdit", SuffixBranch (Chain::stop).onEach ({ "OffsetX", "ZoomX" }));
    routes.addPrefix (UiRow::midiFileLists, "cmb_MidifileEdit",
                      needingSong (SuffixBranch (Chain::next).onEach ({ "Transpose", "MuteChannel", "SongName" })));
    routes.addIds (UiRow::karaokeAndMidiFileInfo, { "btn_KaraokeViewer_close" }, [] (const UiEvent&) { return Chain::stop; });
    routes.addIds (UiRow::karaokeAndMidiFileInfo, { "lbl_MidifileEdit_Info" }, [] (const UiEvent&) { return Chain::stop; });
}

void MidiFilePage::refreshFrame (double) {}

int MidiFilePage::getNumberOfDisplays()
{
    displayCount = pages().video->getNumberOfDisplays();
    return displayCount;
}
