/*
 * Edits one marker of the current song, shows marker texts on request of the engine and makes
 * markers from subtitle files. StartEditMarker puts the marker's index in markerEditIndex and
 * fills the widgets; from then on the handlers look the marker up through editedMarker rather than
 * keep a pointer, because the song and its marker list can change between events. Field edits
 * write straight into the song's marker and end in markersChanged, which informs the engine and
 * marks the song modified. Dialogs and text forms answer later, so they carry the song's UUID and
 * the index and drop the answer if another marker is being edited by then. The timeline holds its
 * own marker list with times and colours, which has to be changed along with the song's.
 */
#include "editor/MarkerEditorPage.h"

#include "editor/AllPages.h"
#include "editor/PageNavigation.h"
#include "editor/PluginEditor.h"
#include "engine/TV2EngineControl.h"
#include "library/RecordLimits.h"
#include "ui/PluginUI.h"
#include "widgets/TimeLineX2.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnCustomSlider.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnHtmlTextEdit.h"
#include "widgets/VrnRollerBox.h"
#include "widgets/VrnTableList.h"

#include <algorithm>
#include <cmath>

MarkerEditorPage::~MarkerEditorPage() = default;

namespace
{
/** Two marker times count as the same within a millisecond. */
constexpr double sameTime = 0.001;

const auto noColour = juce::Colours::transparentBlack;

/** The song's length: its MIDI file or its longest track, whichever is longer. */
double songLength (const TV2DataSets::SongStructure& song)
{
    return juce::jmax (song.maxLength, song.midifileLengthSeconds);
}

// IDs of the MIDI table's columns, counted from 1. The table passes them back to the cell
// callbacks below, so they must agree with the IDs its columns were set up with.
enum MidiColumn { numberColumn = 1, typeColumn, channelColumn, data1Column, data2Column, portColumn };
} // namespace

/*  The marker pages' rows of the widget-event chain: the marker buttons, the
    jump list, the sliders and the two labels. Without a marker being edited
    only the close buttons act. */
void MarkerEditorPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes& messages)
{
    // markerCommand decides itself whether the chain ends, so a button it doesn't know goes on to
    // later entries.
    routes.addPrefix (UiRow::markerButtons, "btn_MarkerEvent", [this] (const UiEvent& e) { return markerCommand (e); });

    routes.addIds (UiRow::markerJumpSelection, { "cmb_MarkerEvent_JumpSelection" }, [this] (const UiEvent& e)
    {
        if (editedMarker() != nullptr)
            jumpSelected ((int) e.value);
        return Chain::stop;
    });

    routes.addPrefix (UiRow::markerSliders, "sld_MarkerEvent",
                      SuffixBranch (Chain::stop).onEach ({ "Text_FontSize", "Text_FontColor", "TextDuration", "MarkerColor" },
                                                         [this] (const UiEvent& e) { sliderMoved (e); }));

    // Both label entries return next, so a click is also seen by whatever follows in the chain,
    // whether or not a form was opened.
    routes.addIds (UiRow::markerLabels, { "lbl_EditMarker_Name" }, [this] (const UiEvent&)
    {
        if (editedMarker() != nullptr)
            editName();
        return Chain::next;
    });
    routes.addIds (UiRow::markerLabels, { "lbl_EditMarker_Pos" }, [this] (const UiEvent&)
    {
        if (editedMarker() != nullptr)
            editPosition();
        return Chain::next;
    });

    messages.add (EditorMessage::markerShowTextForIndex,
                  [this] (const juce::String& argument) { showMarkerText (argument.getIntValue()); });
    // The engine also sends it at the end of a text shown for a while, or of
    // an empty one: only the text page steps back, never the page shown instead.
    messages.add (EditorMessage::markerHideText, [this] (const juce::String&)
    {
        if (navigation().getCurrentPageID() == "panel_marker_text")
            navigation().tabBack();
    });
}

