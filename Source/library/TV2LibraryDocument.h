#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <unordered_map>

/** The library file as the library writer knows it: the parsed tree of the
    file as it last read or wrote it, which file that was (device, inode, size
    and times), and the text of each element two levels below the root (the
    songs of every set list), so that a save which rewrites one song makes the
    text of that song anew and writes the kept texts of the rest.

    The tree is what the saves asked so far make of the library. Section saves
    patch it and then tell the document which songs they rewrote in place
    (songChanged) or that elements were added or removed (structureChanged).
    Before each save the writer looks at the file on disk (examine): the file
    it wrote or read last is recognised without reading it; a file that
    someone else wrote or changed is read and parsed again, and its tree taken
    when it is a library.

    The text written is exactly the framework's default XML text of the whole
    tree (declaration, two-space indentation, attributes wrapped after 60
    characters) with every line ending in CR LF. The songs' texts go to the
    file from where they are kept, without being gathered first. (A tree in
    which an element follows text, which only a file written by hand can
    give, is written by the framework's writer as a whole.)

    Owned by the file manager and used only by the library writer's jobs (one
    at a time), apart from construction.
*/
class TV2LibraryDocument
{
public:
    TV2LibraryDocument() = default;

    /** Forgets everything when the library file is another one than before. */
    void useFile (const juce::File& libraryFile);
    const juce::File& getFile() const noexcept { return file; }

    //==============================================================================
    enum class Disk
    {
        missing,    // no file (or a folder where the file should be)
        known,      // the file this document last read or wrote
        library,    // a library someone else wrote: its tree is now the document's
        unreadable  // not a library; left as it is
    };

    /** Looks at the file. Another file than the known one is read and parsed;
        when it is a library its tree replaces the document's (unless keepTree
        is set, as for a whole save that replaces the tree). */
    Disk examine (bool keepTree = false);

    /** Which file a path leads to, and its size and times: any write to it,
        or another file put in its place, changes this. */
    struct Identity
    {
        juce::int64 device = 0, inode = 0, size = 0, modified = 0, changed = 0; // times in ns
        bool operator== (const Identity& other) const noexcept;
    };

    static std::optional<Identity> identityOf (const juce::File& file);

    bool hasTree() const noexcept { return root != nullptr; }
    juce::XmlElement* getRoot() const noexcept { return root.get(); }

    /** Takes a new tree: a whole save's, or the tree of the library file read
        at start-up (identity taken before the file was read). */
    void setTree (std::unique_ptr<juce::XmlElement> newRoot);
    void adoptFile (std::unique_ptr<juce::XmlElement> newRoot, std::optional<Identity> fileIdentity);

    /** Makes the texts of the songs that are not kept yet (ahead of the first
        save, or of a write). False when the tree has an element after text
        below a set list's song or in the frame, so that kept texts cannot be
        used. */
    bool prepareTexts();

    /** The text of this element (a child of a set list) must be made anew. */
    void songChanged (const juce::XmlElement* element);

    /** Elements were added or removed: every text is made anew. */
    void structureChanged();

    //==============================================================================
    /** Makes the backup "<library>.bak" the file that examine() found, when it
        was a library: the file's own data under the backup's name (a second
        link to it where the file system allows, otherwise a copy), replaced
        atomically. */
    bool backUpExaminedFile();

    /** Writes the tree's text through a temporary file renamed over the
        library file. The tree stays the document's whether or not this
        succeeds; only a written file becomes the known one. */
    bool write();

    /** Moves an unreadable library file aside; an invalid File on failure. */
    juce::File setAsideExaminedFile();

    static constexpr const char* rootTag = "TV2SetLists";

    /** The parsed library when the bytes are one (root TV2SetLists), else nullptr. */
    static std::unique_ptr<juce::XmlElement> parseLibrary (const juce::MemoryBlock& bytes);

private:
    struct KeptText
    {
        juce::MemoryBlock text;         // with the line end and indentation before it
        bool elementAfterText = false;  // in the element: its text is not usable
    };

    bool writeFramed (juce::OutputStream& out, const juce::XmlElement& element, int indent, int depth);
    const KeptText& keptText (const juce::XmlElement& element, int indent);
    juce::File backupFile() const;

    juce::File file;
    std::unique_ptr<juce::XmlElement> root;
    std::optional<Identity> known;  // the file this document last read or wrote
    Disk examined = Disk::missing;

    std::unordered_map<const juce::XmlElement*, KeptText> texts; // of the set lists' songs

    JUCE_DECLARE_NON_COPYABLE (TV2LibraryDocument)
};
