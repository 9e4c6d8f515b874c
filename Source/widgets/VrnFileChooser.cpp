#include "widgets/VrnFileChooser.h"

#include "library/MediaFolders.h"
#include "widgets/NativeMessageBoxes.h"

namespace
{
int browserFlags (VrnFileChooser::Mode mode)
{
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    switch (mode)
    {
        case VrnFileChooser::Mode::openFiles:
            return Flags::openMode | Flags::canSelectFiles | Flags::canSelectMultipleItems;
        case VrnFileChooser::Mode::saveFile:
            return Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting;
        case VrnFileChooser::Mode::chooseFolder:
            return Flags::openMode | Flags::canSelectDirectories;
        case VrnFileChooser::Mode::openFile:
        default:
            return Flags::openMode | Flags::canSelectFiles;
    }
}

/** A browser's first child of this kind: its only text editor is the box
    that holds the chosen name, its only file list the list. */
template <typename Kind>
Kind* childOf (const juce::FileBrowserComponent& browser)
{
    for (auto* child : browser.getChildren())
        if (auto* kind = dynamic_cast<Kind*> (child))
            return kind;
    return nullptr;
}

/** Why `file` cannot be written: the folder it would go in is missing (or
    is a file); empty when that folder is there. Nothing is made. */
juce::String whyNoFolderFor (const juce::File& file)
{
    auto folder = file.getParentDirectory(), missing = juce::File();
    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
    {
        missing = folder;
        folder = folder.getParentDirectory();
    }
    if (missing == juce::File())
        return {};
    return missing.exists() ? "\"" + missing.getFileName() + "\" in " + folder.getFullPathName() + " is a file, not a folder"
                            : "there is no folder \"" + missing.getFileName() + "\" in " + folder.getFullPathName();
}

/** A typed text as a message quotes it: a long one is cut, so that the box
    that tells of it fits its window. */
juce::String quoted (const juce::String& text)
{
    constexpr int longest = 48;
    return "\"" + (text.length() > longest ? text.substring (0, longest - 8) + "..." + text.getLastCharacters (5) : text) + "\"";
}

bool anyWindowIsAlwaysOnTop()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i); window != nullptr && window->isAlwaysOnTop())
            return true;
    return false;
}

//==============================================================================
/** The framework's file browser, told what is picked and typed by the names
    its listing holds: the framework builds each listed file, and the file
    named in its box, with getChildFile. */
class NamedFileBrowser final : public juce::FileBrowserComponent
{
public:
    NamedFileBrowser (VrnFileChooser::Mode m, const juce::File& start, const juce::FileFilter* filter)
        : juce::FileBrowserComponent (browserFlags (m), start, filter, nullptr), mode (m), nameBox (childOf<juce::TextEditor> (*this))
    {
        jassert (nameBox != nullptr);

        // The framework would join the typed text with getChildFile.
        if (nameBox != nullptr)
        {
            nameBox->onReturnKey = [this] { returnPressed(); };
            nameBox->onEscapeKey = [this]
            {
                if (onEscape != nullptr)
                    onEscape();
            };
        }

        // The path box reads a path below the folder shown as the name box
        // does; any other path as the framework reads it ("~/" is the home
        // folder), but it never shows a relative folder, nor one that the
        // framework found below the working folder.
        if (auto* pathBox = childOf<juce::ComboBox> (*this))
            pathBox->onChange = [this, pathBox, frameworkChange = pathBox->onChange]
            {
                const auto shown = getRoot();
                const auto text = pathBox->getText().trim().unquoted();
                const bool listed = pathBox->getSelectedId() > 0;
                if (const auto below = VrnFileChooser::fileNamedIn (shown, text); ! listed && below.isDirectory())
                    setRoot (below);
                else if ((listed || MediaFolders::isAbsolutePath (text) || text.startsWith ("~/") || text == "~")
                         && frameworkChange != nullptr)
                    frameworkChange();

                if (! MediaFolders::isAbsolutePath (getRoot().getFullPathName()))
                    setRoot (shown);
                pathBox->setText (getRoot().getFullPathName(), juce::dontSendNotification);
            };
    }

    /** Runs when the browser changed the name in its box itself (its
        listeners hear of a new text or folder). */
    std::function<void()> onChange;
    /** Runs on a double click on a file, or Return in the name box on a
        text that names no folder. */
    std::function<void()> onConfirm;
    /** Runs on Escape in the name box. */
    std::function<void()> onEscape;