Chain MarkerEditorPage::markerCommand (const UiEvent& e)
{
    const auto& id = e.componentID;
    // The two close buttons come before the marker lookup because the text viewer can be open
    // during play with no marker being edited.
    if (id.endsWith ("TextViewer_close"))
    {
        // If the remembered page is the text page itself, stepping back has no useful target and
        // the main page is opened instead.
        if (panelBeforeMarkerText != "panel_marker_text")
            navigation().tabBack();
        else
            navigation().showPage ("panel_main");
        return Chain::stop;
    }

    if (id.endsWith ("MarkerEventEdit_close"))
    {
        navigation().tabBack();
        return Chain::stop;
    }

    auto* marker = editedMarker();
    if (marker == nullptr)
    {
        // The marker went while its text was open: the page still closes.
        if (id.endsWith ("_TextEdit_close"))
            navigation().tabBack();
        return Chain::stop;
    }

    const bool on = e.value > 0.0;
    // Takes the field by reference into the song's marker, which is valid here because the marker
    // was looked up within this same call.
    const auto set = [this] (bool& field, bool value)
    {
        field = value;
        markersChanged();
    };

    // None of the suffixes tested in this chain is the ending of another, so the order of the
    // tests doesn't matter. A new button must keep it that way or be placed with care.
    if (id.endsWith ("_JumpEvent"))
        set (marker->jumpEvent, on);
    else if (id.endsWith ("_JumpToWhat"))
    {
        // 0 jumps to a time in this song, 1 to another song; for 2 the list offers no targets. The
        // list is refilled because its item IDs mean something else for each kind.
        marker->jumpToWhat = juce::jlimit (0, 2, (int) e.value);
        FillMarkerJumpComboBox (*marker);
        markersChanged();
    }
    else if (id.endsWith ("_TextEvent"))
        set (marker->textEvent, on);
    else if (id.endsWith ("_TextShowHide"))
        set (marker->textShow, on);
    else if (id.endsWith ("_SendMidiEvent"))
        set (marker->midiEvent, on);
    else if (id.endsWith ("_EditText"))
        navigation().showPage (textPageID);
    else if (id.endsWith ("_TextEdit_close"))
    {
        // The text reaches the marker only when its page is closed, and only if it differs, so
        // looking at a text without changing it doesn't mark the song modified.
        if (textEditor != nullptr && textEditor->getText() != marker->text)
        {
            marker->text = textEditor->getText();
            markersChanged();
        }
        navigation().tabBack();
    }
    else if (id.endsWith ("_AddMidiEvent"))
        addMidiEvent();
    else if (id.endsWith ("_DeleteMidiEvent"))
        deleteMidiEvent();
    else if (id.endsWith ("_DeleteAllMidiEvents"))
        deleteAllMidiEvents();
    else if (id.endsWith ("_DeleteThisMarker"))
        deleteThisMarker();
    else if (id.endsWith ("_DeleteAllMarkers"))
        deleteAllMarkers();
    else if (id.endsWith ("_CopyMarker"))
        markerClipboard = *marker;
    else if (id.endsWith ("_PasteMarker"))
        pasteMarker();
    else if (id.endsWith ("_CopyText"))
    {
        if (textEditor != nullptr)
            textEditor->copy();
    }
    else if (id.endsWith ("_PasteText"))
    {
        if (textEditor != nullptr)
            textEditor->paste();
    }
    else
        return Chain::next;

    return Chain::stop;
}

juce::String MarkerEditorPage::markerTextHtml (const TV2DataSets::MarkerEventStruct& marker)
{
    // The ampersand goes first, since the later replacements insert ampersands of their own that
    // would otherwise be escaped again. Spaces go before line breaks for the same reason: the
    // break tag contains a space. Non-breaking spaces keep runs of blanks, such as those that line
    // up chords over words.
    const auto text = marker.text.replace ("&", "&amp;")
                          .replace ("<", "&lt;")
                          .replace (">", "&gt;")
                          .replace ("\"", "&quot;")
                          .replace ("'", "&#39;")
                          .replace (" ", "&nbsp;")
                          .replace ("\n", "<br />")
                          .trim();

    juce::String html;
    // toDisplayString (false) leaves the alpha out, giving the six digits that the colour notation
    // needs. The height is cut to whole pixels, 44.5 to 44.
    html << "<br><span style=\"font-family: NotoSansMonoRegular.ttf; font-size: "
         << juce::String ((int) marker.textFontHeight) << "px; color: #" << marker.textColor.toDisplayString (false)
         << "\">" << text << "</span>";
    return html;
}

void MarkerEditorPage::showMarkerText (int index)
{
    // Remembered only when coming from another page. When a second text follows while the first is
    // still shown, the page from before the first one is kept.
    if (navigation().getCurrentPageID() != "panel_marker_text")
        panelBeforeMarkerText = navigation().getCurrentPageID();

    const auto* song = engine().getCurrentSong();
    if (song == nullptr || ! juce::isPositiveAndBelow (index, song->markers.size()))
        return;

    const auto& marker = song->markers[index];
    // A marker without text leaves the present page and the last text as they are.
    if (marker.text.isEmpty() || textViewer == nullptr)
        return;

    // The viewer is emptied first, as appendHtml would add this text below the previous one.
    textViewer->Reset (true);
    textViewer->appendHtml (markerTextHtml (marker));
    ui().setCurrentTabByID ("panel_marker_text");
}

// These pointers may be null, and their users test for that; markerColour is tested through the
// dynamic_cast, which passes null on.
void MarkerEditorPage::attach (EditorWidgets& widgets)
{
    jumpSelection = widgets.find<VrnCustomComboBox> ("cmb_MarkerEvent_JumpSelection");
    textEditor = widgets.find<juce::TextEditor> ("txt_MarkerEvent_Text_Editor");
    textViewer = widgets.find<VrnHtmlTextEdit> ("txt_MarkerEvent_Text_Viewer");
    markerColour = widgets.find<juce::Slider> ("sld_MarkerEvent_MarkerColor");
    midiTable = widgets.find<VrnTableList> ("table_MarkerEvent_MidiEventList");
    textDuration = widgets.find<juce::Slider> ("sld_MarkerEvent_TextDuration");
}

void MarkerEditorPage::pageShown (int, const juce::String&)
{
    // JUCE expects a component to be showing when it takes the keyboard focus, hence the second
    // test.
    if (auto* box = getOpenTextBox(); box != nullptr && box->isShowing())
        box->grabKeyboardFocus();
}

// Null unless the text page is the current one, so a caller gets the box only while the user can
// type in it.
juce::TextEditor* MarkerEditorPage::getOpenTextBox() const
{
    return textEditor != nullptr && navigation().getCurrentPageID() == textPageID ? textEditor : nullptr;
}

