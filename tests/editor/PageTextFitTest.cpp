// Every text fits its control on every page, and no two visible controls
// overlap: the main UI at its design size of 1024 x 768, each of its
// seventeen pages in turn, once with a song that has tracks, markers and
// long names (a current set list of three songs, six stems on renamed
// groups, one of them missing its file, markers with jump, text and MIDI
// events, the marker editor and the track-edit page filled in), and once
// with an empty library.
//
// For every label, button, drop-down list, switch, roller and single-line
// text box on the page (caption labels, included bars, channel strips,
// subgroup strips and song cards among them) each text it shows, or shows in
// another state (the other items of a list, the other text of a two-text
// button), is measured in its own font against the space its look gives it
// (TextFit). Overlaps are between controls' bounds and the boxes labels and
// frames actually write in; a menu-mode list over its icon, and a strip's
// "missing file" cover over the strip, are meant to overlap.
#include "editor/MixerTestSupport.h"

#include "editor/ChannelStrip.h"
#include "editor/MarkerEditorPage.h"
#include "editor/MixerPage.h"
#include "editor/OutputChannelSelector.h"
#include "editor/SetListPage.h"
#include "editor/SongComponent.h"
#include "editor/SongEditComponent.h"
#include "editor/SongPage.h"
#include "editor/TimelineFeature.h"
#include "widgets/TimeLineX2.h"
#include "widgets/TextFit.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnRealisticLED.h"
#include "widgets/SingleFrameImgButton.h"
#include "widgets/VrnImageSlideSelector.h"
#include "widgets/VrnRollerBox.h"
#include "widgets/VrnSlideMenu.h"
#include "widgets/VrnVuMeter2.h"
#include "widgets/VrnVuMeter3.h"

#include <gtest/gtest.h>

#include <vector>

using namespace editortest;

namespace
{
/** What one page shows that a person could not read or use. */
struct PageReport
{
    juce::StringArray misfits, overlaps;
};

/** A box that must not cover another: a control's bounds, or the box a
    label's or a frame's text is written in; in page coordinates. */
struct Occupant
{
    juce::Component* component = nullptr;
    juce::Rectangle<float> area;
    juce::String what;
    juce::Component* covers = nullptr; // what the occupant's cover lies over by design
};

juce::String idOf (juce::Component& c)
{
    if (c.getComponentID().isNotEmpty())
        return c.getComponentID();
    if (c.getName().isNotEmpty())
        return c.getName();
    return "(" + juce::String (typeid (c).name()) + ")";
}

/** The component's ID after the IDs of its ancestors below the page that
    have one, so that a strip's button reads "vpMixer/.../btn_Mute". */
juce::String pathOf (juce::Component& c, juce::Component& page)
{
    juce::StringArray ids;
    for (auto* p = &c; p != nullptr && p != &page; p = p->getParentComponent())
        if (p == &c || p->getComponentID().isNotEmpty() || p->getName().isNotEmpty())
            ids.insert (0, idOf (*p));
    return ids.joinIntoString ("/");
}

/** A widget that the user operates or reads as one piece: its own bounds
    count, and its inner parts (a slider's text box, a list's label) do not
    count separately. */
bool isControl (juce::Component& c)
{
    if (auto* box = dynamic_cast<VrnCustomComboBox*> (&c))
        return ! box->isMenuMode(); // a hot area over an icon, by design
    return dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::Slider*> (&c) != nullptr
           || dynamic_cast<juce::TextEditor*> (&c) != nullptr || dynamic_cast<juce::ComboBox*> (&c) != nullptr
           || dynamic_cast<SingleFrameImgButton*> (&c) != nullptr || dynamic_cast<VrnImageSlideSelector*> (&c) != nullptr
           || dynamic_cast<VrnRollerBox*> (&c) != nullptr || dynamic_cast<VrnVuMeter3*> (&c) != nullptr
           || dynamic_cast<VrnVuMeter2*> (&c) != nullptr || dynamic_cast<VrnRealisticLED*> (&c) != nullptr;
}

/** The strip whose "missing file" cover holds c, or null. */
juce::Component* coveredStrip (juce::Component& c)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (p->getName() == "panel_channelstrip_nofile")
            for (auto* q = p->getParentComponent(); q != nullptr; q = q->getParentComponent())
                if (dynamic_cast<TVChannelStrip*> (q) != nullptr)
                    return q;
    return nullptr;
}

bool isMenuModeList (juce::Component& c)
{
    auto* box = dynamic_cast<VrnCustomComboBox*> (&c);
    return box != nullptr && box->isMenuMode();
}

class PageWalk
{
public:
    explicit PageWalk (juce::Component& pageToCheck) : page (pageToCheck) {}

