// The whole main UI rendered at 1024 x 768 for each of its pages, with the
// bars the page shows, into PNG files that a person looks at
// (editor-snapshots/ next to the test program). The test fails when a page
// cannot be built or renders nothing.
#include "EditorTestSupport.h"

using editortest::EditorTest;

TEST_F (EditorTest, EveryPageRendersIntoAPicture)
{
    open();
    editor->setVisible (true);

    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getSiblingFile ("editor-snapshots");
    ASSERT_TRUE (folder.createDirectory());

    auto& tabs = ui().getTabs();
    ASSERT_EQ (tabs.getNumTabs(), 17);

    for (int index = 0; index < tabs.getNumTabs(); ++index)
    {
        auto* page = tabs.getTabContentComponent (index);
        ASSERT_NE (page, nullptr) << index;
        SCOPED_TRACE (page->getName());

        ui().setCurrentTabByID (page->getName());
        ASSERT_EQ (shownPage(), page->getName());
        EXPECT_GT (page->getNumChildComponents(), 1) << "more than the bottom menu";

        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1024, 768));

        // Something is drawn: the page's own area differs from the bottom menu.
        EXPECT_NE (image.getPixelAt (512, 650).getARGB(), image.getPixelAt (8, 712).getARGB());

        const auto name = juce::String (index).paddedLeft ('0', 2) + "_" + page->getName() + ".png";
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
}
