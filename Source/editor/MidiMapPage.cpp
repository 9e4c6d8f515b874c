/*
 * Ties the MIDI-map table, its buttons and the MIDI-output panel to the engine's MIDI-map manager.
 * CreateMidiMap installs the table's callbacks, and these read the manager's entries at each call,
 * so the page keeps no copy of the map, only the table pointer and the selected row. Typed edits,
 * learning, resets and imports all change the map through that manager. Export and import share
 * chooseAndUse, which runs their work once a file has been chosen. The reset question and the file
 * choosers answer later, so their callbacks hold a weak pointer to alive and test it before
 * touching the page.
 */
#include "editor/MidiMapPage.h"

#include "editor/MultiMidiOutPanel.h"
#include "editor/PluginEditor.h"
#include "engine/TV2EngineControl.h"
#include "engine/TV2MidiMapManager.h"
#include "library/SafeFiles.h"
#include "ui/PluginUI.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnTableList.h"

namespace
{
// These must equal the column ids the table passes to its callbacks: with another id a cell shows
// empty text and an edit changes nothing.
constexpr int nameColumn = 1, channelColumn = 2, numberColumn = 3;
constexpr auto exportFileName = "MidiMap.xml";
} // namespace

MidiMapPage::MidiMapPage (PluginProjectAudioProcessorEditor& owner) : EditorFeature (owner)
{
    chooseFile = [this] (const FileRequest& request, std::function<void (const juce::File&)> chosen)
    { launchFileChooser (request, std::move (chosen)); };
}

// attach installs an error handler that captures this; without clearing it, a port failing later
// would call into a destroyed page.
MidiMapPage::~MidiMapPage()
{
    // The ports belong to the processor, which outlives this page.
    engine().getMidiOutputs().onError = nullptr;
}

// Can be null, so callers test it, or an entry obtained from it, before changing the map.
TV2MidiMapManager* MidiMapPage::map() const { return engine().getMidiMapManager(); }

//==============================================================================
void MidiMapPage::attach (EditorWidgets& widgets)
{
    table = widgets.find<VrnTableList> ("table_MidiMap");
    // The pointers are not kept, because registerRoutes reaches the buttons by their IDs.
    for (auto* id : { "btn_MidiMap_ResetSelected", "btn_MidiMap_ResetAll", "btn_MidiMap_Export", "btn_MidiMap_Import" })
        widgets.find<juce::Button> (id);

    // A port the user chose that cannot be opened.
    engine().getMidiOutputs().onError = [this] (const juce::String& text)
    { dialog().Open (VrnDialogWindow::selfClosingMessage, "Error", text, nullptr, false); };
}

void MidiMapPage::registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages)
{
    // Wraps an action that needs nothing from the event and ends the chain, so a click handled
    // here goes no further.
    const auto on = [] (std::function<void()> action)
    {
        return [action] (const UiEvent&)
        {
            action();
            return Chain::stop;
        };
    };

    ui.addIds (UiRow::midiMap, { "btn_MidiMap_ResetSelected" }, on ([this] { resetSelected(); }));
    ui.addIds (UiRow::midiMap, { "btn_MidiMap_ResetAll" }, on ([this] { resetAll(); }));
    ui.addIds (UiRow::midiMap, { "btn_MidiMap_Export" }, on ([this] { exportMap(); }));
    ui.addIds (UiRow::midiMap, { "btn_MidiMap_Import" }, on ([this] { importMap(); }));

    messages.add (EditorMessage::RefreshMidiMap, [this] (const juce::String&) { CreateMidiMap(); });
}

juce::Component* MidiMapPage::getMidiOutputPanel (int& height)
{
    // Built once and kept by the page; the caller gets a borrowed pointer, valid only while the
    // page lives. The height is written on later calls too.
    if (midiOutputPanel == nullptr)
        midiOutputPanel = std::make_unique<MultiMidiOutPanel> (engine().getMidiOutputs());

    height = MultiMidiOut::totalHeight;
    return midiOutputPanel.get();
}

//==============================================================================
void MidiMapPage::CreateMidiMap()
{
    // attach may have found no table, so it is looked up again here.
    if (table == nullptr)
        table = ui().getVrnTableList ("table_MidiMap");
    if (table == nullptr)
        return;

    selectedMidiMapRow = -1;

    // Assigning replaces the earlier callbacks, so repeated refreshes do not stack up handlers.
    table->getCellText = [this] (int columnId, int row) { return getCellText (columnId, row); };
    table->onCellTextChanged = [this] (int columnId, int row, juce::String text) { cellEdited (columnId, row, text); };
    table->onRowDoubleClicked = [this] (int row) { learn (row); };
    table->onSelectionChanged = [this] (int row) { selectedMidiMapRow = row; };

    // Without a manager the table is simply empty.
    table->setNumRows (map() != nullptr ? map()->getNumEntries() : 0);
    // Drops a selection that the callback above may have recorded while the rows were being set.
    selectedMidiMapRow = -1;

    // The touch style's text entry covers the whole user interface.
    if (auto* overlay = table->getOverlayEditor())
    {
        // addChildComponent leaves the visibility as it is, so binding the table does not by
        // itself bring the text entry up.
        ui().addChildComponent (overlay);
        overlay->setBounds (ui().getLocalBounds());
    }
}

