#include "PluginUITestSupport.h"

#include "ui/PluginUILayout.h"

namespace
{
struct Case
{
    const char* expression;
    int axis;
    int expected;
};

PluginUILayout::Context context (juce::Rectangle<int> reference)
{
    PluginUILayout::Context c;
    c.reference = reference;
    c.lastX = 100;
    c.lastY = 200;
    c.lastWidth = 30;
    c.lastHeight = 40;
    return c;
}
} // namespace

TEST (PluginUILayout, PositionExpressions)
{
    const auto c = context ({ 0, 0, 1024, 768 });

    const Case cases[] = {
        { "5", 0, 5 },           { "", 0, 0 },              { " 5", 0, 5 },            { "5abc", 0, 5 },
        { "last", 0, 100 },      { "last", 1, 200 },        { "last+88", 0, 188 },     { "last-80", 1, 120 },
        // Letter case, blanks between the parts and text after the number.
        { "LAST+8", 0, 108 },    { "last + 8", 0, 108 },    { "Last   +8px", 0, 108 }, { "last+8 last+9", 0, 108 },
        { "right-80", 0, 944 },  { "right", 0, 1024 },      { "right", 1, 1024 },      { "left", 1, 0 },
        { "center-16", 0, 496 }, { "center-16", 1, 368 },   { "center", 1, 384 },
        { "bottom-64", 1, 704 }, { "bottom", 0, 768 },      { "top+3", 0, 3 },
        // Two table words: the later one in table order wins (last < right).
        { "lastright", 0, 1024 }, { "rightlast", 0, 1024 }, { "centerbottom", 1, 384 },
        // No recognised word: a size word, or blanks before the word.
        { "width", 0, 0 },       { "  last+8", 0, 0 },      { "abc", 0, 0 },
        // A sign without a recognised word applies to 0.
        { "+8", 0, 8 },          { "-8", 0, -8 },           { "width+5", 0, 5 },
    };

    for (auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.expression) + " axis " + juce::String (k.axis));
        EXPECT_EQ (PluginUILayout::evalPosition (c, k.axis, k.expression), k.expected);
    }

    // The UI's own position counts for the edges, never for "center".
    const auto moved = context ({ 10, 20, 1024, 768 });
    EXPECT_EQ (PluginUILayout::evalPosition (moved, 0, "right"), 1034);
    EXPECT_EQ (PluginUILayout::evalPosition (moved, 0, "bottom"), 788);
    EXPECT_EQ (PluginUILayout::evalPosition (moved, 0, "left+1"), 11);
    EXPECT_EQ (PluginUILayout::evalPosition (moved, 1, "center"), 384);
}

TEST (PluginUILayout, SizeExpressions)
{
    const auto c = context ({ 0, 0, 1024, 768 });

    const Case cases[] = {
        { "64", 0, 64 },          { "", 0, 0 },             { "last", 0, 0 },         { "width", 0, 0 },
        { "last+0", 0, 30 },      { "last+0", 1, 40 },      { "last-8", 0, 22 },      { "Last + 2", 1, 42 },
        { "width-10", 0, 1014 },  { "WIDTH - 10", 1, 1014 }, { "height-0", 0, 768 },  { "widthheight-0", 0, 1024 },
        { "50%", 0, 512 },        { "50%", 1, 384 },        { "10%%", 0, 102 },       { "width-50%", 0, 512 },
        // The first match from the left that has a number.
        { "abc 5", 0, 5 },        { "x-5", 0, -5 },         { "size: width-4", 0, 1020 },
    };

    for (auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.expression) + " axis " + juce::String (k.axis));
        EXPECT_EQ (PluginUILayout::evalSize (c, k.axis, k.expression), k.expected);
    }

    EXPECT_EQ (PluginUILayout::evalSize (context ({ 0, 0, 1023, 768 }), 0, "50%"), 511) << "truncated";

    // Huge numbers are clamped instead of overflowing.
    EXPECT_EQ (PluginUILayout::evalPosition (c, 0, "right+99999999999999999999"), 1 << 30);
    EXPECT_EQ (PluginUILayout::evalSize (c, 0, "99999999999999999999%"), 1 << 30);
}

class PluginUILayoutDocumentTest : public uitest::PluginUITest {};

TEST_F (PluginUILayoutDocumentTest, ParametersArePlacedInDocumentOrder)
{
    // A strip of 100 x 460 with the expressions of the channel strip for a
    // missing file, then a bottom menu row of 1024 built with "last+88".
    const auto ui = build (R"(
        <Product Width="100" Height="460"><MainWindow><Panel ID="p">
          <Parameter ID="lbl_Channel" Type="TestLabel" PosX="5" PosY="5" Width="400" Height="22"><TestLabel/></Parameter>
          <Parameter ID="btn_ChDel" Type="TestToggle" PosX="right-30" PosY="last" Width="25" Height="25"/>
          <Parameter ID="btn_FindFile" Type="TestToggle" PosX="center-16" PosY="center-16" Width="32" Height="32"/>
          <Parameter ID="lbl_Missing" Type="TestLabel" PosX="5" PosY="last+50" Width="width-10" Height="22"><TestLabel/></Parameter>
          <Parameter ID="lbl_ChannelName" Type="TestLabel" PosX="5" PosY="bottom-65" Width="width-10" Height="22"><TestLabel/></Parameter>
        </Panel></MainWindow></Product>)");

    const struct { const char* id; juce::Rectangle<int> bounds; } expected[] = {
        { "lbl_Channel", { 5, 5, 400, 22 } },     { "btn_ChDel", { 70, 5, 25, 25 } },
        { "btn_FindFile", { 34, 214, 32, 32 } },  { "lbl_Missing", { 5, 264, 90, 22 } },
        { "lbl_ChannelName", { 5, 395, 90, 22 } },
    };

    for (auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        auto* c = ui->getChildComponentByID (e.id);
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->getBounds(), e.bounds);
    }

    EXPECT_EQ (ui->lastX, 5);
    EXPECT_EQ (ui->lastY, 395);
    EXPECT_EQ (ui->lastWidth, 90);
    EXPECT_EQ (ui->lastHeight, 22);
}
