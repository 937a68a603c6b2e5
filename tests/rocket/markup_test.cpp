/*
 * Feeds markup to the reader and checks the tree it builds, mostly by having the writer turn that
 * tree back into markup. A table covers untidy input such as stray tags, loose quoting and
 * entities. Separate tests cover plain text insertion, whole documents with a head, a missing
 * file, text areas and very deep nesting. Files come from the fixture's in-memory map, keyed by
 * path, and logged messages are read back from its system object.
 */
#include <string>

#include "tests/rocket/fixture.h"

namespace rockettest {
namespace {

using Markup = Library;

// The written form is the settled one: double quotes, lower-case tag names, escaped text and
// tidied styles. A declaration that can't be read, such as width:380x, drops out while its
// neighbours stay. Character references turn into their characters, so &#65;&#x42; becomes AB,
// while an unknown entity keeps its letters and has its ampersand escaped.
struct RoundTrip {
    const char* name;
    const char* input;
    const char* written;
};

// What the reader makes of markup, as the writer gives it back.
const RoundTrip roundtrips[] = {
    {"plain", "<div id=\"a\" class=\"x y\">Hi</div>", "<div id=\"a\" class=\"x y\">Hi</div>"},
    {"valueless and single-quoted", "<div id='stub' noanim class='empty'>Updating...</div>",
     "<div id=\"stub\" noanim=\"\" class=\"empty\">Updating...</div>"},
    {"spaced equals, slash-space-close and an invalid style value",
     "<img src = \"tile:-2503\" class = \"abspos\" style = \"left:1166px; top:120px; width:380x; height:188px;\" / >",
     "<img src=\"tile:-2503\" class=\"abspos\" style=\"left: 1166px; top: 120px; height: 188px;\"/>"},
    {"style with blanks around colons", "<img style=\"left : 452px; top:100px; width:1015px; height:160px; \"/>",
     "<img style=\"left: 452px; top: 100px; width: 1015px; height: 160px;\"/>"},
    {"explicit end of an empty element", "<img src=\"tile:-3281\"></img>", "<img src=\"tile:-3281\"/>"},
    {"entities in text",
     "a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; &#65;&#x42; &unknown; & x",
     "a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; AB &amp;unknown; &amp; x"},
    {"entities in attributes", "<div title=\"a &amp; b &lt;\"/>", "<div title=\"a &amp; b &lt;\"/>"},
    {"void tag without slash", "<p>one<br>two</p>", "<p>one<br/>two</p>"},
    {"missing and stray end tags", "<div><span>x</div>y</b>", "<div><span>x</span></div>y"},
    {"unquoted values", "<div id=main data=1>t</div>", "<div id=\"main\" data=\"1\">t</div>"},
    {"unquoted value before />", "<div id=a/>", "<div id=\"a\"/>"},
    {"comments and blank text", "<!-- c --><div> </div>\n  <div/>", "<div/><div/>"},
    {"first of repeated attributes", "<div id=\"a\" id=\"b\"/>", "<div id=\"a\"/>"},
    {"tags in capitals", "<DIV Class=\"k\">x</DIV>", "<div Class=\"k\">x</div>"},
    {"key chooser markup",
     "<caption/><keys><key1><hdr>&lt;</hdr><keyval/><ftr>&gt;</ftr></key1></keys>",
     "<caption/><keys><key1><hdr>&lt;</hdr><keyval/><ftr>&gt;</ftr></key1></keys>"},
    {"truncated tag", "<div id=\"a", "<div id=\"a\"/>"},
    {"a lone angle bracket", "1 < 2", "1 &lt; 2"},
    {"CDATA kept as text", "<p><![CDATA[<b>]]></p>", "<p>&lt;b&gt;</p>"},
};

TEST_F(Markup, RoundTripsAsTheWriterShowsThem) {
    // One holder serves all cases, since setting its inner markup replaces what the previous case
    // left.
    Element* holder = Load("<div id='holder'></div>")->GetElementById("holder");
    for (const RoundTrip& c : roundtrips) {
        holder->SetInnerRML(c.input);
        EXPECT_EQ(holder->GetInnerRML(), c.written) << c.name;
        // What the writer gives reads back the same.
        holder->SetInnerRML(c.written);
        EXPECT_EQ(holder->GetInnerRML(), c.written) << c.name << " (again)";
    }
}

TEST_F(Markup, TextIsInsertedAsTextNeverAsMarkup) {
    Element* holder = Load("<div id='holder'><b>old</b></div>")->GetElementById("holder");
    // Holds both a tag and an entity. Neither may be interpreted, so the written form escapes the
    // entity's own ampersand and gives &amp;amp;.
    holder->SetInnerText("<img src=\"tile:1\"/> &amp; Bob's");
    ASSERT_EQ(holder->GetNumChildren(), 1);
    EXPECT_TRUE(holder->GetFirstChild()->IsText());
    EXPECT_EQ(static_cast<ElementText*>(holder->GetFirstChild())->GetText(), "<img src=\"tile:1\"/> &amp; Bob's");
    EXPECT_EQ(holder->GetInnerRML(), "&lt;img src=&quot;tile:1&quot;/&gt; &amp;amp; Bob&apos;s");
    // Empty text leaves no child at all, rather than an empty text element.
    holder->SetInnerText("");
    EXPECT_EQ(holder->GetNumChildren(), 0);
}

TEST_F(Markup, DocumentHeadAndBody) {
    // The key is the link's href joined to the folder of data/page.rml, which is where the sheet
    // is looked up.
    files.files["data/style/menu.rcss"] = "body { color: #ff0000; }";
    files.files["data/page.rml"] =
        "<rml>\n<head>\n  <title>Main &amp; more</title>\n"
        "  <link type=\"text/rcss\" href=\"style/menu.rcss\"/>\n"
        "  <style> div.item { width: 100px; } </style>\n"
        "  <script>ignored <div> stuff</script>\n"
        "</head>\n<body id=\"menu-main\" class=\"page\" default-item=\"start\">\n"
        "  <div id=\"menu\"><div id=\"start\" command=\"start\">START</div></div>\n"
        "</body>\n</rml>\n";
    ElementDocument* doc = context->LoadDocument("data/page.rml");
    ASSERT_NE(doc, nullptr);
    // The body element becomes the document itself, so its id, classes and attributes are read
    // from the document.
    EXPECT_EQ(doc->GetId(), "menu-main");
    EXPECT_EQ(doc->GetTitle(), "Main & more");
    EXPECT_TRUE(doc->IsClassSet("page"));
    EXPECT_EQ(doc->GetAttribute<String>("default-item", ""), "start");
    // Neither the head's script nor the blanks between the tags turn up in the body's content.
    EXPECT_EQ(doc->GetInnerRML(), "<div id=\"menu\"><div id=\"start\" command=\"start\">START</div></div>");
    // Loading alone doesn't show a document; that takes a call to Show.
    EXPECT_FALSE(doc->IsVisible());
    // The linked sheet is found beside the document; its rules come before the inline block's.
    ASSERT_NE(doc->GetStyleSheet(), nullptr);
    const auto& rules = doc->GetStyleSheet()->GetRules();
    // Asserted so that indexing both rules below is valid. The linked rule has to be first
    // because, between equal selectors, the later one wins.
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].selectors, StringList{"body"});
    EXPECT_EQ(rules[0].properties.GetProperty("color")->Get<Colourb>(), Colourb(255, 0, 0));
    // Each property remembers the file it was read from.
    EXPECT_EQ(rules[0].properties.GetProperty("color")->source, "data/style/menu.rcss");
    EXPECT_EQ(rules[1].selectors, StringList{"div.item"});
    EXPECT_EQ(rules[1].properties.GetProperty("width")->ToString(), "100px");
}