// Null when nothing is edited (index -1), when there is no song or when the index lies past the
// end of its list. The pointer leads into the song's array, so use it at once: adding or removing
// a marker can invalidate it.
MarkerEditorPage::Marker* MarkerEditorPage::editedMarker() const
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr || ! juce::isPositiveAndBelow (markerEditIndex, song->markers.size()))
        return nullptr;
    return &song->markers.getReference (markerEditIndex);
}

// For answers that come after the call that asked. If a form was opened for marker 2 and the user
// has since gone to marker 3 or to another song, this gives null and the answer is dropped.
MarkerEditorPage::Marker* MarkerEditorPage::editedMarkerOf (const juce::String& songUUID, int index) const
{
    const auto* song = engine().getCurrentSong();
    if (song == nullptr || song->UUID != songUUID || markerEditIndex != index)
        return nullptr;
    return editedMarker();
}

juce::String MarkerEditorPage::currentSongUUID() const
{
    const auto* song = engine().getCurrentSong();
    return song != nullptr ? song->UUID : juce::String();
}

/*  Every edit of a marker marks the song modified and gives the engine the
    markers as they are now (a new jump target is pre-read at once). */
void MarkerEditorPage::markersChanged()
{
    engine().updateMarkers();
    editor.sendActionMessage ("MarkSongAsModified");
}

//==============================================================================
juce::Colour MarkerEditorPage::paletteColour (double value, juce::Colour fallback)
{
    const auto& palette = TV2DataSets::foregroundColorPalette;
    // Checked before the cast, because turning a negative, infinite or NaN value into an index is
    // undefined. The fraction is cut, so 2.9 picks entry 2, and the -1 of paletteIndexOf comes
    // back as the fallback.
    if (! std::isfinite (value) || value < 0.0 || value >= (double) palette.size())
        return fallback;
    return palette[(size_t) value];
}

int MarkerEditorPage::paletteIndexOf (juce::Colour colour)
{
    const auto& palette = TV2DataSets::foregroundColorPalette;
    for (size_t i = 0; i < palette.size(); ++i)
        if (palette[i] == colour)
            return (int) i;
    return -1;
}

void MarkerEditorPage::endMarkerEditing()
{
    // From here on editedMarker returns null, so events that arrive during the page change can't
    // alter the marker.
    markerEditIndex = -1;
    selectedMidiEventRow = -1;

    // The editor's text page belongs to the marker too.
    const auto current = navigation().getCurrentPageID();
    const bool onMarkerPage = current == "panel_edit_marker" || current == "panel_edit_marker_text"
                              || current == "panel_marker_text";
    // A user who has already gone to another page stays there, and a return page that no longer
    // exists is not opened.
    if (onMarkerPage && markerReturnPage.isNotEmpty() && ui().getTabContentComponentByTabID (markerReturnPage) != nullptr)
        navigation().showPage (markerReturnPage);
}

void MarkerEditorPage::StartEditMarker (int index)
{
    const auto current = navigation().getCurrentPageID();
    // The test by contains also covers the text page, so opening a marker from within the editor,
    // as pasteMarker does, keeps the page the user first came from.
    if (! current.contains ("panel_edit_marker"))
        markerReturnPage = current;

    auto* song = engine().getCurrentSong();
    // The length test is negated so that NaN counts as no length.
    if (song == nullptr || ! juce::isPositiveAndBelow (index, song->markers.size()) || ! (songLength (*song) > 0.0))
        return;

    // Set before the widgets are filled, since applyTextStyle below finds the marker through this
    // index.
    markerEditIndex = index;
    navigation().showPage ("panel_edit_marker");

    const auto& marker = song->markers.getReference (index);
    auto& u = ui();
    u.setLabelText ("lbl_EditMarkerLabel", "EDIT MARKER # " + juce::String (index + 1));
    u.setLabelText ("lbl_EditMarker_Name", marker.Name.isEmpty() ? juce::String ("Enter new marker name") : marker.Name);

    // The time shown comes from the timeline's list where it has this marker, and from the song's
    // marker otherwise.
    const auto& shown = pages().timeline->getTimeline().markers;
    showPosition (juce::isPositiveAndBelow (index, shown.size()) ? (double) shown.getReference (index).seconds : marker.Time);

    u.Update ("btn_MarkerEvent_JumpEvent", marker.jumpEvent ? 1.0 : 0.0);
    u.Update ("btn_MarkerEvent_JumpToWhat", marker.jumpToWhat);
    u.Update ("btn_MarkerEvent_TextEvent", marker.textEvent ? 1.0 : 0.0);
    u.Update ("btn_MarkerEvent_TextShowHide", marker.textShow ? 1.0 : 0.0);
    u.Update ("btn_MarkerEvent_SendMidiEvent", marker.midiEvent ? 1.0 : 0.0);
    u.Update ("sld_MarkerEvent_MarkerColor", paletteIndexOf (marker.MarkerColor));
    // The colour is also given to the slider directly, because a colour outside the palette has
    // index -1 and couldn't be shown through the slider's value.
    if (auto* slider = dynamic_cast<VrnCustomSlider*> (markerColour))
    {
        slider->sliderColour = marker.MarkerColor;
        slider->repaint();
    }

    FillMarkerJumpComboBox (marker);

    // The text can last until the end of the song, but the range is never shorter than a second: a
    // marker at 180 s in a song of 200 s gives 0 to 20, one at 199.5 s gives 0 to 1. The range
    // must be set before the duration below, or the value would be fitted to the previous marker's
    // range.
    if (textDuration != nullptr)
        textDuration->setRange (0.0, juce::jmax (1.0, songLength (*song) - marker.Time), 1.0);

    u.Update ("sld_MarkerEvent_Text_FontSize", marker.textFontHeight);
    u.Update ("sld_MarkerEvent_Text_FontColor", paletteIndexOf (marker.textColor));
    u.Update ("sld_MarkerEvent_TextDuration", marker.textEventDuration);

    // The false keeps the editor from reporting this as a change. The style comes after the text
    // because it is applied to the text already present.
    if (textEditor != nullptr)
        textEditor->setText (marker.text, false);
    applyTextStyle();

    installMidiTable (marker.midiEvents.size());
}