    juce::String typedName() const { return nameBox != nullptr ? nameBox->getText() : juce::String(); }

    /** The rows picked in the list, as files of the folder shown. */
    juce::Array<juce::File> pickedFiles() const
    {
        juce::Array<juce::File> files;
        auto* list = childOf<juce::FileListComponent> (*this);
        if (list == nullptr)
            return files;

        const auto& listing = list->directoryContentsList;
        const auto rows = list->getSelectedRows();
        for (int i = 0; i < rows.size(); ++i)
        {
            juce::DirectoryContentsList::FileInfo info;
            if (listing.getFileInfo (rows[i], info))
                if (const auto file = MediaFolders::childFile (listing.getDirectory(), info.filename); file != juce::File())
                    files.add (file);
        }
        return files;
    }

    /** What the browser names now: the files picked from its list (several
        files), the folder it shows (folders, with no name typed), or the
        name in its box joined to that folder. Empty when that names nothing
        a chooser of this mode may answer with; then whyNot, when given,
        says why where the text cannot name a file to save or open. */
    juce::Array<juce::File> chosenFiles (juce::String* whyNot = nullptr) const
    {
        if (mode == VrnFileChooser::Mode::openFiles)
        {
            juce::Array<juce::File> files;
            for (const auto& file : pickedFiles())
                if (file.existsAsFile())
                    files.add (file);
            return files;
        }

        const auto name = typedName();
        if (name.isEmpty())
            return mode == VrnFileChooser::Mode::chooseFolder && getRoot().isDirectory() ? juce::Array<juce::File> { getRoot() }
                                                                                        : juce::Array<juce::File>();

        juce::String why;
        const auto file = VrnFileChooser::fileNamedIn (getRoot(), name, &why);
        if (file != juce::File() && mode == VrnFileChooser::Mode::saveFile && ! file.isDirectory())
            why = whyNoFolderFor (file);

        const bool usable = file != juce::File() && why.isEmpty()
                            && (mode == VrnFileChooser::Mode::chooseFolder ? file.isDirectory()
                                : mode == VrnFileChooser::Mode::saveFile   ? ! file.isDirectory()
                                                                           : file.existsAsFile());
        if (! usable && whyNot != nullptr)
            *whyNot = why;
        return usable ? juce::Array<juce::File> { file } : juce::Array<juce::File>();
    }

    void selectionChanged() override
    {
        juce::FileBrowserComponent::selectionChanged();

        // The framework passes over a picked name that its getChildFile
        // misreads; the box shows what is picked, whatever the name.
        juce::StringArray names;
        for (const auto& file : pickedFiles())
            if (file.isDirectory() ? mode == VrnFileChooser::Mode::chooseFolder : mode != VrnFileChooser::Mode::chooseFolder)
                names.add (file.getFileName());
        if (nameBox != nullptr && ! names.isEmpty())
            nameBox->setText (names.joinIntoString (", "), false);

        if (onChange != nullptr)
            onChange();
    }

    // A double click on a row (or Return in the list) opens a folder or
    // answers with the file; the box keeps an earlier name when the row is a
    // folder.
    void fileDoubleClicked (const juce::File&) override
    {
        const auto picked = pickedFiles();
        if (picked.size() == 1 && picked.getFirst().isDirectory())
            openFolder (picked.getFirst(), mode == VrnFileChooser::Mode::chooseFolder);
        else if (onConfirm != nullptr)
            onConfirm();
    }

private:
    // Return in the name box: a text that names a folder opens it; any
    // other text answers as Save (or Open) does.
    void returnPressed()
    {
        const auto named = VrnFileChooser::fileNamedIn (getRoot(), typedName());
        if (named.isDirectory())
            openFolder (named, true);
        else if (onConfirm != nullptr)
            onConfirm();
    }

    void openFolder (const juce::File& folder, bool clearName)
    {
        setRoot (folder);
        if (clearName && nameBox != nullptr)
            nameBox->setText ({}, false);
        if (onChange != nullptr)
            onChange();
    }

    const VrnFileChooser::Mode mode;
    juce::TextEditor* const nameBox;
};
} // namespace