TEST_F(Markup, MissingDocumentFileLoadsNothing) {
    EXPECT_EQ(context->LoadDocument("data/absent.rml"), nullptr);
    EXPECT_EQ(context->GetNumDocuments(), 0);
    ASSERT_FALSE(system.messages.empty());
    // The log must name the file, so that a failed load can be traced.
    EXPECT_NE(system.messages.back().find("data/absent.rml"), std::string::npos);
}

TEST_F(Markup, TextAreaContentIsItsValue) {
    ElementDocument* doc = Load("<textarea id='chat'>Bob: hi &amp; <b>bye</b>\n</textarea><p id='after'>x</p>");
    Element* chat = doc->GetElementById("chat");
    // Inside a text area entities are decoded, but tags stay as literal characters and the newline
    // is kept.
    EXPECT_EQ(chat->GetAttribute<String>("value", ""), "Bob: hi & <b>bye</b>\n");
    EXPECT_EQ(chat->GetNumChildren(), 0);
    // Ordinary reading resumes after the end tag, so the paragraph is a child of the body and not
    // of the text area.
    EXPECT_EQ(doc->GetElementById("after")->GetParentNode(), doc);
}

TEST_F(Markup, DeepNestingIsFlattened) {
    std::string deep;
    // None of the tags is closed, so without a limit each would sit one level deeper than the
    // last.
    for (int n = 0; n < 5000; n++) deep += "<a>";
    Element* holder = Load("<div id='holder'></div>")->GetElementById("holder");
    holder->SetInnerRML(deep);
    int depth = 0;
    // Follows the last child down from the holder and counts the levels below it.
    for (Element* e = holder; e->GetNumChildren() > 0; e = e->GetLastChild()) depth++;
    EXPECT_LE(depth, 256);
    // The lower bound makes sure that moderate nesting is still kept as nesting.
    EXPECT_GT(depth, 100);
    // Every element is still there.
    ElementList all;
    holder->GetElementsByTagName(all, "a");
    // Elements past the depth limit must be attached higher up, not dropped, so the count has to
    // match exactly.
    EXPECT_EQ(all.size(), 5000u);
}

}  // namespace
}  // namespace rockettest
