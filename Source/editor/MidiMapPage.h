#pragma once

#include "editor/EditorFeature.h"

#include <functional>
#include <memory>

class MultiMidiOutPanel;
class TV2MidiMapManager;
class VrnTableList;

/** The MIDI-map page: the table of MIDI-map entries (channel and controller
    or note number of each function), typed cell edits, learning from the
    last controller received, resetting one row or the whole map, export and
    import of the map as an XML file; and the MIDI-output panel of the device
    page, whose open failures it shows in the dialog.

    CreateMidiMap binds and refreshes the table while the user interface is
    built, on "RefreshMidiMap" and after an import. Every change goes through
    the processor's MIDI-map manager, which saves the map file and hands the
    audio thread the new bindings. Owned by the editor; message thread only. */
class MidiMapPage : public EditorFeature
{
public:
    explicit MidiMapPage (PluginProjectAudioProcessorEditor& editor);
    ~MidiMapPage() override;

    void attach (EditorWidgets& widgets) override;
    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** Binds the MIDI-map table to the map and refreshes it; no selection after. */
    void CreateMidiMap();

    /** The MIDI-output panel shown below the device selector of the settings
        page (made on first use), and the height it needs. */
    juce::Component* getMidiOutputPanel (int& height);

    /** The selected row of the MIDI-map table; -1 none. */
    int selectedMidiMapRow = -1;

    //==============================================================================
    /** What the page asks of a file chooser. */
    struct FileRequest
    {
        juce::String title;
        juce::File start; // the proposed file (export) or the folder to open (import)
        juce::String patterns;
        bool save = false;
    };

    /** Shows a file chooser for the request and later calls back with the
        chosen file, or with File() when the user cancelled. By default the
        editor's file chooser, launched asynchronously; tests replace it. */
    std::function<void (const FileRequest&, std::function<void (const juce::File&)>)> chooseFile;

private:
    /** The text of a cell: column 1 the function's name, 2 the channel
        ("OMNI" for any), 3 the controller or note number ("OFF" for none). */
    juce::String getCellText (int columnId, int row) const;

    /** A typed cell value: "off" in any case means -1; text with anything
        but digits and "-" is refused (nothing changes). The channel becomes
        0 (any) to 16, the number -1 (off) to 127; the map is saved. */
    void cellEdited (int columnId, int row, const juce::String& text);

    /** A double click on a row's name: the row takes the controller learned
        since the last learn, if any; the table is refreshed either way. */
    void learn (int row);

    TV2MidiMapManager* map() const;
    void resetSelected();
    void resetAll();
    void exportMap();
    void importMap();
    /** Asks for a file and hands a chosen one to use; its folder becomes the
        last folder when use succeeds. Either way the editor takes the
        keyboard focus back. */
    void chooseAndUse (const FileRequest& request, std::function<bool (const juce::File&)> use);
    void rememberFolderOf (const juce::File& chosen);
    void launchFileChooser (const FileRequest& request, std::function<void (const juce::File&)> chosen);

    VrnTableList* table = nullptr;
    std::unique_ptr<MultiMidiOutPanel> midiOutputPanel;

    // Chooser callbacks that arrive after the page is gone do nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (MidiMapPage)
};