    PageReport run()
    {
        for (auto* child : page.getChildren())
            visit (*child, page.getLocalBounds().toFloat(), false);

        for (size_t i = 0; i < occupants.size(); ++i)
            for (size_t j = i + 1; j < occupants.size(); ++j)
                checkOverlap (occupants[i], occupants[j]);

        return report;
    }

private:
    void visit (juce::Component& c, juce::Rectangle<float> clip, bool insideControl)
    {
        if (! c.isVisible() || isMenuModeList (c))
            return;

        const auto inPage = page.getLocalArea (&c, c.getLocalBounds().toFloat());
        const auto visible = inPage.getIntersection (clip);
        if (visible.isEmpty())
            return; // scrolled out of its viewport, or outside its parent

        const auto control = isControl (c);
        if (control && ! insideControl)
            occupants.push_back ({ &c, visible, pathOf (c, page), coveredStrip (c) });

        for (const auto& slot : TextFit::slotsOf (c, true))
            if (! TextFit::fits (slot))
                report.misfits.add (pathOf (c, page) + " \"" + slot.text + "\": needs "
                                    + juce::String (TextFit::neededWidth (slot), 1) + " x "
                                    + juce::String (slot.font.getHeight(), 1) + " px, has "
                                    + juce::String (slot.area.getWidth(), 1) + " x "
                                    + juce::String (slot.area.getHeight(), 1) + " px");

        // Texts of what is not a control (labels, frame titles, status lines)
        // occupy only where they are written.
        if (! control && ! insideControl)
            for (const auto& slot : TextFit::slotsOf (c, false))
            {
                const auto ink = page.getLocalArea (&c, TextFit::inkBounds (slot)).getIntersection (visible);
                if (! ink.isEmpty())
                    occupants.push_back ({ &c, ink, pathOf (c, page) + " \"" + slot.text + "\"", coveredStrip (c) });
            }

        for (auto* child : c.getChildren())
            visit (*child, visible, insideControl || control);
    }

    void checkOverlap (const Occupant& a, const Occupant& b)
    {
        if (a.component == b.component || a.component->isParentOf (b.component) || b.component->isParentOf (a.component))
            return;
        if ((a.covers != nullptr && a.covers->isParentOf (b.component))
            || (b.covers != nullptr && b.covers->isParentOf (a.component)))
            return;

        const auto common = a.area.getIntersection (b.area);
        if (common.getWidth() >= 1.0f && common.getHeight() >= 1.0f)
            report.overlaps.add (a.what + " and " + b.what + " share " + juce::String (common.getWidth(), 0) + " x "
                                 + juce::String (common.getHeight(), 0) + " px at (" + juce::String (common.getX(), 0)
                                 + ", " + juce::String (common.getY(), 0) + ")");
    }

    juce::Component& page;
    PageReport report;
    std::vector<Occupant> occupants;
};

class PageTextFitTest : public MixerTest
{
protected:
    /** Shows each page of the main UI in turn and returns what each page
        shows that does not fit or overlaps, one line each. Each page's
        picture goes to page-text-fit/<folder>/ beside the test program, for
        a person to look at what a report means. */
    juce::StringArray checkEveryPage (const juce::String& folderName)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getSiblingFile ("page-text-fit")
                                .getChildFile (folderName);
        folder.deleteRecursively();
        EXPECT_TRUE (folder.createDirectory());

        editor->setVisible (true);
        EXPECT_EQ (editor->getBounds().getWidth(), 1024);
        EXPECT_EQ (editor->getBounds().getHeight(), 768);

        juce::StringArray lines;
        auto& tabs = ui().getTabs();
        EXPECT_EQ (tabs.getNumTabs(), 17);

