#pragma once

#include "editor/EditorFeature.h"

#include <atomic>
#include <functional>
#include <memory>

class VrnFileDownloader;
namespace TV2DataSets { struct SetListStructure; struct SongStructure; }

/** Songs and set lists exchanged as packages, unpacked set-list folders
    imported, and the demo set list downloaded. Owned by the editor; message
    thread only.

    The archive work runs on a worker thread behind the dialog's wait box; the
    library changes (the new song or set list, the selection, the save) are
    made on the message thread once the worker has ended. Destroying the page
    stops the worker and waits for it: a stopped import deletes the media it
    had written, a stopped export leaves no package file. */
class Packages : public EditorFeature
{
public:
    explicit Packages (PluginProjectAudioProcessorEditor& owner);
    ~Packages() override;

    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** The song commands EXPORT and IMPORT: the current song into a package
        file, a package file as a new song of the current set list. */
    void exportSong();
    void importSong();

    /** The set-list commands EXPORT and IMPORT: the current set list into a
        package file, a package file as a new, current set list. */
    void exportSetList();
    void importSetList();

    /** Imports an unpacked set-list folder as a new, current set list (in the
        background); then runs done (may be empty) with the outcome. */
    void doImportSetList (const juce::URL& folder, std::function<void (bool)> done = {});

    /** Asks before downloading the demo set list from the address of the
        global option "demoSetListURL" (none by default), then downloads,
        unpacks into a fresh temporary folder and imports it behind the
        downloader's panel; a tap on the panel offers to stop. The archive
        and the unpacked folder are deleted afterwards. */
    void DownloadDemoSetList();

    /** The demo download's downloader while it shows (faded out once it
        ended, until the next download); null otherwise. */
    VrnFileDownloader* downloaderPanel = nullptr;

    /** Shows a file chooser and later calls back with the chosen file, or
        File() when the user cancelled. The editor's chooser by default;
        tests replace it. */
    std::function<void (const juce::String& title, const juce::File& start, bool save,
                        std::function<void (const juce::File&)>)> chooseFile;

    /** The media folder of a song of a set list (File() and why when it can
        have none); the library's own when empty (tests set it). */
    std::function<juce::File (const TV2DataSets::SetListStructure&, const TV2DataSets::SongStructure&, juce::String*)>
        mediaFolderFor;

    /** True while a worker runs. */
    bool isBusy() const;

private:
    class Job;

    void startJob (std::function<void (const std::atomic<bool>& stop)> work);
    void whenDone (std::function<void()> onMessageThread);
    void rememberFolderOf (const juce::File& chosen);
    std::function<juce::File (const TV2DataSets::SetListStructure&, const TV2DataSets::SongStructure&, juce::String*)>
        mediaFolders() const;

    /** Adds a new set list (it becomes current), saves it and selects its first song. */
    void addImportedSetList (std::unique_ptr<TV2DataSets::SetListStructure> setList);

    void onDemoDownloadConfirmed (bool ok);
    void onDownloadPanelClicked (const juce::MouseEvent&);
    void onDemoDownloadDone (int downloadNumber, const juce::String& word);
    void removeDemoFolder();

    std::unique_ptr<Job> job;
    std::unique_ptr<VrnFileDownloader> downloader;
    int demoDownloadNumber = 0;
    bool demoEnded = true;
    juce::File demoFolder;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (Packages)
};