void MarkerEditorPage::showPosition (double seconds)
{
    // Display type 1 shows bars and beats; other types show a timecode.
    auto& timeline = pages().timeline->getTimeline();
    ui().setLabelText ("lbl_EditMarker_Pos", timeline.displayType == 1
                                                 ? timeline.getStringBarBeatFromPositionInSeconds ((float) seconds)
                                                 : TimeLineX2::SecondsToString (seconds));
}

void MarkerEditorPage::applyTextStyle()
{
    auto* marker = editedMarker();
    if (textEditor == nullptr || marker == nullptr)
        return;

    // A juce::TextEditor keeps font and colour with the text, so what is there must be restyled as
    // a whole; textColourId is the colour for text typed later.
    textEditor->applyFontToAllText (textEditor->getFont().withHeight (marker->textFontHeight));
    textEditor->applyColourToAllText (marker->textColor);
    textEditor->setColour (juce::TextEditor::textColourId, marker->textColor);
    textEditor->repaint();
}

//==============================================================================
void MarkerEditorPage::FillMarkerJumpComboBox (const Marker& marker)
{
    // Entry 0 stands for the item without a target, so that an item ID can be used directly as an
    // index here. The times are reset even when there is no combo box, so none are left over from
    // another marker.
    jumpTargetTimes.assign (1, 0.0);
    if (jumpSelection == nullptr)
        return;

    auto& list = *jumpSelection;
    list.clear();
    list.addItem ({}, 0, true, noColour);

    auto* song = engine().getCurrentSong();
    if (marker.jumpToWhat == 1)
    {
        auto* setList = engine().getCurrentSetList();
        if (setList == nullptr)
            return;

        // Stays 0, the empty item, when the target song is not in this set list.
        int selected = 0;
        for (const auto& s : setList->songs)
        {
            // The items carry the songs' own IDs, which jumpSelected turns back into a UUID. The
            // current song is listed but can't be chosen.
            list.addItem (s.Name, s.ID, song == nullptr || s.ID != song->ID, noColour);
            // Without the empty test, a marker with no target would select a song that has no
            // UUID.
            if (marker.jumpToSongUUID.isNotEmpty() && s.UUID == marker.jumpToSongUUID)
                selected = s.ID;
        }
        list.setSelectedId (selected);
    }
    else if (marker.jumpToWhat == 0 && song != nullptr)
    {
        // The markers by time; each item's ID leads to the marker's stored
        // time. The marker itself and those jumping to it are not targets.
        std::vector<const Marker*> sorted;
        for (const auto& m : song->markers)
            sorted.push_back (&m);
        // Pointers are sorted, not the markers, because markerEditIndex depends on the order in
        // the song. Markers with equal times keep that order.
        std::stable_sort (sorted.begin(), sorted.end(), [] (auto* a, auto* b) { return a->Time < b->Time; });

        int selected = 0, nearest = 0;
        auto nearestGap = sameTime;
        for (const auto* m : sorted)
        {
            // Taken before the time is added, so the first marker gets ID 1 and its time lies in
            // entry 1.
            const auto itemId = (int) jumpTargetTimes.size();
            jumpTargetTimes.push_back (m->Time);

            const bool itself = m == &marker || m->Time == marker.Time;
            // Keeps two markers from being set to jump to each other. With this marker at 30.0 s,
            // one that jumps to 30.0004 s counts as jumping here. A negative target means none.
            const bool jumpsHere = m->jumpToSeconds >= 0.0 && std::abs (m->jumpToSeconds - marker.Time) <= sameTime;
            list.addItem (TimeLineX2::SecondsToString (m->Time) + " (" + juce::String (m->ID + 1) + ")", itemId,
                          ! (itself || jumpsHere), noColour);

            // An exact match wins. Otherwise the closest marker within a millisecond is taken: a
            // stored target of 12.346 finds a marker at 12.3456, the gap being 0.0004, and the
            // limit then shrinks to that gap so that only one as close or closer can replace it.
            const auto gap = std::abs (m->Time - marker.jumpToSeconds);
            if (m->Time == marker.jumpToSeconds)
                selected = itemId;
            else if (gap <= nearestGap)
            {
                nearest = itemId;
                nearestGap = gap;
            }
        }

        // An older library may hold the target's time rounded.
        list.setSelectedId (selected != 0 ? selected : (marker.jumpToSeconds >= 0.0 ? nearest : 0));
    }
}

