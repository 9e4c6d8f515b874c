#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class NativeMessageBoxes;

/** The program's file and folder choosers: the editor owns one, and every
    page asks it. Each launch replaces the chooser that was showing (it
    closes without an answer), and so does destroying this object.
    Message thread only.

    With a desktop chooser installed the framework shows it. Without one the
    framework's own dialog would join the name in its box to the folder it
    shows with File::getChildFile, which reads a name that begins with "~"
    as a home folder: a proposed or typed "~Intro.zip" came back as
    "/~Intro.zip" at the filesystem root, and a listed "~Bass.wav" could not
    be picked. So this class shows the framework's file browser in a dialog
    of its own, which joins the name through MediaFolders, whatever its
    first character, and refuses with its reason a name that cannot be a
    file there. */
class VrnFileChooser
{
public:
    enum class Mode
    {
        openFile,   ///< one existing file
        openFiles,  ///< one or more existing files
        saveFile,   ///< one file to write; asks before an existing one is replaced
        chooseFolder
    };

    struct Request
    {
        juce::String title;
        /** A folder to show, or a file: its folder is shown and its name proposed. */
        juce::File start;
        /** Wildcards separated by ";" or ","; empty for every file. */
        juce::String patterns;
        Mode mode = Mode::openFile;
    };

    /** The chosen files (a folder in chooseFolder mode); empty when the user
        cancelled. Called on the message thread, after the chooser closed. */
    using Chosen = std::function<void (const juce::Array<juce::File>&)>;

    enum class Dialog
    {
        desktopWhenInstalled,  ///< the desktop's chooser when there is one, else the own dialog
        ownAlways              ///< always the own dialog (tests drive it)
    };

    explicit VrnFileChooser (Dialog dialog = Dialog::desktopWhenInstalled);
    ~VrnFileChooser();

    void launch (const Request& request, Chosen chosen);

    /** For a single choice: calls use with the file chosen, or with File()
        when the user cancelled. */
    static Chosen firstFile (std::function<void (const juce::File&)> use);

    /** Whether the next launch shows the own dialog or the desktop's. */
    void setDialog (Dialog dialog) { which = dialog; }

    /** The own dialog's window while it shows; null otherwise. */
    juce::Component* getOwnDialog() const;

    /** The boxes that the own dialog's questions and refusals use; the
        platform's when null. */
    void setMessageBoxes (NativeMessageBoxes* boxes) { messageBoxes = boxes; }

    /** The file that a text typed (or a file picked) in a folder's browser
        names, for every key that answers and for Return alike: an absolute
        path stays as it is; anything else is a relative path of names, each
        joined to the folder as it reads (no "~" is a home folder). File()
        when it cannot name a file there (an empty name, ".", "..", a control
        character, a name longer than 255 bytes, a folder that is not an
        absolute path); then whyNot, when given, says why. */
    static juce::File fileNamedIn (const juce::File& folder, const juce::String& text, juce::String* whyNot = nullptr);

private:
    class OwnDialog;

    bool usesOwnDialog() const;

    Dialog which;
    NativeMessageBoxes* messageBoxes = nullptr;
    std::unique_ptr<juce::FileChooser> desktopChooser;
    std::unique_ptr<OwnDialog> ownDialog;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (VrnFileChooser)
};