//==============================================================================
/** The browser in a window laid out as the framework's own file dialog: the
    title above it, Cancel and Save (or Open) below. */
class VrnFileChooser::OwnDialog final : public juce::ResizableWindow, private juce::FileBrowserListener
{
public:
    OwnDialog (const Request& request, NativeMessageBoxes& boxes,
               std::function<void (const juce::Array<juce::File>&)> onFinished)
        : juce::ResizableWindow (request.title,
                                 juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::AlertWindow::backgroundColourId),
                                 true),
          mode (request.mode),
          messageBoxes (boxes),
          finished (std::move (onFinished)),
          filter (mode == Mode::chooseFolder ? juce::String() : (request.patterns.isEmpty() ? juce::String ("*") : request.patterns),
                  mode == Mode::chooseFolder ? "*" : juce::String(), {}),
          browser (mode, request.start, &filter),
          content (request.title, browser)
    {
        content.okButton.setButtonText (browser.getActionVerb());
        content.okButton.onClick = [this] { confirm(); };
        content.cancelButton.onClick = [this] { finish ({}); };
        browser.onChange = [this] { selectionChanged(); };
        browser.onConfirm = [this] { confirm(); };
        browser.onEscape = [this] { finish ({}); };
        browser.addListener (this);

        setContentNonOwned (&content, false);
        setResizable (true, true);
        setResizeLimits (300, 300, 1200, 1000);
        setAlwaysOnTop (anyWindowIsAlwaysOnTop());
        centreWithSize (600, 500);
        selectionChanged();
        setVisible (true);
        enterModalState (true, nullptr, false);
    }

    ~OwnDialog() override
    {
        browser.removeListener (this);
        exitModalState (0);
    }

    void userTriedToCloseWindow() override { finish ({}); }

    // Escape closes the dialog from wherever the focus is; the name box
    // keeps Escape for itself and so calls onEscape.
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (! key.isKeyCode (juce::KeyPress::escapeKey))
            return juce::ResizableWindow::keyPressed (key);
        finish ({});
        return true;
    }

private:
    struct Content final : juce::Component
    {
        Content (const juce::String& title, juce::FileBrowserComponent& b) : juce::Component (title), browser (b)
        {
            addAndMakeVisible (browser);
            addAndMakeVisible (okButton);
            addAndMakeVisible (cancelButton);
            okButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
            setInterceptsMouseClicks (false, true);
        }

        void paint (juce::Graphics& g) override
        {
            header.draw (g, getLocalBounds().reduced (6).removeFromTop ((int) header.getHeight()).toFloat());
        }

        void resized() override
        {
            constexpr int buttonHeight = 26;
            header.createLayout (getLookAndFeel().createFileChooserHeaderText (getName(), {}), (float) getWidth() - 12.0f);

            auto area = getLocalBounds();
            area.removeFromTop (juce::roundToInt (header.getHeight()) + 10);
            browser.setBounds (area.removeFromTop (area.getHeight() - buttonHeight - 20));
            auto buttons = area.reduced (16, 10);
            okButton.changeWidthToFitText (buttonHeight);
            okButton.setBounds (buttons.removeFromRight (okButton.getWidth() + 16));
            buttons.removeFromRight (16);
            cancelButton.changeWidthToFitText (buttonHeight);
            cancelButton.setBounds (buttons.removeFromRight (cancelButton.getWidth()));
        }

        juce::FileBrowserComponent& browser;
        juce::TextButton okButton, cancelButton { "Cancel" };
        juce::TextLayout header;
    };

    /** A name that cannot be a file in the folder shown still lets Save be
        pressed, so that the user is told why. */
    bool canConfirm() const
    {
        if (mode != Mode::saveFile)
            return ! browser.chosenFiles().isEmpty();
        const auto name = browser.typedName();
        return name.isNotEmpty() && ! fileNamedIn (browser.getRoot(), name).isDirectory();
    }

    void confirm()
    {
        if (! canConfirm())
            return;

        juce::String whyNot;
        const auto files = browser.chosenFiles (&whyNot);
        if (files.isEmpty())
        {
            messageBoxes.showMessage (NativeMessageBoxes::Icon::warning, "CHOOSE ANOTHER NAME",
                                      quoted (browser.typedName()) + " cannot be the name of a file in "
                                          + browser.getRoot().getFullPathName() + (whyNot.isEmpty() ? "" : ": " + whyNot)
                                          + ".\nPlease choose another name.",
                                      this);
            return;
        }

        if (mode == Mode::saveFile && files.getFirst().exists())
        {
            messageBoxes.askOkCancel ("File already exists",
                                      "There's already a file called: " + files.getFirst().getFullPathName()
                                          + "\n\nAre you sure you want to overwrite it?",
                                      this,
                                      [safe = juce::Component::SafePointer<OwnDialog> (this), files] (bool ok)
                                      {
                                          if (ok && safe != nullptr)
                                              safe->finish (files);
                                      });
            return;
        }

        finish (files);
    }

    void finish (const juce::Array<juce::File>& files)
    {
        if (done)
            return;
        done = true;
        exitModalState (0);
        setVisible (false);
        if (finished != nullptr)
            finished (files);
    }

    // A new name typed into the box, or a new folder, reaches the browser's
    // listeners only.
    void selectionChanged() override { content.okButton.setEnabled (canConfirm()); }
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override {}
    void browserRootChanged (const juce::File&) override { selectionChanged(); }

    const Mode mode;
    NativeMessageBoxes& messageBoxes;
    std::function<void (const juce::Array<juce::File>&)> finished;
    bool done = false;

    juce::WildcardFileFilter filter;
    NamedFileBrowser browser;
    Content content;

    JUCE_DECLARE_NON_COPYABLE (OwnDialog)
};

