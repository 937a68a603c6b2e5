/*
 * Lays out small documents and compares the resulting boxes, text lines and scroll positions with
 * numbers worked out by hand. Simple cases sit in a table that one loop runs through, and
 * behaviour needing several steps has a test of its own. A test normally hands a style and a body
 * to Lay, looks elements up by id and reads their geometry. Where a test changes something
 * afterwards, it either updates the context first or checks that the getters are current without
 * it. The expected numbers rest on a containing width of 1920 pixels.
 */
#include <string>

#include "tests/rocket/fixture.h"

namespace rockettest {
namespace {

using Layout = Styled;

// One row of the table: a style sheet, a body, and the element whose box is checked once both are
// laid out.
struct BoxCase {
    const char* name;
    const char* style;
    const char* body;
    const char* id;
    // Compared exactly, so the cases are chosen to come out in whole pixels. The border box leaves
    // out the margin: the first case is 200 + 2 * 5 + 2 * 2 = 214 wide and starts at 10, behind
    // its margin.
    std::vector<float> border_box;  // x, y, width, height in the context
};

// Sums in the expected boxes keep their parts visible. In the case placed from the right and
// bottom, x is margin 100 + relative offset 30 + border 5 + width 500 - right 10 - own width 50 =
// 575. Centring gives (1920 - 400) / 2 = 760.
const BoxCase boxcases[] = {
    {"a block with margin, border and padding",
     "#a { display: block; width: 200px; height: 50px; margin: 10px; padding: 5px; border-width: 2px; }",
     "<div id='a'/>", "a", {10, 10, 214, 64}},
    {"an auto width fills the containing block less the margins",
     "#a { display: block; margin: 0 20px; height: 10px; }", "<div id='a'/>", "a", {20, 0, 1880, 10}},
    {"blocks stack, margins included",
     "div { display: block; height: 30px; margin-top: 5px; margin-bottom: 7px; }",
     "<div id='a'/><div id='b'/>", "b", {0, 5 + 30 + 7 + 5, 1920, 30}},
    {"a percentage of the containing block's width",
     "#p { display: block; width: 400px; } #a { display: block; width: 50%; height: 1px; }",
     "<div id='p'><div id='a'/></div>", "a", {0, 0, 200, 1}},
    {"min-width over width", "#a { display: block; width: 10px; min-width: 100px; height: 1px; }",
     "<div id='a'/>", "a", {0, 0, 100, 1}},
    {"max-height over the content", "#a { display: block; max-height: 20px; } #in { display: block; height: 90px; }",
     "<div id='a'><div id='in'/></div>", "a", {0, 0, 1920, 20}},
    {"auto side margins centre a block", "#a { display: block; width: 400px; height: 2px; margin: 0 auto; }",
     "<div id='a'/>", "a", {760, 0, 400, 2}},
    {"inline blocks sit side by side",
     "span { display: inline-block; height: 20px; } #a { width: 100px; } #b { width: 150px; }",
     "<span id='a'/><span id='b'/>", "b", {100, 0, 150, 20}},
    {"inline blocks wrap at the width",
     "#p { display: block; width: 240px; } span { display: inline-block; width: 100px; height: 20px; }",
     "<div id='p'><span/><span/><span id='c'/></div>", "c", {0, 20, 100, 20}},
    {"absolute against a positioned parent, from the right and bottom",
     "#p { display: block; position: relative; left: 30px; top: 40px; width: 500px; height: 300px;"
     " margin-left: 100px; border-width: 5px; }"
     " #c { position: absolute; right: 10px; bottom: 20px; width: 50px; height: 60px; }",
     "<div id='p'><div id='c'/></div>", "c", {100 + 30 + 5 + 500 - 10 - 50, 40 + 5 + 300 - 20 - 60, 50, 60}},
    {"absolute skips static parents to the document",
     "#s { display: block; margin-left: 300px; margin-top: 50px; }"
     " #c { position: absolute; left: 10px; top: 20px; width: 5px; height: 5px; }",
     "<div id='s'><div id='c'/></div>", "c", {10, 20, 5, 5}},
    {"absolute with left and right stretches",
     "#p { display: block; position: relative; width: 300px; height: 100px; }"
     " #c { position: absolute; left: 10px; right: 20px; top: 0px; bottom: 0px; }",
     "<div id='p'><div id='c'/></div>", "c", {10, 0, 270, 100}},
    {"absolute without offsets stays where the flow had it",
     "#p { display: block; position: relative; padding: 8px; }"
     " #a { display: block; height: 30px; } #c { position: absolute; width: 5px; height: 5px; }",
     "<div id='p'><div id='a'/><div id='c'/></div>", "c", {8, 38, 5, 5}},
    {"the menus' absolutely placed title image",
     ".abspos { position: absolute; }",
     "<img id='t' src='tile:-2499' class='abspos' style='left : 452px; top:100px; width:1015px; height:160px; '/>", "t",
     {452, 100, 1015, 160}},
    {"relative moves a block without moving the next",
     "div { display: block; height: 10px; } #a { position: relative; top: 5px; left: -3px; }",
     "<div id='a'/><div id='b'/>", "b", {0, 10, 1920, 10}},
    {"display none takes no room", "div { display: block; height: 10px; } #a { display: none; }",
     "<div id='a'/><div id='b'/>", "b", {0, 0, 1920, 10}},
};

TEST_F(Layout, BoxesAsTheStyleSays) {
    // The picture is given a size unlike the styled 1015 by 160, so the title image case also
    // shows that the style's size wins over the picture's own.
    render.images["tile:-2499"] = Vector2i(64, 64);
    for (const BoxCase& c : boxcases) {
        SCOPED_TRACE(c.name);
        ElementDocument* doc = Lay(c.style, c.body);
        // An assertion, because the next line reads through the pointer. A failure here ends the
        // whole test, not just this case.
        ASSERT_NE(doc->GetElementById(c.id), nullptr);
        EXPECT_EQ(BorderBox(doc->GetElementById(c.id)), c.border_box);
        // The document is unloaded and the context updated before the next case is laid out, so
        // that the cases don't pile up in the shared context.
        context->UnloadDocument(doc);
        context->Update();
    }
}

TEST_F(Layout, RelativeOffsetMovesTheElement) {
    ElementDocument* doc = Lay("div { display: block; height: 10px; } #a { position: relative; top: 5px; left: -3px; }",
                               "<div id='a'/>");
    // The offset shifts the box without resizing it: the width stays 1920 although the left edge
    // is now at -3.
    EXPECT_EQ(BorderBox(doc->GetElementById("a")), (std::vector<float>{-3, 5, 1920, 10}));
}

TEST_F(Layout, ImagesTakeThePictureSize) {
    render.images["pic.tga"] = Vector2i(40, 30);
    ElementDocument* doc = Lay("#h { height: 60px; }", "<img id='n' src='pic.tga'/><img id='h' src='pic.tga'/>");
    EXPECT_EQ(BorderBox(doc->GetElementById("n")), (std::vector<float>{0, 0, 40, 30}));
    // With just the height styled, the width follows the picture's proportions: 60 * 40 / 30 = 80.
    // The box starts at 40 because the first image, 40 wide, stands before it on the line.
    EXPECT_EQ(BorderBox(doc->GetElementById("h")), (std::vector<float>{40, 0, 80, 60}));
}

// The words of the runs, joined again.
std::string words(const Element* text) {
    // Joining with one blank restores the sentence as long as wrapping drops the blank at each
    // break. A blank left at the end of a run would show up doubled.
    std::string all;
    for (const auto& run : text->GetTextRuns()) all += (all.empty() ? "" : " ") + run.text;
    return all;
}

TEST_F(Layout, TextWrapsAtTheWidth) {
    const std::string sentence = "the quick brown fox jumps over the lazy dog";
    // The blanks before the sentence and the newline after it are there to be dropped: the joined
    // words must equal the bare sentence.
    ElementDocument* doc = Lay("#t { display: block; width: 200px; font-family: DejaVu Sans; font-size: 20px;"
                               " line-height: 30px; }",
                               "<div id='t'>  " + sentence + "\n</div><div id='after' style='display: block'/>");
    Element* text = doc->GetElementById("t")->GetFirstChild();
    const auto& runs = text->GetTextRuns();
    // Fewer than three lines would leave the checks between neighbouring lines with little to
    // test.
    ASSERT_GE(runs.size(), 3u);
    for (size_t k = 0; k < runs.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_LE(runs[k].width, 200);
        EXPECT_EQ(runs[k].position.x, 0);
        // Measured from the first run, so the place of the text within its own line doesn't
        // matter. The third line, k = 2, must be 60 below the first.
        EXPECT_FLOAT_EQ(runs[k].position.y - runs[0].position.y, 30.0f * float(k));
        // Each line is full: its next word would not have fitted.
        if (k + 1 < runs.size()) {
            // When the next line holds a single word, find gives npos and substr takes the whole
            // text.
            std::string next = runs[k + 1].text.substr(0, runs[k + 1].text.find(' '));
            EXPECT_GT(runs[k].width + float(text->GetTextFont()->GetStringWidth(" " + next)), 200);
        }
    }
    EXPECT_EQ(words(text), sentence);
    // The content height is one line height for each run, so three lines make 90. The empty block
    // after it must start at that same y, which the next line checks.
    EXPECT_EQ(doc->GetElementById("t")->GetBox().GetSize().y, 30.0f * float(runs.size()));
    EXPECT_EQ(BorderBox(doc->GetElementById("after"))[1], 30.0f * float(runs.size()));
}

TEST_F(Layout, TextAlignsAndInlineElementsCoverTheirWords) {
    ElementDocument* doc = Lay("p { display: block; width: 300px; font-family: DejaVu Sans; font-size: 16px; }"
                               " #c { text-align: center; } #r { text-align: right; } b { font-weight: bold; }",
                               "<p id='c'>middle</p><p id='r'>end <b id='b'>bold</b></p>");
    const auto& centred = doc->GetElementById("c")->GetFirstChild()->GetTextRuns();
    ASSERT_EQ(centred.size(), 1u);
    // The space left over is split evenly: a word 60 wide would start at (300 - 60) / 2 = 120. The
    // tolerance allows for rounding in the floats.
    EXPECT_NEAR(centred[0].position.x, (300 - centred[0].width) / 2, 0.01);
    Element* bold = doc->GetElementById("b");
    const auto& runs = bold->GetFirstChild()->GetTextRuns();
    ASSERT_EQ(runs.size(), 1u);
    // The bold word ends the line, so its right edge must meet the paragraph's right edge at 300.
    EXPECT_NEAR(runs[0].position.x + runs[0].width, 300, 0.01);
    // Bold text must get a font of its own; sharing the regular one would mean the weight was
    // ignored.
    EXPECT_NE(bold->GetFirstChild()->GetTextFont(), doc->GetElementById("r")->GetFirstChild()->GetTextFont());
    // The inline element's box is its words' box.
    EXPECT_NEAR(bold->GetAbsoluteLeft(), runs[0].position.x, 0.01);
    EXPECT_NEAR(bold->GetOffsetWidth(), runs[0].width, 0.01);
}

TEST_F(Layout, OverflowScrollsAndClips) {
    ElementDocument* doc = Lay("#list { display: block; position: absolute; left: 100px; top: 200px; width: 300px;"
                               " height: 100px; overflow: auto; padding: 10px; }"
                               " #list div { display: block; height: 50px; }",
                               "<div id='list'><div/><div/><div id='third'/><div/><div/></div>");
    Element* list = doc->GetElementById("list");
    // The client height includes the padding but not what overflows: 100 + 2 * 10. The scroll
    // height on the next line adds the same padding to five children of 50.
    EXPECT_EQ(list->GetClientHeight(), 120);
    EXPECT_EQ(list->GetScrollHeight(), 10 + 250 + 10);
    // Far past the end on purpose. The position is held to the scroll height less the client
    // height, 270 - 120 = 150.
    list->SetScrollTop(1000);
    EXPECT_EQ(list->GetScrollTop(), 270 - 120);
    list->SetScrollTop(80);
    context->Update();  // layout keeps the scroll position
    EXPECT_EQ(list->GetScrollTop(), 80);
    // The third child lies below the top padding and two children, moved up by the scroll: 200 +
    // 10 + 100 - 80 = 230. Its offset, checked next, ignores the scroll and stays 110.
    EXPECT_EQ(BorderBox(doc->GetElementById("third")), (std::vector<float>{110, 200 + 10 + 100 - 80, 300, 50}));
    EXPECT_EQ(doc->GetElementById("third")->GetOffsetTop(), 110);
    // Drawing clips the children to the list's padding box.
    context->Render();
    // Guards the call to front, which needs at least one recorded rectangle.
    ASSERT_FALSE(render.scissors.empty());
    EXPECT_EQ(render.scissors.front(), (std::vector<int>{100, 200, 320, 120}));
    // Clipping must be switched off again by the end of drawing, or whatever is drawn next would
    // be cut to the list.
    EXPECT_FALSE(render.scissor_on);
}

TEST_F(Layout, ScrollingMovesWithTheWheel) {
    ElementDocument* doc = Lay("#list { display: block; height: 100px; overflow-y: scroll; line-height: 20px; }"
                               " #list div { display: block; height: 50px; }",
                               "<div id='list'><div/><div/><div/><div/></div>");
    // The wheel acts on what is under the pointer, so the pointer is first put over the list,
    // which fills the top 100 pixels.
    context->ProcessMouseMove(10, 10, 0);
    context->ProcessMouseWheel(2, 0);
    // Two wheel steps of one 20 pixel line height each. The limit is 4 * 50 - 100 = 100, so the
    // result is not cut short.
    EXPECT_EQ(doc->GetElementById("list")->GetScrollTop(), 40);
}

TEST_F(Layout, TextControlsShowTheirValue) {
    ElementDocument* doc = Lay("textarea { display: block; width: 120px; height: 60px; font-family: DejaVu Sans;"
                               " font-size: 12px; overflow-y: auto; }",
                               "<textarea id='chat'></textarea>");
    Element* chat = doc->GetElementById("chat");
    chat->SetAttribute("value", "first line\nsecond line that is long enough to wrap\n");
    // The new value is laid out by this update; the runs are read after it.
    context->Update();
    ASSERT_GE(chat->GetTextRuns().size(), 3u);
    EXPECT_EQ(chat->GetTextRuns()[0].text, "first line");
    // The second line is there to be too long for 120 pixels, so this fails if it is left
    // unwrapped.
    for (const auto& run : chat->GetTextRuns()) EXPECT_LE(run.width, 120 + 4);  // a trailing space may hang over
    EXPECT_GT(chat->GetScrollHeight(), 0);
}

TEST_F(Layout, DeeplyNestedFittingBoxesLayOutInTime) {
    std::string body;
    // The spans are left open, so each one nests in the last. An inline block without a width is
    // sized from its content, and measuring that content twice at each level would double the work
    // 300 times over. No time is checked: such a layout would simply not finish.
    for (int n = 0; n < 300; n++) body += "<span>w ";
    ElementDocument* doc = Lay("span { display: inline-block; padding-left: 1px; font-family: DejaVu Sans; }", body);
    EXPECT_GT(doc->GetFirstChild()->GetOffsetWidth(), 0);
}

// What reads positions between frames (arrows placed beside a new item) finds them current.
TEST_F(Layout, OffsetsAreCurrentBeforeTheNextUpdate) {
    ElementDocument* doc = context->LoadDocumentFromMemory(
        "<rml><head><style>div { display: block; height: 25px; } .tall { height: 40px; }</style></head>"
        "<body><div id='a'/><div id='b'/></body></rml>");
    // No update follows in this test, so each getter below has to bring the layout up to date
    // itself after a class, content or property change.
    doc->Show();
    EXPECT_EQ(doc->GetElementById("b")->GetOffsetTop(), 25);
    doc->GetElementById("a")->SetClass("tall", true);
    EXPECT_EQ(doc->GetElementById("b")->GetOffsetTop(), 40);
    doc->SetInnerRML("<div/><div/><div id='c'/>");
    // The new children lack the tall class, so two of 25 stand above this one. The old elements
    // were replaced, which is why the lookup is by id again.
    EXPECT_EQ(doc->GetElementById("c")->GetAbsoluteTop(), 50);
    doc->GetElementById("c")->SetProperty("margin-top", "5px");
    EXPECT_EQ(doc->GetElementById("c")->GetAbsoluteTop(), 55);
}

}  // namespace
}  // namespace rockettest