void MarkerEditorPage::jumpSelected (int itemId)
{
    auto* marker = editedMarker();
    if (marker == nullptr)
        return;

    if (itemId == 0)
    {
        // Minus one, because 0 is a valid target at the start of the song. Both kinds of target
        // are cleared, whichever kind is set at the moment.
        marker->jumpToSeconds = -1.0;
        marker->jumpToSongUUID = {};
        if (jumpSelection != nullptr)
            jumpSelection->setSelectedId (0);
    }
    else if (marker->jumpToWhat == 1)
    {
        auto* setList = engine().getCurrentSetList();
        if (setList == nullptr)
            return;

        // Cleared first, so an ID that is no longer in the set list leaves no target rather than
        // the old one.
        marker->jumpToSongUUID = {};
        for (const auto& s : setList->songs)
            if (s.ID == itemId)
                marker->jumpToSongUUID = s.UUID;
    }
    else if (marker->jumpToWhat == 0 && juce::isPositiveAndBelow (itemId, (int) jumpTargetTimes.size()))
    {
        // Uses the times noted when the list was filled, which are the ones the user saw. Their
        // order is by time and differs from the order in the song.
        marker->jumpToSeconds = jumpTargetTimes[(size_t) itemId];
    }
    else
    {
        // An ID that fits no target changes nothing, so the song isn't marked modified.
        return;
    }

    markersChanged();
}

//==============================================================================
void MarkerEditorPage::sliderMoved (const UiEvent& e)
{
    auto* marker = editedMarker();
    if (marker == nullptr)
        return;

    const auto& id = e.componentID;
    if (id.endsWith ("_Text_FontSize"))
    {
        // Limited before the value becomes a float, so a wild slider value can't give an unusable
        // text height.
        marker->textFontHeight = (float) juce::jlimit ((double) TV2DataSets::RecordLimits::minTextHeight,
                                                       (double) TV2DataSets::RecordLimits::maxTextHeight, e.value);
        applyTextStyle();
    }
    else if (id.endsWith ("_Text_FontColor"))
    {
        marker->textColor = paletteColour (e.value, TV2DataSets::TextDefaultColor);
        applyTextStyle();
    }
    else if (id.endsWith ("_TextDuration"))
    {
        marker->textEventDuration = juce::jlimit (0.0, TV2DataSets::RecordLimits::maxSeconds, e.value);
        pages().valueBubbles->ShowBubbleForParameter (id, e.value);
    }
    else if (id.endsWith ("_MarkerColor"))
    {
        // The colour is held in three places: the song's marker, the timeline's own list and the
        // slider that displays it.
        marker->MarkerColor = paletteColour (e.value, TV2DataSets::MarkerDefaultColor);
        auto& timeline = pages().timeline->getTimeline();
        timeline.setMarkerColor (markerEditIndex, marker->MarkerColor);
        if (auto* slider = dynamic_cast<VrnCustomSlider*> (markerColour))
        {
            slider->sliderColour = marker->MarkerColor;
            slider->repaint();
        }
    }
    else
    {
        return;
    }

    markersChanged();
}

void MarkerEditorPage::editName()
{
    // Must be called with a marker being edited; the label's route checks this. The same holds for
    // editPosition.
    auto* marker = editedMarker();
    auto& form = editor.getTextForm ("Enter new Marker name:", marker->Name, "");
    form.onTextConfirmed = [this, uuid = currentSongUUID(), index = markerEditIndex] (const juce::String& text)
    {
        auto* m = editedMarkerOf (uuid, index);
        // An empty name is ignored and the old one stays.
        if (text.isEmpty() || m == nullptr)
            return;

        m->Name = text;
        ui().setLabelText ("lbl_EditMarker_Name", text);
        markersChanged();
    };
}

bool MarkerEditorPage::readBarBeat (const juce::String& text, float secondsPerBar, float secondsPerBeat,
                                    double& seconds)
{
    const auto bar = text.upToFirstOccurrenceOf (".", false, false);
    const auto beat = text.fromFirstOccurrenceOf (".", false, false);
    // Six digits at most, so that getIntValue can't overflow. A second dot ends up in the beat
    // part and fails here.
    const auto isNumber = [] (const juce::String& s) { return s.isNotEmpty() && s.length() <= 6 && s.containsOnly ("0123456789"); };
    if (! text.contains (".") || ! isNumber (bar) || ! isNumber (beat))
        return false;

    // Bars and beats count from 1. With 2 s to the bar and 0.5 s to the beat, 5.3 gives 4 x 2 + 2
    // x 0.5 = 9 s and 1.1 gives 0. Bar 0 gives a negative time, which moveEditedMarker refuses.
    seconds = (bar.getIntValue() - 1) * (double) secondsPerBar + (beat.getIntValue() - 1) * (double) secondsPerBeat;
    return true;
}

bool MarkerEditorPage::readTimecode (const juce::String& text, double& seconds)
{
    juce::StringArray parts;
    // Dots and colons count alike, so 00:01:30.50 splits into 0, 1, 30 and 50 and gives just over
    // 90.5 s. Minutes and seconds above 59 are accepted and simply added up.
    parts.addTokens (text.replaceCharacter ('.', ':'), ":", {});
    if (parts.size() != 4)
        return false;

    for (const auto& p : parts)
        if (p.isEmpty() || p.length() > 6 || ! p.containsOnly ("0123456789"))
            return false;

    // Hundredths over 99.999, not 100: the hundredths shown (cut, not
    // rounded) come back unchanged.
    seconds = (double) (parts[0].getIntValue() * 3600.0f + parts[1].getIntValue() * 60.0f + parts[2].getIntValue()
                        + parts[3].getIntValue() / 99.999f);
    return true;
}

