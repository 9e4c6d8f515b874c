#include "editor/MidiFilePage.h"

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

void MidiFilePage::refreshFrame (double) {}