juce::String MidiMapPage::getCellText (int columnId, int row) const
{
    const auto* entry = map() != nullptr ? map()->getEntry (row) : nullptr;

    switch (columnId)
    {
        case nameColumn:
            // Names come from the fixed default table, not from the entry, so they show even
            // without a manager. The range test must precede the cast, which would turn a negative
            // row into a huge index.
            return juce::isPositiveAndBelow (row, TV2MidiControl::numDefaultEntries)
                       ? TV2MidiControl::DefaultMidiMap[(size_t) row].Name
                       : juce::String();

        case channelColumn:
        {
            // Loaded once, so the test and the text use the same value; a missing entry reads as
            // 0, "OMNI".
            const auto channel = entry != nullptr ? entry->Channel.load() : 0;
            return channel == 0 ? juce::String ("OMNI") : juce::String (channel);
        }

        case numberColumn:
        {
            // Only negative values mean "OFF": 0 is a real number and shows as "0".
            const auto number = entry != nullptr ? entry->Number.load() : -1;
            return number < 0 ? juce::String ("OFF") : juce::String (number);
        }

        default:
            return {};
    }
}

void MidiMapPage::cellEdited (int columnId, int row, const juce::String& typed)
{
    const auto* entry = map() != nullptr ? map()->getEntry (row) : nullptr;
    if (entry == nullptr)
        return;

    // Any text containing "off" counts as -1, which gives "OFF" in the number column and "OMNI" in
    // the channel column.
    const auto text = typed.containsIgnoreCase ("OFF") ? juce::String ("-1") : typed;
    if (! text.containsOnly ("-0123456789"))
    {
        // Refused: the cell shows the entry's value again.
        table->getTable().updateContent();
        return;
    }

    const auto value = SafeFiles::leadingInt (text);
    // setChannelAndNumber takes both values, so the one not edited is passed on as it stands.
    auto channel = entry->Channel.load();
    auto number = entry->Number.load();

    // A typed channel of 20 is stored as 16, and -3 as 0. A typed number of 200 becomes 127 and -5
    // becomes -1; empty text turns the number off by its own test, whatever leadingInt makes of
    // it.
    if (columnId == channelColumn)
        channel = value <= 0 ? 0 : juce::jmin (value, 16);
    else if (columnId == numberColumn)
        number = text.isEmpty() || value < 0 ? -1 : juce::jmin (value, 127);

    if (columnId == channelColumn || columnId == numberColumn)
        map()->setChannelAndNumber (row, channel, number);

    // No null test is needed for the manager, since the entry above came from it.
    table->setNumRows (map()->getNumEntries());
}

void MidiMapPage::learn (int row)
{
    if (map() != nullptr)
        map()->applyLearnedControl (row);

    if (table != nullptr)
        table->setNumRows (map() != nullptr ? map()->getNumEntries() : 0);
}

//==============================================================================
void MidiMapPage::resetSelected()
{
    // Acts at once, without the question resetAll asks; with no row selected nothing happens.
    if (selectedMidiMapRow >= 0 && map() != nullptr)
        map()->MidiMap_ResetSelected (selectedMidiMapRow);
}

void MidiMapPage::resetAll()
{
    dialog().Open (VrnDialogWindow::question, "RESET MAP?",
                   "Are you sure you want to reset the whole MIDI MAP to factory defaults?",
                   [this, alive = std::weak_ptr<bool> (alive)] (bool ok)
                   {
                       // alive must be tested before map(), which reaches the engine through this
                       // page.
                       if (ok && ! alive.expired() && map() != nullptr)
                           map()->resetWholeMap();
                   },
                   true);
}

void MidiMapPage::exportMap()
{
    chooseAndUse ({ "Export Map File", juce::File (editor.lastUserDirectory + "/" + exportFileName), "*.xml", true },
                  [this] (const juce::File& chosen)
                  {
                      // A failed export leaves a file that was there as it was.
                      if (map() != nullptr && map()->exportToFile (chosen))
                          return true;
                      // A missing manager is reported in the same way as a failed write.
                      dialog().Open (VrnDialogWindow::warning, "ERROR!", "There was an error while exporting the file.",
                                     nullptr, true);
                      // False keeps the last folder unchanged.
                      return false;
                  });
}

void MidiMapPage::importMap()
{
    chooseAndUse ({ "Import Map File", juce::File (editor.lastUserDirectory), "*.xml", false },
                  [this] (const juce::File& chosen)
                  {
                      // The manager clamps the imported values and saves the map at once.
                      if (map() != nullptr && map()->importFromFile (chosen))
                          CreateMidiMap();
                      else
                          dialog().Open (VrnDialogWindow::warning, "LOAD ERROR",
                                         "There was an error while loading the file you've provided.", nullptr,
                                         true);
                      return true;  // the folder looked in is kept, whatever the file held
                  });
}

void MidiMapPage::chooseAndUse (const FileRequest& request, std::function<bool (const juce::File&)> use)
{
    // The chooser may answer after this method has returned, so use is moved into the callback and
    // not held by reference.
    chooseFile (request,
                [this, use = std::move (use), alive = std::weak_ptr<bool> (alive)] (const juce::File& chosen)
                {
                    // Even the focus message below needs the page, since editor is reached through
                    // it.
                    if (alive.expired())
                        return;

                    // An empty File means the user cancelled. The order matters: use runs only on
                    // a real file, and the folder is remembered only if it returns true.
                    if (chosen != juce::File() && use (chosen))
                        rememberFolderOf (chosen);

                    editor.sendActionMessage ("grabKeyboardFocus");
                });
}

void MidiMapPage::rememberFolderOf (const juce::File& chosen)
{
    editor.rememberFolder ("lastUserDirectory", chosen.getParentDirectory());
}

// Reached only through chooseFile, so replacing that function bypasses the editor's chooser
// entirely.
void MidiMapPage::launchFileChooser (const FileRequest& request, std::function<void (const juce::File&)> chosen)
{
    using Mode = VrnFileChooser::Mode;
    editor.fileChooser.launch ({ request.title, request.start, request.patterns, request.save ? Mode::saveFile : Mode::openFile },
                               VrnFileChooser::firstFile (std::move (chosen)));
}