void MarkerEditorPage::editPosition()
{
    auto* marker = editedMarker();
    auto& timeline = pages().timeline->getTimeline();
    // Fixed when the form opens and captured with it, so the answer is read in the format the user
    // was asked for even if the timeline's display has changed since.
    const bool measures = timeline.displayType == 1;

    juce::String current;
    if (measures)
    {
        const auto& shown = timeline.markers;
        const auto t = juce::isPositiveAndBelow (markerEditIndex, shown.size()) ? shown.getReference (markerEditIndex).seconds : 0.0f;
        current = timeline.getStringBarBeatFromPositionInSeconds (t);
    }
    else
    {
        current = TimeLineX2::SecondsToString (marker->Time);
    }

    auto& form = editor.getTextForm (measures ? "Enter new Marker position in Bars.Beats:" : "Enter new Marker position in HH:MM:SS.CC:",
                                     current, measures ? "0123456789." : "0123456789:.");
    form.onTextConfirmed = [this, measures, uuid = currentSongUUID(), index = markerEditIndex] (const juce::String& text)
    {
        if (editedMarkerOf (uuid, index) == nullptr)
            return;

        // The bar and beat lengths are taken when the user confirms. Text that can't be read
        // leaves the marker where it is.
        auto& t = pages().timeline->getTimeline();
        double seconds = 0.0;
        if (measures ? readBarBeat (text, t.secondsPerBar, t.secondsPerBeat, seconds) : readTimecode (text, seconds))
            moveEditedMarker (seconds);
    };
}

bool MarkerEditorPage::moveEditedMarker (double seconds)
{
    auto* song = engine().getCurrentSong();
    auto* marker = editedMarker();
    // The order matters: a marker that isn't null implies a song, so the song is only dereferenced
    // in the last test.
    if (marker == nullptr || ! std::isfinite (seconds) || seconds < 0.0 || seconds > songLength (*song))
        return false;

    auto& timeline = pages().timeline->getTimeline();
    for (const auto& m : timeline.markers)
        if (std::abs ((double) m.seconds - seconds) <= sameTime)
        {
            dialog().Open (VrnDialogWindow::warning, "ERROR", "Another marker exists at this position.", nullptr, true);
            return false;
        }

    // The new time goes to the song's marker in full precision and to the timeline's own list as a
    // float, before the redraw that reads that list.
    marker->Time = seconds;
    if (juce::isPositiveAndBelow (markerEditIndex, timeline.markers.size()))
        timeline.markers.getReference (markerEditIndex).seconds = (float) seconds;
    timeline.DrawMarkers();
    if (timeline.displayType == 1)
        timeline.DrawTimeLine_Measures();
    else
        timeline.DrawTimeLine_Timecode();
    timeline.repaint();

    showPosition (seconds);
    // Which targets can be chosen depends on this marker's own time, so the list has to be built
    // again.
    FillMarkerJumpComboBox (*marker);
    markersChanged();
    return true;
}

//==============================================================================
// The MIDI messages of the marker

void MarkerEditorPage::installMidiTable (int numRows)
{
    // A selection made for the previous marker must not be used to delete from this one.
    selectedMidiEventRow = -1;
    if (midiTable == nullptr)
        return;

    auto& table = *midiTable;
    // The callbacks hold only this page and look the marker up when called, so they stay right
    // when another marker is opened. They are set before the row count, as the table asks for
    // cells once it has rows.
    table.getCellText = [this] (int columnId, int row) { return midiCellText (columnId, row); };
    table.onCellTextChanged = [this] (int columnId, int row, juce::String text) { midiCellEdited (columnId, row, text); };
    table.onSelectionChanged = [this] (int row) { selectedMidiEventRow = row; };
    table.setColumnComponentFactory (typeColumn, [this] (int row) { return createTypeRoller (row); });
    table.onUpdateCustomComponent = [this] (juce::Component* c, int columnId, int row, bool selected)
    { refreshTypeRoller (c, columnId, row, selected); };

    table.setNumRows (numRows);

    // The overlay becomes a child of the whole interface and takes its full size, so it isn't
    // confined to the table's area.
    if (auto* overlay = table.getOverlayEditor())
    {
        ui().addChildComponent (overlay);
        overlay->setBounds (ui().getLocalBounds());
    }
}

juce::String MarkerEditorPage::midiCellText (int columnId, int row) const
{
    auto* marker = editedMarker();
    // A row without a message shows the same values that addMidiEvent gives a new one.
    Marker::MidiEventMessage message { 1, 1, 1, 0, 0 };
    if (marker != nullptr && juce::isPositiveAndBelow (row, marker->midiEvents.size()))
        message = marker->midiEvents[row];

    switch (columnId)
    {
        case numberColumn: return juce::String (row + 1);
        case channelColumn: return juce::String (message.channel);
        case data1Column: return juce::String (message.data1);
        case data2Column: return juce::String (message.data2);
        // Ports are stored from 0 and shown from 1: a stored 2 appears as 3, and midiCellEdited
        // takes the 1 off again.
        case portColumn: return juce::String (juce::jlimit (1, 8, message.port + 1));
        default: return {};
    }
}

