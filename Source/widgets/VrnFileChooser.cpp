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

/** The text box of a browser that holds the chosen name: its only text
    editor. */
juce::TextEditor* nameBoxOf (juce::FileBrowserComponent& browser)
{
    for (auto* child : browser.getChildren())
        if (auto* box = dynamic_cast<juce::TextEditor*> (child))
            return box;
    return nullptr;
}

bool anyWindowIsAlwaysOnTop()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i); window != nullptr && window->isAlwaysOnTop())
            return true;
    return false;
}
} // namespace

//==============================================================================
/** The framework's file browser in a dialog window whose answer is worked
    out here: the name in the browser's box joined to the folder it shows by
    fileNamedIn, never by the browser's own getSelectedFile. */
class VrnFileChooser::OwnDialog final : public juce::DialogWindow, private juce::FileBrowserListener
{
public:
    OwnDialog (const Request& request, NativeMessageBoxes& boxes,
               std::function<void (const juce::Array<juce::File>&)> onFinished)
        : juce::DialogWindow (request.title,
                              juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::AlertWindow::backgroundColourId),
                              true, true),
          mode (request.mode),
          messageBoxes (boxes),
          finished (std::move (onFinished)),
          filter (mode == Mode::chooseFolder ? juce::String() : (request.patterns.isEmpty() ? juce::String ("*") : request.patterns),
                  mode == Mode::chooseFolder ? "*" : juce::String(), {}),
          browser (browserFlags (mode), request.start, &filter, nullptr),
          nameBox (nameBoxOf (browser))
    {
        jassert (nameBox != nullptr);

        okButton.setButtonText (browser.getActionVerb());
        okButton.onClick = [this] { confirm(); };
        cancelButton.onClick = [this] { finish ({}); };

        content.addAndMakeVisible (browser);
        content.addAndMakeVisible (okButton);
        content.addAndMakeVisible (cancelButton);
        content.onResize = [this] { layOut(); };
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

    void closeButtonPressed() override { finish ({}); }

    bool escapeKeyPressed() override
    {
        finish ({});
        return true;
    }

private:
    struct Content : juce::Component
    {
        std::function<void()> onResize;
        void resized() override
        {
            if (onResize != nullptr)
                onResize();
        }
    };

    void layOut()
    {
        constexpr int buttonHeight = 26;
        auto area = content.getLocalBounds();
        browser.setBounds (area.removeFromTop (area.getHeight() - buttonHeight - 20));
        auto buttons = area.reduced (16, 10);
        okButton.changeWidthToFitText (buttonHeight);
        okButton.setBounds (buttons.removeFromRight (okButton.getWidth() + 16));
        buttons.removeFromRight (16);
        cancelButton.changeWidthToFitText (buttonHeight);
        cancelButton.setBounds (buttons.removeFromRight (cancelButton.getWidth()));
    }

    juce::String typedName() const { return nameBox != nullptr ? nameBox->getText() : juce::String(); }

    /** What the browser names now: the files picked from its list (several
        files), the folder it shows (folders, with no name typed), or the
        name in its box joined to that folder. Empty when that names nothing
        this chooser may answer with. */
    juce::Array<juce::File> chosenFiles() const
    {
        if (mode == Mode::openFiles)
        {
            // The box is read only here; the browser keeps the files picked
            // from its list with their whole paths.
            juce::Array<juce::File> files;
            for (int i = 0; i < browser.getNumSelectedFiles(); ++i)
                if (const auto file = browser.getSelectedFile (i); file.existsAsFile())
                    files.add (file);
            return files;
        }

        const auto name = typedName();
        if (name.isEmpty())
            return mode == Mode::chooseFolder && browser.getRoot().isDirectory() ? juce::Array<juce::File> { browser.getRoot() }
                                                                                 : juce::Array<juce::File>();

        const auto file = fileNamedIn (browser.getRoot(), name);
        const bool usable = mode == Mode::chooseFolder ? file.isDirectory()
                          : mode == Mode::saveFile     ? file != juce::File() && ! file.isDirectory()
                                                       : file.existsAsFile();
        return usable ? juce::Array<juce::File> { file } : juce::Array<juce::File>();
    }

    /** A name that cannot be a file in the folder shown still lets Save be
        pressed, so that the user is told why. */
    bool canConfirm() const
    {
        if (mode != Mode::saveFile)
            return ! chosenFiles().isEmpty();
        return typedName().isNotEmpty() && ! fileNamedIn (browser.getRoot(), typedName()).isDirectory();
    }

    void confirm()
    {
        if (! canConfirm())
            return;

        const auto files = chosenFiles();
        if (files.isEmpty())
        {
            messageBoxes.showMessage (NativeMessageBoxes::Icon::warning, "CHOOSE ANOTHER NAME",
                                      "\"" + typedName() + "\" cannot be the name of a file in "
                                          + browser.getRoot().getFullPathName() + ".\nPlease choose another name.",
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

    void selectionChanged() override { okButton.setEnabled (canConfirm()); }
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void browserRootChanged (const juce::File&) override { selectionChanged(); }

    // A double click on a file, or Return in the name box: the browser's own
    // idea of the file is ignored, as it is for Save and Open.
    void fileDoubleClicked (const juce::File&) override
    {
        selectionChanged();
        confirm();
    }

    const Mode mode;
    NativeMessageBoxes& messageBoxes;
    std::function<void (const juce::Array<juce::File>&)> finished;
    bool done = false;

    Content content;
    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    juce::TextEditor* nameBox;
    juce::TextButton okButton, cancelButton { "Cancel" };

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
        ownDialog = std::make_unique<OwnDialog> (request, messageBoxes != nullptr ? *messageBoxes : NativeMessageBoxes::platform(),
                                                 std::move (deliver));
        return;
    }

    desktopChooser = std::make_unique<juce::FileChooser> (request.title, request.start, request.patterns);
    desktopChooser->launchAsync (browserFlags (request.mode),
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

juce::File VrnFileChooser::fileNamedIn (const juce::File& folder, const juce::String& name)
{
    if (name.startsWithChar ('/'))
        return juce::File (name);
    return MediaFolders::childPath (folder, name);
}
