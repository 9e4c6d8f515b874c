// The library writer's view of the file: the text it writes from kept song
// texts is the framework's text of the whole tree, and files that someone
// else wrote are read again.
#include "support/LibraryFixtures.h"
#include "support/TestKit.h"

#include "library/SafeFiles.h"
#include "library/TV2LibraryDocument.h"

namespace
{
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    auto root = SafeFiles::parseXmlText (text);
    EXPECT_NE (root, nullptr) << text;
    return root;
}

juce::XmlElement* findTagged (juce::XmlElement& root, const juce::String& tag)
{
    if (root.getTagName() == tag)
        return &root;
    for (auto* child : root.getChildIterator())
        if (auto* found = findTagged (*child, tag))
            return found;
    return nullptr;
}
} // namespace

class LibraryDocumentTest : public testkit::TempHomeTest
{
protected:
    juce::File file() const { return scratch().getChildFile ("Tovrana2SetLists.xml"); }

    /** Writes the document and expects the framework's text of its tree. */
    void expectFrameworkText (TV2LibraryDocument& document)
    {
        ASSERT_TRUE (document.write());
        EXPECT_EQ (bytesOf (file()).toString().replace ("\r", "\\r"),
                   testkit::libraryFileText (*document.getRoot()).toString().replace ("\r", "\\r"));
    }
};

TEST_F (LibraryDocumentTest, WrittenTextIsTheFrameworksTextOfTheWholeTreeAlsoAfterSongsChange)
{
    const juce::String longValue = juce::String::repeatedString ("x", 70);
    const char* libraries[] = {
        "<TV2SetLists/>",
        "<TV2SetLists><Global/><SetList Name=\"empty\"/></TV2SetLists>",
        // Songs with marker texts holding line breaks of every kind, markup and
        // letters outside ASCII; attributes long enough to wrap; elements the
        // program does not know at every depth.
        "<TV2SetLists><Global LastSelectedSetListUUID=\"a\"/>"
        "<SetList Name=\"A\" Notes=\"line&#10;break\" UUID=\"a\">"
        "<Song UUID=\"s1\" Name=\"Caf&#233; &amp; Bar\" Notes=\"n\" Tempo=\"120.0\" divBars=\"4\" divBeats=\"4\" maxLength=\"0.0\">"
        "<Marker Time=\"1.0\"><TextEvent>one&#10;two&#13;&#10;three&#13;four &lt;b&gt;</TextEvent></Marker>"
        "<Track UUID=\"t\" Name=\"LONG\"/></Song>"
        "<Unknown a=\"1\"><Deeper/></Unknown><Song UUID=\"s2\"/></SetList>"
        "<Other/><SetList Name=\"B\"><Song UUID=\"s3\"/></SetList></TV2SetLists>",
        // Text between elements at the root, in a set list and in a song.
        "<TV2SetLists>loose text<SetList Name=\"A\"><Song UUID=\"s\"/></SetList></TV2SetLists>",
        "<TV2SetLists><SetList Name=\"A\">loose<Song UUID=\"s\"/>text</SetList><SetList/></TV2SetLists>",
        "<TV2SetLists><SetList><Song UUID=\"s\">text<Marker/>more</Song></SetList></TV2SetLists>",
    };

    for (const auto* library : libraries)
    {
        SCOPED_TRACE (library);
        auto root = parse (juce::String (library).replace ("LONG", longValue));
        ASSERT_NE (root, nullptr);

        TV2LibraryDocument document;
        document.useFile (file());
        document.setTree (std::move (root));
        expectFrameworkText (document);

        // A song rewritten in place gets a new text; the others keep theirs.
        if (auto* song = findTagged (*document.getRoot(), "Song"))
        {
            song->setAttribute ("Name", "renamed with a much longer name than before " + longValue);
            song->createNewChildElement ("Marker")->addTextElement ("new\nmarker");
            document.songChanged (song);
            expectFrameworkText (document);
            EXPECT_TRUE (bytesOf (file()).toString().contains ("renamed with"));
        }

        // Songs removed and added: every text is made anew.
        if (auto* setList = findTagged (*document.getRoot(), "SetList"))
        {
            setList->deleteAllChildElements();
            setList->createNewChildElement ("Song")->setAttribute ("UUID", "new");
            document.structureChanged();
            expectFrameworkText (document);
        }
    }
}

TEST_F (LibraryDocumentTest, AFileSomeoneElseWroteIsReadAgainAndItsTreeTaken)
{
    using Disk = TV2LibraryDocument::Disk;
    TV2LibraryDocument document;
    document.useFile (file());
    EXPECT_EQ (document.examine(), Disk::missing);

    document.setTree (parse ("<TV2SetLists><SetList Name=\"mine\"/></TV2SetLists>"));
    ASSERT_TRUE (document.write());
    EXPECT_EQ (document.examine(), Disk::known);

    // Changed in place, same size: a write changes the file's times (the
    // file system keeps them to a few milliseconds, so rewrite until it shows).
    const auto original = bytesOf (file());
    const auto edited = original.toString().replace ("mine", "them");
    const auto writtenIdentity = TV2LibraryDocument::identityOf (file());
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        {
            juce::FileOutputStream out (file());
            ASSERT_TRUE (out.openedOk());
            out.setPosition (0);
            out.writeText (edited, false, false, nullptr);
        }
        if (! (TV2LibraryDocument::identityOf (file()) == writtenIdentity))
            break;
        juce::Thread::sleep (5);
    }
    ASSERT_EQ (bytesOf (file()).getSize(), original.getSize());
    EXPECT_EQ (document.examine(), Disk::library);
    EXPECT_EQ (document.getRoot()->getChildElement (0)->getStringAttribute ("Name"), "them");
    EXPECT_EQ (document.examine(), Disk::known) << "now it is the known file";

    // Replaced by another file, and replaced by something that is no library.
    ASSERT_TRUE (SafeFiles::writeTextAtomically (file(), "<TV2SetLists><SetList Name=\"theirs\"/></TV2SetLists>"));
    EXPECT_EQ (document.examine(), Disk::library);
    EXPECT_EQ (document.getRoot()->getChildElement (0)->getStringAttribute ("Name"), "theirs");

    ASSERT_TRUE (SafeFiles::writeTextAtomically (file(), "<Presets/>"));
    EXPECT_EQ (document.examine(), Disk::unreadable);
    EXPECT_EQ (document.getRoot()->getChildElement (0)->getStringAttribute ("Name"), "theirs") << "the tree stays";

    // A whole save keeps its own tree even when the file is someone else's library.
    ASSERT_TRUE (SafeFiles::writeTextAtomically (file(), "<TV2SetLists><SetList Name=\"other\"/></TV2SetLists>"));
    document.setTree (parse ("<TV2SetLists><SetList Name=\"whole\"/></TV2SetLists>"));
    EXPECT_EQ (document.examine (true), Disk::library);
    EXPECT_EQ (document.getRoot()->getChildElement (0)->getStringAttribute ("Name"), "whole");
}