void MarkerEditorPage::midiCellEdited (int columnId, int row, const juce::String& text)
{
    auto* marker = editedMarker();
    if (marker == nullptr || ! juce::isPositiveAndBelow (row, marker->midiEvents.size()))
        return;

    auto& message = marker->midiEvents.getReference (row);
    // Text that isn't a number reads as 0 and is then limited, so letters typed as a channel give
    // 1, and 200 typed as data gives 127.
    const auto value = text.trim().getIntValue();
    switch (columnId)
    {
        case channelColumn: message.channel = juce::jlimit (1, 16, value); break;
        case data1Column: message.data1 = juce::jlimit (0, 127, value); break;
        case data2Column: message.data2 = juce::jlimit (0, 127, value); break;
        case portColumn: message.port = juce::jlimit (1, TV2DataSets::RecordLimits::numMidiPorts, value) - 1; break;
        default: return;
    }

    markersChanged();
    if (midiTable != nullptr)
        midiTable->setNumRows (marker->midiEvents.size());
    // After an edit no row counts as selected, so the delete button does nothing until the user
    // picks one.
    selectedMidiEventRow = -1;
}

juce::Component* MarkerEditorPage::createTypeRoller (int row)
{
    auto* roller = new VrnRollerBox();
    roller->backgroundColour = noColour;
    roller->addItem ("PC", 1, {});
    roller->addItem ("CC", 2, {});
    roller->addItem ("NOTE ON", 3, {});
    roller->addItem ("NOTE OFF", 4, {});
    roller->setComponentID (juce::String (row));
    // The row is read from the component ID at the moment of the change. A row captured here would
    // go stale, because refreshTypeRoller can assign the roller to another row.
    roller->onChange = [this, roller] (int type)
    {
        auto* marker = editedMarker();
        const auto index = roller->getComponentID().getIntValue();
        if (marker == nullptr || ! juce::isPositiveAndBelow (index, marker->midiEvents.size()))
            return;

        marker->midiEvents.getReference (index).type = juce::jlimit (1, 4, type);
        markersChanged();
    };
    return roller;
}

void MarkerEditorPage::refreshTypeRoller (juce::Component* component, int columnId, int row, bool selected)
{
    if (component == nullptr)
        return;

    // Set before the type is selected below, so that a change reported by the roller is stored in
    // this row and not in its former one.
    component->setComponentID (juce::String (row));
    auto* roller = dynamic_cast<VrnRollerBox*> (component);
    if (columnId != typeColumn || roller == nullptr)
        return;

    auto* marker = editedMarker();
    // 1 is the first item, PC, shown for a row that has no message.
    const auto type = marker != nullptr && juce::isPositiveAndBelow (row, marker->midiEvents.size())
                          ? marker->midiEvents[row].type
                          : 1;
    roller->setSelectedId (type);
    roller->textColour = selected ? juce::Colours::black : juce::Colours::white;
    roller->repaint();
}

void MarkerEditorPage::addMidiEvent()
{
    // markerCommand has already made sure that there is a marker; the deletion below relies on the
    // same check.
    auto* marker = editedMarker();
    marker->midiEvents.add ({ 1, 1, 1, 0, 0 });
    if (midiTable != nullptr)
        midiTable->setNumRows (marker->midiEvents.size());
    selectedMidiEventRow = -1;
    markersChanged();
}

void MarkerEditorPage::deleteMidiEvent()
{
    auto* marker = editedMarker();
    if (! juce::isPositiveAndBelow (selectedMidiEventRow, marker->midiEvents.size()))
        return;

    // The entries after the removed one move up. If row 2 stayed selected, a second press would
    // delete the message that had been in row 3, so the selection is cleared.
    marker->midiEvents.remove (selectedMidiEventRow);
    selectedMidiEventRow = -1;
    if (midiTable != nullptr)
        midiTable->setNumRows (marker->midiEvents.size());
    markersChanged();
}

void MarkerEditorPage::deleteAllMidiEvents()
{
    dialog().Open (VrnDialogWindow::question, "REMOVE ALL ENTRIES?",
                   "Are you sure you want to remove all entries in this list?",
                   [this, alive = std::weak_ptr<bool> (alive), uuid = currentSongUUID(), index = markerEditIndex] (bool ok)
                   {
                       // The answer may come after this page has gone. The weak pointer has
                       // expired by then, and it must be tested before editedMarkerOf, which uses
                       // the page's members.
                       auto* marker = ok && ! alive.expired() ? editedMarkerOf (uuid, index) : nullptr;
                       if (marker == nullptr)
                           return;

                       marker->midiEvents.clear();
                       selectedMidiEventRow = -1;
                       if (midiTable != nullptr)
                           midiTable->setNumRows (0);
                       markersChanged();
                   },
                   true);
}

//==============================================================================
// The markers themselves

void MarkerEditorPage::deleteThisMarker()
{
    dialog().Open (VrnDialogWindow::question, "DELETE MARKER?", "Are you sure you want to delete this Marker?",
                   [this, alive = std::weak_ptr<bool> (alive), uuid = currentSongUUID(), index = markerEditIndex] (bool ok)
                   {
                       // The false removes only the marker at this index; deleteAllMarkers passes
                       // true. The index is still right because editedMarkerOf has just compared
                       // it.
                       if (ok && ! alive.expired() && editedMarkerOf (uuid, index) != nullptr)
                           pages().timeline->getTimeline().delMarker (index, false);
                   },
                   true);
}

