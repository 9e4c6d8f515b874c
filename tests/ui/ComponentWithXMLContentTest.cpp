/*
 * Feeds small UI documents to a component that shows one as its content, and checks what it takes
 * from them: its own size, the nested UI and the scaling. Documents are registered before the
 * component is constructed, because size and content must be there as soon as the constructor
 * returns. A later resize may change only the content's transform.
 */
#include "PluginUITestSupport.h"

#include "ui/ComponentWithXMLContent.h"

using uitest::PluginUITest;

TEST_F (PluginUITest, ContentIsStretchedToTheComponentsSize)
{
    // A strip document of 100 x 460 whose label holds the byte 0xE9: the
    // document is 8-bit text, so it is the character U+00E9, not UTF-8.
    const juce::String before ("<Product Code=\"\" Name=\"Channel Strip\" Width=\"100\" Height=\"460\"><MainWindow>"
                               "<Panel ID=\"panel_strip\" Name=\"STRIP\"><Parameter ID=\"lbl_Name\" Type=\"TestLabel\">"
                               "<TestLabel>Caf");
    const juce::String after ("</TestLabel></Parameter></Panel></MainWindow></Product>");
    juce::MemoryBlock bytes;
    // The pieces are joined as raw bytes, since a string would turn the single byte 0xE9 into a
    // two-byte UTF-8 sequence.
    bytes.append (before.toRawUTF8(), before.getNumBytesAsUTF8());
    bytes.append ("\xE9", 1);
    bytes.append (after.toRawUTF8(), after.getNumBytesAsUTF8());
    addResource ("StripTest_xml", bytes);

    ComponentWithXMLContent strip ("StripTest.xml");
    EXPECT_EQ (strip.resourceFileName, "StripTest.xml");
    EXPECT_EQ (strip.getWidth(), 100);
    EXPECT_EQ (strip.getHeight(), 460);
    EXPECT_EQ (strip.xmlUI->getParentComponent(), &strip);
    EXPECT_TRUE (strip.xmlUI->isVisible());
    EXPECT_TRUE (strip.getWantsKeyboardFocus());

    auto* label = strip.xmlUI->getLabel ("lbl_Name");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), juce::String ("Caf") + juce::String::charToString ((juce::juce_wchar) 0xE9));

    strip.setBounds (30, 40, 200, 230);
    // 200 / 100 gives 2 across and 230 / 460 gives 0.5 down; the axes scale independently, so
    // proportions are not kept.
    EXPECT_EQ (strip.xmlUI->getTransform(), juce::AffineTransform::scale (2.0f, 0.5f));
    EXPECT_EQ (strip.xmlUI->getBoundsInParent(), juce::Rectangle<int> (0, 0, 200, 230));
    EXPECT_EQ (strip.xmlUI->getBounds(), juce::Rectangle<int> (0, 0, 100, 460)) << "the content keeps its design size";

    EXPECT_FALSE (strip.keyPressed (juce::KeyPress ('a'), &strip));
}

TEST_F (PluginUITest, MissingContentShowsNothingAndNeverScalesByInfinity)
{
    addDocument ("ZeroSize.xml", "<Product Width=\"0\" Height=\"0\"/>");

    for (auto name : { "NoSuchDocument.xml", "ZeroSize.xml" })
    {
        SCOPED_TRACE (name);
        ComponentWithXMLContent c (name);
        EXPECT_EQ (c.getWidth(), 0);
        EXPECT_EQ (c.getHeight(), 0);

        // With a design size of 0 x 0 the ratio 50 / 0 has no finite value, so the transform has
        // to stay the identity.
        c.setSize (50, 60);
        EXPECT_TRUE (c.xmlUI->getTransform().isIdentity());
    }
}