        for (int index = 0; index < tabs.getNumTabs(); ++index)
        {
            auto* shown = tabs.getTabContentComponent (index);
            ui().setCurrentTabByID (shown->getName());
            testkit::pumpFor (20);

            // Painting first: some widgets settle what they show when they paint.
            const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            juce::FileOutputStream out (folder.getChildFile (juce::String (index).paddedLeft ('0', 2) + "_"
                                                             + shown->getName() + ".png"));
            EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out));

            const auto report = PageWalk (*shown).run();

            for (const auto& line : report.misfits)
                lines.add (shown->getName() + ": text does not fit: " + line);
            for (const auto& line : report.overlaps)
                lines.add (shown->getName() + ": overlap: " + line);
        }

        return lines;
    }

    static TV2DataSets::MarkerEventStruct marker (double seconds, const juce::String& name)
    {
        TV2DataSets::MarkerEventStruct m;
        m.Time = seconds;
        m.Name = name;
        return m;
    }

    /** The song described at the top, current, with its mixer built, the
        marker editor on its second marker and the track-edit page on its
        second track. */
    void openWithLongNames()
    {
        openWithSong ("Don't Stop Me Now (Live Version)");
        processor->setLists.getLast().Name = "Friday Night at the Harbour Bar";
        song->Notes = "Count in from the drums, capo 2";
        song->Tempo = 124.0;

        addSong (processor->setLists.getLast(), 2, 1, "Sweet Home Chicago", "Capo 2");
        addSong (processor->setLists.getLast(), 3, 2, "Encore Medley", "Everybody on stage");

        const char* groups[] = { "Rhythm section", "Bass", "Guitars", "Keys and synths",
                                 "Lead vocals", "Backing vocals", "Click and cues", "Synth" };
        for (int i = 0; i < 8; ++i)
        {
            song->subGroups[(size_t) i].ID = i;
            song->subGroups[(size_t) i].Name = groups[i];
        }

        const char* stems[] = { "Drums", "Bass DI", "Lead guitar", "Keys pad", "Backing vocals" };
        for (int i = 0; i < 5; ++i)
            addTrack (stems[i], i, stem (juce::String (i) + ".wav", 30.0)).OutputSubGroup = { i };
        addTrack ("Click and cues", 5, scratch().getChildFile ("missing.wav")).OutputSubGroup = { 6 };

        song->EffectSubOutput = { 0, 2 };
        song->MetronomeSubOutput = { 6 };

        auto jump = marker (24.0, "Last chorus (double)");
        jump.jumpEvent = true;
        jump.jumpToWhat = 1;
        jump.jumpToSongUUID = processor->setLists.getLast().songs[1].UUID;
        jump.textEvent = true;
        jump.text = "Everybody sing!";
        jump.midiEvent = true;
        jump.midiEvents.add ({ 0, 1, 12, 100, 0 });
        jump.midiEvents.add ({ 1, 16, 127, 127, 7 });
        for (const auto& m : { marker (4.0, "Verse one"), marker (12.0, "Second chorus"), jump })
            song->markers.add (m);
        for (int i = 0; i < song->markers.size(); ++i)
            song->markers.getReference (i).ID = i;

        processor->selectSongByID (song->ID);
        editor->actionListenerCallback ("UpdateUI"); // set-list page, subgroups and mixer
        pages().markers->StartEditMarker (2);
        operate ("cmb_Channel_Select", 2.0);
        pages().timeline->getTimeline().selectedMarker = 1; // its DEL and EDIT buttons show

    }
};
} // namespace

TEST_F (PageTextFitTest, EveryTextFitsItsControlOnEveryPageWithASongOfLongNames)
{
    openWithLongNames();
    ASSERT_EQ (processor->getCurrentSong(), song);

    const auto problems = checkEveryPage ("long-names");
    EXPECT_TRUE (problems.isEmpty()) << problems.size() << " problems:\n" << problems.joinIntoString ("\n");
}

TEST_F (PageTextFitTest, EveryTextFitsItsControlOnEveryPageWithAnEmptyLibrary)
{
    open();
    ASSERT_EQ (processor->getCurrentSong(), nullptr);

    const auto problems = checkEveryPage ("empty-library");
    EXPECT_TRUE (problems.isEmpty()) << problems.size() << " problems:\n" << problems.joinIntoString ("\n");
}

// The set-list page with its songs as lines, and what opens over a page:
// the set-list menu, the song properties page and the output-channel choice
// of a group, each checked on its own (each covers the page under it by
// design).
TEST_F (PageTextFitTest, EveryTextFitsInTheOtherViewsAndOnWhatOpensOverThePages)
{
    openWithLongNames();
    editor->setVisible (true);
    juce::StringArray problems;

    const auto check = [&] (juce::Component* overlay, const juce::String& name)
    {
        ASSERT_NE (overlay, nullptr) << name;
        ASSERT_TRUE (testkit::pumpUntil ([&] { return overlay->isVisible(); }, 2000)) << name;
        testkit::pumpFor (400); // the slide-in and fade-in animations end
        (void) editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        const auto report = PageWalk (*overlay).run();
        for (const auto& line : report.misfits)
            problems.add (name + ": text does not fit: " + line);
        for (const auto& line : report.overlaps)
            problems.add (name + ": overlap: " + line);
    };

    ui().setCurrentTabByID ("panel_setlist");
    operate ("btn_SetList_ViewType", 1.0);
    ASSERT_EQ (pages().setList->songCards.getFirst()->getWidth(), 980) << "songs shown as lines";
    check (page ("panel_setlist"), "set-list lines");

    operate ("btn_SetList_Menu", 0.0);
    check (pages().setList->setListMenu, "set-list menu");

    pages().song->doSongAction (song->ID, "EDIT");
    check (pages().song->songEditPage.get(), "song properties");

    ui().setCurrentTabByID ("panel_main");
    processor->SetGlobalOption ("SetMinOutputs", "128"); // three-digit channel numbers
    editor->actionListenerCallback ("OpenChannelSelectorForGroup=0");
    check (mixer().channelSelector.get(), "output channels");

    EXPECT_TRUE (problems.isEmpty()) << problems.size() << " problems:\n" << problems.joinIntoString ("\n");
}