void MarkerEditorPage::deleteAllMarkers()
{
    dialog().Open (VrnDialogWindow::question, "REMOVE ALL MARKERS?", "Are you sure you want to delete all Markers?",
                   [this, alive = std::weak_ptr<bool> (alive), uuid = currentSongUUID(), index = markerEditIndex] (bool ok)
                   {
                       if (! ok || alive.expired() || editedMarkerOf (uuid, index) == nullptr)
                           return;

                       pages().timeline->getTimeline().delMarker (index, true);
                       // The timeline's list and the song's list are emptied separately. The
                       // engine is told last, when the song holds no markers and nothing counts as
                       // edited any more.
                       if (auto* song = engine().getCurrentSong())
                           song->markers.clear();
                       markerEditIndex = -1;
                       selectedMidiEventRow = -1;
                       engine().updateMarkers();
                   },
                   true);
}

void MarkerEditorPage::pasteMarker()
{
    auto* marker = editedMarker();
    if (! (markerClipboard.Time > 0.0))
        return;

    // Everything but the marker's own time, ID, name and playback state.
    auto pasted = markerClipboard;
    // The clipboard is a full copy, so it can be pasted in another song or after its source was
    // deleted. Keeping the time and ID leaves the marker in its place, and jumps that lead to it
    // by time still find it.
    pasted.Time = marker->Time;
    pasted.ID = marker->ID;
    pasted.Name = marker->Name;
    pasted.fired = marker->fired;
    pasted.triggerSample = marker->triggerSample;
    *marker = pasted;

    pages().timeline->getTimeline().setMarkerColor (markerEditIndex, marker->MarkerColor);
    markersChanged();
    // Fills the widgets again from the pasted values, including the jump list and the MIDI table.
    StartEditMarker (markerEditIndex);
}

//==============================================================================
// Markers from a subtitle file

void MarkerEditorPage::CreateMarkersFromSRT()
{
    // Shared by both ways of choosing a file. A cancelled choice arrives as an empty File and is
    // ignored.
    auto use = [this, alive = std::weak_ptr<bool> (alive)] (const juce::File& file)
    {
        if (! alive.expired() && file != juce::File())
            addMarkersFromSubtitleFile (file);
    };

    const juce::File start (editor.lastSrtFileDirectory);
    // When this function is set it takes the place of the file dialog and gets the same start
    // folder and callback.
    if (chooseSubtitleFile)
    {
        chooseSubtitleFile (start, std::move (use));
        return;
    }

    editor.fileChooser.launch ({ "Select Subtitle File", start, "*.srt", VrnFileChooser::Mode::openFile },
                               VrnFileChooser::firstFile (std::move (use)));
}

// Returns the number of markers added, 0 when there is no set list or song, when the song has no
// length or when the file can't be read.
int MarkerEditorPage::addMarkersFromSubtitleFile (const juce::File& file)
{
    auto* song = engine().getCurrentSong();
    if (engine().getCurrentSetList() == nullptr || song == nullptr)
        return 0;

    if (! (songLength (*song) > 0.0))
    {
        dialog().Open (VrnDialogWindow::selfClosingMessage, "ERROR",
                       "This song duration is 0 seconds, markers can't be created.", nullptr, false);
        return 0;
    }

    // Done before the file is read, so the folder is remembered even if the file turns out to be
    // unusable.
    editor.rememberFolder ("lastSrtFileDirectory", file.getParentDirectory());

    const auto read = SubtitleReader::readFile (file);
    if (read.failed())
    {
        auto text = juce::String (read.error);
        if (read.skippedBlocks > 0)
            text << " (" << read.skippedBlocks << (read.skippedBlocks == 1 ? " malformed subtitle skipped)" : " malformed subtitles skipped)");
        dialog().Open (VrnDialogWindow::warning, "ERROR", text, nullptr, true);
        return 0;
    }

    for (const auto& cue : read.cues)
    {
        Marker marker;
        marker.Time = cue.start;
        // The size before adding, so IDs go on from those present: with three markers in the song
        // the first cue gets ID 3, which the jump list shows as 4.
        marker.ID = song->markers.size();
        marker.Name = "Enter new marker name";
        marker.MarkerColor = TV2DataSets::MarkerDefaultColor;
        marker.textEvent = true;
        marker.textShow = true;
        marker.text = cue.text + "\r\n";
        marker.textFontHeight = 44.0f;
        marker.textColor = TV2DataSets::TextDefaultColor;
        // A cue from 12.0 to 14.5 s shows its text for 2.5 s; one that ends at or before its start
        // gets 0, never a negative duration.
        marker.textEventDuration = cue.end > cue.start ? cue.end - cue.start : 0.0;
        song->markers.add (std::move (marker));
    }

    // Malformed blocks don't stop the import: the readable cues are already in the song and the
    // notice gives both numbers.
    if (read.skippedBlocks > 0)
        dialog().Open (VrnDialogWindow::selfClosingMessage, "SUBTITLES",
                       juce::String ((int) read.cues.size()) + " markers added, " + juce::String (read.skippedBlocks)
                           + " malformed subtitles skipped.",
                       nullptr, false);

    pages().timeline->SetSongAsModified();
    pages().mixer->CreateMixer();
    // The engine gets the list once, after the last cue, rather than after each marker.
    engine().updateMarkers();
    return (int) read.cues.size();
}