//==============================================================================
VrnFileChooser::VrnFileChooser (Dialog dialog) : which (dialog) {}

VrnFileChooser::~VrnFileChooser()
{
    *alive = false;
    ownDialog.reset();
    desktopChooser.reset();
}

bool VrnFileChooser::usesOwnDialog() const
{
    return which == Dialog::ownAlways || ! juce::FileChooser::isPlatformDialogAvailable();
}

void VrnFileChooser::launch (const Request& request, Chosen chosen)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A relative folder would be read from the working folder.
    auto shown = request;
    if (! MediaFolders::isAbsolutePath (shown.start.getFullPathName()))
        shown.start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    // The chooser that was showing closes without an answer.
    *alive = false;
    alive = std::make_shared<bool> (true);
    ownDialog.reset();
    desktopChooser.reset();

    // The answer comes once the chooser has closed, never from inside it, so
    // that the answer may launch the next chooser.
    auto deliver = [token = std::weak_ptr<bool> (alive), chosen = std::move (chosen)] (const juce::Array<juce::File>& files)
    {
        juce::MessageManager::callAsync ([token, chosen, files]
        {
            if (auto a = token.lock(); a != nullptr && *a && chosen != nullptr)
                chosen (files);
        });
    };

    if (usesOwnDialog())
    {
        ownDialog = std::make_unique<OwnDialog> (shown, messageBoxes != nullptr ? *messageBoxes : NativeMessageBoxes::platform(),
                                                 std::move (deliver));
        return;
    }

    desktopChooser = std::make_unique<juce::FileChooser> (shown.title, shown.start, shown.patterns);
    desktopChooser->launchAsync (browserFlags (shown.mode),
                                 [deliver = std::move (deliver)] (const juce::FileChooser& chooser) { deliver (chooser.getResults()); });
}

VrnFileChooser::Chosen VrnFileChooser::firstFile (std::function<void (const juce::File&)> use)
{
    return [use = std::move (use)] (const juce::Array<juce::File>& files)
    {
        if (use != nullptr)
            use (files.isEmpty() ? juce::File() : files.getFirst());
    };
}

juce::Component* VrnFileChooser::getOwnDialog() const
{
    return ownDialog != nullptr && ownDialog->isVisible() ? ownDialog.get() : nullptr;
}

juce::File VrnFileChooser::fileNamedIn (const juce::File& folder, const juce::String& text, juce::String* whyNot)
{
    if (! MediaFolders::isAbsolutePath (text))
        return MediaFolders::isAbsolutePath (folder.getFullPathName()) ? MediaFolders::childPath (folder, text, whyNot) : juce::File();

    const juce::File file (text);
    if (const auto why = MediaFolders::whyNotAFileName (file.getFileName()); why.isNotEmpty() && file.getParentDirectory() != file)
    {
        if (whyNot != nullptr)
            *whyNot = why;
        return {};
    }
    return file;
}
