/*
 * Checks the element tree and what hangs on it: moving and finding elements, attributes, classes,
 * properties, typed data, lifetime, box geometry and scrolling. Most tests load a small page,
 * change it through the element calls and read the result back from the same elements or from the
 * document and context around them. Removed elements stay readable until the context's next
 * Update, which is when they are destroyed.
 */
#include <random>
#include <string>
#include <vector>

#include "tests/rocket/fixture.h"

namespace rockettest {
namespace {

using Elements = Library;

// Returns an element with no parent, still holding its creation reference; a caller may append it,
// release it or leave it to the library's shutdown.
Element* make(const char* tag, const std::string& id) {
    XMLAttributes attributes;
    attributes.Set("id", String(id));
    return Factory::InstanceElement(nullptr, tag, tag, attributes);
}

std::vector<std::string> childids(Element* e) {
    std::vector<std::string> ids;
    for (int n = 0; n < e->GetNumChildren(); n++) ids.push_back(e->GetChild(n)->GetId());
    return ids;
}

// Random inserts, appends, moves, replacements and removals on two parents,
// checked after every step against two plain lists.
TEST_F(Elements, TreeOperationsFollowASimpleModel) {
    ElementDocument* doc = Load("<div id='a'></div><div id='b'></div>");
    Element* parents[2] = {doc->GetElementById("a"), doc->GetElementById("b")};
    std::vector<std::string> model[2];
    // A fixed seed repeats the same operations on each run, so a reported step number can be
    // reproduced.
    std::mt19937 rng(7);
    int made = 0;
    for (int step = 0; step < 400; step++) {
        int p = int(rng() % 2);
        Element* parent = parents[p];
        std::vector<std::string>& list = model[p];
        auto find = [&](const std::string& id) { return doc->GetElementById(String(id)); };
        switch (rng() % 5) {
        case 0: {  // append a new element
            std::string id = "e" + std::to_string(made++);
            parent->AppendChild(make("span", id));
            list.push_back(id);
            break;
        }
        case 1: {  // insert a new one before a child (or append when none)
            std::string id = "e" + std::to_string(made++);
            // An empty list takes index 0 without the modulo, which would divide by zero; the null
            // passed below then makes InsertBefore append.
            size_t at = list.empty() ? 0 : rng() % list.size();
            parent->InsertBefore(make("span", id), list.empty() ? nullptr : find(list[at]));
            list.insert(list.begin() + long(at), id);
            break;
        }
        // Appending an element that has a parent moves it, so no RemoveChild is called. The model
        // copies the id across before erasing it from the other list.
        case 2: {  // move a child of the other parent to the end of this one
            std::vector<std::string>& other = model[1 - p];
            if (other.empty()) break;
            size_t at = rng() % other.size();
            parent->AppendChild(find(other[at]));
            list.push_back(other[at]);
            other.erase(other.begin() + long(at));
            break;
        }
        case 3: {  // remove a child
            if (list.empty()) break;
            size_t at = rng() % list.size();
            EXPECT_TRUE(parent->RemoveChild(find(list[at])));
            list.erase(list.begin() + long(at));
            break;
        }
        case 4: {  // replace a child by a new element
            if (list.empty()) break;
            size_t at = rng() % list.size();
            std::string id = "e" + std::to_string(made++);
            EXPECT_TRUE(parent->ReplaceChild(make("span", id), find(list[at])));
            list[at] = id;
            break;
        }
        }
        // Both parents are compared since a move changes both, and the test stops at the first
        // mismatch because later steps would build on it.
        ASSERT_EQ(childids(parents[0]), model[0]) << "step " << step;
        ASSERT_EQ(childids(parents[1]), model[1]) << "step " << step;
        if (!list.empty()) {
            Element* first = parent->GetFirstChild();
            Element* last = parent->GetLastChild();
            EXPECT_EQ(first->GetPreviousSibling(), nullptr);
            EXPECT_EQ(last->GetNextSibling(), nullptr);
            EXPECT_EQ(first->GetParentNode(), parent);
            EXPECT_EQ(first->GetOwnerDocument(), doc);
            EXPECT_EQ(first->GetContext(), context);
        }
        // Runs at steps 0, 50 and so on up to 350, so removed elements pile up in between and are
        // destroyed while the tree is still changing.
        if (step % 50 == 0) context->Update();
    }
    // A removed element is not a child any more and is no longer found.
    Element* spare = make("span", "spare");
    // The spare has no parent, so RemoveChild refuses it and takes over nothing; the test must
    // still release it.
    EXPECT_FALSE(parents[0]->RemoveChild(spare));
    spare->RemoveReference();
}

// Appending an ancestor to its descendant, or an element to itself, would make a loop in the tree;
// both calls leave it as it was.
TEST_F(Elements, ElementsAreNotMovedIntoThemselves) {
    ElementDocument* doc = Load("<div id='outer'><div id='inner'></div></div>");
    Element* outer = doc->GetElementById("outer");
    Element* inner = doc->GetElementById("inner");
    inner->AppendChild(outer);
    outer->AppendChild(outer);
    EXPECT_EQ(inner->GetParentNode(), outer);
    EXPECT_EQ(outer->GetParentNode(), doc);
}

// Two elements share the id y. From the document the shallow one wins, though the deep one comes
// first in the markup; from x only the deep one is in reach. The search starts with the element it
// is called on.
TEST_F(Elements, GetElementByIdIsBreadthFirstAndIncludesTheRoot) {
    ElementDocument* doc = Load("<div id='x' class='deep-parent'><p id='y' class='deep'/></div><p id='y' class='shallow'/>");
    EXPECT_EQ(doc->GetElementById("y")->GetClassNames(), "shallow");
    Element* x = doc->GetElementById("x");
    EXPECT_EQ(x->GetElementById("x"), x);
    EXPECT_EQ(x->GetElementById("y")->GetClassNames(), "deep");
    EXPECT_EQ(doc->GetElementById("none"), nullptr);
    doc->SetId("page");
    EXPECT_EQ(doc->GetElementById("page"), doc);
    EXPECT_EQ(context->GetDocument("page"), doc);
}

// The deep element comes first in the markup but sits a level further down, so near is found
// first.
TEST_F(Elements, GetElementsByTagNameIsBreadthFirst) {
    ElementDocument* doc = Load(
        "<div id='item'><div><options id='deep'/></div><options id='near'/></div>");
    ElementList found;
    ElementUtilities::GetElementsByTagName(found, doc->GetElementById("item"), "options");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->GetId(), "near");
    EXPECT_EQ(found[1]->GetId(), "deep");
    // The root itself is not among them.
    found.clear();
    ElementUtilities::GetElementsByTagName(found, doc->GetElementById("near"), "options");
    EXPECT_TRUE(found.empty());
}

TEST_F(Elements, AttributesClassesAndIds) {
    ElementDocument* doc = Load("<div id='item' noanim class='a b'/>");
    Element* item = doc->GetElementById("item");
    EXPECT_TRUE(item->HasAttribute("noanim"));
    // An attribute written without a value is present and empty, so the fallback is not used; that
    // is kept for attributes that are absent.
    EXPECT_EQ(item->GetAttribute<String>("noanim", "absent"), "");
    EXPECT_EQ(item->GetAttribute<String>("missing", "absent"), "absent");

    item->SetAttribute("min", 1.5f);
    EXPECT_EQ(item->GetAttribute<float>("min", 0.0f), 1.5f);
    EXPECT_EQ(item->GetAttribute<String>("min", ""), "1.5");
    item->SetAttribute("count", "12");
    EXPECT_EQ(item->GetAttribute<int>("count", 0), 12);
    EXPECT_EQ(item->GetAttribute<int>("noanim", 7), 7);  // not a number: the default
    item->RemoveAttribute("noanim");
    EXPECT_FALSE(item->HasAttribute("noanim"));

    item->SetClass("disabled", true);
    // Setting a class twice adds it once, so the names below read "b disabled" with no repeat.
    item->SetClass("disabled", true);
    item->SetClass("a", false);
    EXPECT_TRUE(item->IsClassSet("disabled"));
    EXPECT_FALSE(item->IsClassSet("a"));
    EXPECT_EQ(item->GetClassNames(), "b disabled");
    EXPECT_EQ(item->GetAttribute<String>("class", ""), "b disabled");
    // Writing the attribute replaces the whole class list, so b and disabled are gone; the two
    // views stay in step both ways.
    item->SetAttribute("class", "c");
    EXPECT_TRUE(item->IsClassSet("c"));
    EXPECT_FALSE(item->IsClassSet("b"));

    item->SetId("renamed");
    EXPECT_EQ(item->GetId(), "renamed");
    EXPECT_EQ(doc->GetElementById("renamed"), item);
    EXPECT_EQ(doc->GetElementById("item"), nullptr);
}

TEST_F(Elements, InlinePropertiesSetAndRemoved) {
    ElementDocument* doc = Load("<div id='list' style='color: #102030'><div id='item'/></div>", true);
    Element* list = doc->GetElementById("list");
    Element* item = doc->GetElementById("item");

    EXPECT_TRUE(item->SetProperty("display", "none"));
    EXPECT_EQ(item->GetProperty("display")->Get<int>(), DISPLAY_NONE);
    EXPECT_FALSE(item->IsVisible());
    EXPECT_TRUE(item->SetProperty("display", "inline"));
    EXPECT_TRUE(item->IsVisible());
    // A refused value returns false and leaves the earlier one standing, so display is still
    // inline afterwards.
    EXPECT_FALSE(item->SetProperty("display", "sideways"));
    EXPECT_FALSE(item->SetProperty("no-such-property", "1"));
    EXPECT_EQ(item->GetProperty("display")->ToString(), "inline");

    EXPECT_TRUE(item->SetProperty("left", "12.5px"));
    EXPECT_FALSE(item->SetProperty("left", "380x"));
    EXPECT_EQ(item->GetProperty("left")->ToString(), "12.5px");

    // Colour is inherited: the list's reaches the item until the item has its own.
    EXPECT_EQ(item->GetProperty("color")->Get<Colourb>(), Colourb(0x10, 0x20, 0x30));
    EXPECT_TRUE(item->SetProperty("color", "rgb(245,205,132)"));
    EXPECT_EQ(item->GetProperty("color")->Get<Colourb>(), Colourb(245, 205, 132));
    item->RemoveProperty("color");
    EXPECT_EQ(item->GetProperty("color")->Get<Colourb>(), Colourb(0x10, 0x20, 0x30));
    // GetProperty also looks to the parent and the defaults; GetLocalProperty sees just the
    // element's own, and that has been removed.
    EXPECT_EQ(item->GetLocalProperty("color"), nullptr);
    // Not inherited: the default.
    list->SetProperty("margin-top", "15px");
    EXPECT_EQ(item->GetProperty("margin-top")->ToString(), "0px");
    // A shorthand sets and removes its parts.
    EXPECT_TRUE(item->SetProperty("padding", "1px 2px"));
    // With two values the first goes to top and bottom and the second to left and right.
    EXPECT_EQ(item->GetProperty("padding-left")->ToString(), "2px");
    EXPECT_EQ(item->GetProperty("padding-bottom")->ToString(), "1px");
    item->RemoveProperty("padding");
    EXPECT_EQ(item->GetLocalProperty("padding-left"), nullptr);
    // The style attribute shows what is set.
    EXPECT_EQ(item->GetAttribute<String>("style", ""), "display: inline; left: 12.5px;");
}

TEST_F(Elements, RegisteredStringPropertiesHaveNoDefaultAndAreNotInherited) {
    // Registered before the page loads, because its inline style already uses item-id and an
    // unknown property is refused.
    StyleSheetProperties::RegisterProperty("map-name", "", false, false).AddParser("string");
    StyleSheetProperties::RegisterProperty("item-id", "", false, false).AddParser("string");
    ElementDocument* doc = Load("<div id='item' style='item-id: 1234'><p id='inside'/></div><div id='other'/>");
    Element* item = doc->GetElementById("item");
    EXPECT_TRUE(item->SetProperty("map-name", "My Map.MAP"));
    EXPECT_EQ(item->GetProperty("map-name")->Get<String>(), "My Map.MAP");
    EXPECT_EQ(item->GetProperty("item-id")->Get<String>(), "1234");
    // Without a default an unset property reads as null, which callers must check before using
    // Get.
    EXPECT_EQ(doc->GetElementById("other")->GetProperty("map-name"), nullptr);
    EXPECT_EQ(doc->GetElementById("inside")->GetProperty("map-name"), nullptr);
}

// This and RangeRecord are two unrelated types, there to show that a slot answers to the type it
// was stored with.
struct OptionsRecord {
    int chosen = 0;
};
struct RangeRecord {
    float value = 0;
};

// A slot gives back the same address that was put in, so the element refers to the caller's
// record, and the record has to outlive its use there.
TEST_F(Elements, DataSlotsAreTyped) {
    Element* item = Load("<div id='item'/>")->GetElementById("item");
    OptionsRecord options;
    RangeRecord range;
    item->SetData("__menu_options_data", &options);
    item->SetData("__menu_range_data", &range);
    EXPECT_EQ(item->GetData<OptionsRecord>("__menu_options_data"), &options);
    EXPECT_EQ(item->GetData<RangeRecord>("__menu_range_data"), &range);
    // Read as another type, or under another name: nothing.
    EXPECT_EQ(item->GetData<RangeRecord>("__menu_options_data"), nullptr);
    EXPECT_EQ(item->GetData<OptionsRecord>("__menu_key_data"), nullptr);
    // The type is spelled out because nullptr alone gives the template nothing to deduce it from;
    // storing null empties the slot.
    item->SetData<OptionsRecord>("__menu_options_data", nullptr);
    EXPECT_EQ(item->GetData<OptionsRecord>("__menu_options_data"), nullptr);
}

TEST_F(Elements, ReferenceCallsLeaveOwnedTreesAlone) {
    ElementDocument* doc = Load("<div id='menu'/>");
    Element* menu = doc->GetElementById("menu");
    Element* item = make("div", "made");
    menu->AppendChild(item);
    item->RemoveReference();  // the creation reference, released after the append
    item->AddReference();
    item->RemoveReference();
    context->Update();
    EXPECT_EQ(doc->GetElementById("made"), item);
    EXPECT_EQ(item->GetId(), "made");
    // Never appended: its last reference ends it (checked by the sanitizer build).
    make("div", "loose")->RemoveReference();
    // Neither appended nor released, so its creation reference is still held when the test body
    // ends.
    make("div", "kept-until-shutdown");
}

TEST_F(Elements, RemovedElementsLiveUntilTheNextUpdate) {
    std::vector<std::string> destroyed;
    // Logs the id from inside the destroy callback, so the element must still be readable at that
    // point.
    struct Watch : Plugin {
        std::vector<std::string>* log;
        void OnElementDestroy(Element* e) override { log->push_back(e->GetId()); }
    } watch;
    watch.log = &destroyed;
    RegisterPlugin(&watch);
    ElementDocument* doc = Load("<div id='menu'><div id='old'/></div>");
    Element* old = doc->GetElementById("old");
    // Replacing the markup detaches the old element at once but does not destroy it. The pointer
    // may be used up to the Update below and not after it.
    doc->GetElementById("menu")->SetInnerRML("<div id='new'/>");
    EXPECT_EQ(old->GetParentNode(), nullptr);
    EXPECT_EQ(old->GetId(), "old");  // still readable
    EXPECT_TRUE(destroyed.empty());
    context->Update();
    EXPECT_EQ(destroyed, std::vector<std::string>{"old"});
    Shutdown();  // before the plugin goes
}

}  // namespace
}  // namespace rockettest

namespace rockettest {
namespace {

// Sizes add up outwards: the width goes from 100 to 100 + 5 + 7 = 112 with padding, 114 with the
// border and 125 with the margin. Positions count from the border's corner, so padding starts at
// 2, content at 2 + 5 = 7, and the margin lies at negative offsets.
TEST(Box, AreasNestFromTheContentOutwards) {
    Box box(Vector2f(100, 40));
    box.SetEdge(Box::PADDING, Box::LEFT, 5);
    box.SetEdge(Box::PADDING, Box::TOP, 6);
    box.SetEdge(Box::PADDING, Box::RIGHT, 7);
    box.SetEdge(Box::BORDER, Box::LEFT, 2);
    box.SetEdge(Box::BORDER, Box::BOTTOM, 3);
    box.SetEdge(Box::MARGIN, Box::TOP, 10);
    box.SetEdge(Box::MARGIN, Box::LEFT, 11);
    EXPECT_EQ(box.GetSize(Box::CONTENT), Vector2f(100, 40));
    EXPECT_EQ(box.GetSize(Box::PADDING), Vector2f(112, 46));
    EXPECT_EQ(box.GetSize(Box::BORDER), Vector2f(114, 49));
    EXPECT_EQ(box.GetSize(Box::MARGIN), Vector2f(125, 59));
    EXPECT_EQ(box.GetPosition(Box::BORDER), Vector2f(0, 0));
    EXPECT_EQ(box.GetPosition(Box::PADDING), Vector2f(2, 0));
    EXPECT_EQ(box.GetPosition(Box::CONTENT), Vector2f(7, 6));
    EXPECT_EQ(box.GetPosition(Box::MARGIN), Vector2f(-11, -10));
    // Adds the left edges from the border inwards to the content: 2 of border and 5 of padding.
    EXPECT_EQ(box.GetCumulativeEdge(Box::BORDER, Box::LEFT), 7.0f);
}

// An offset counts from the border corner of the offset parent: b is at 200 + 120 = 320 down the
// page, and the list's 4px top border adds nothing.
TEST_F(Elements, OffsetsFollowTheOffsetParentAndItsScroll) {
    ElementDocument* doc = Load("<div id='list' style='overflow: auto'><div id='a'/><div id='b'/></div>", true);
    Element* list = doc->GetElementById("list");
    Element* b = doc->GetElementById("b");
    Box listbox(Vector2f(300, 100));
    listbox.SetEdge(Box::BORDER, Box::TOP, 4);
    list->SetBox(listbox);
    list->SetOffset(Vector2f(50, 200), doc);
    Box itembox(Vector2f(300, 60));
    b->SetBox(itembox);
    b->SetOffset(Vector2f(0, 120), list);
    list->SetContentBox(Vector2f(), Vector2f(300, 180));
    EXPECT_EQ(b->GetOffsetTop(), 120.0f);
    EXPECT_EQ(b->GetOffsetHeight(), 60.0f);
    EXPECT_EQ(b->GetAbsoluteOffset(Box::BORDER), Vector2f(50, 320));
    EXPECT_EQ(list->GetClientHeight(), 100.0f);
    EXPECT_EQ(list->GetScrollHeight(), 180.0f);
    // Scrolling stays within the content and moves what is inside.
    list->SetScrollTop(500);
    // The content is 180 high and 100 of it shows, so 500 is cut to 80, and b moves up from 320 to
    // 240.
    EXPECT_EQ(list->GetScrollTop(), 80.0f);
    EXPECT_EQ(b->GetAbsoluteOffset(Box::BORDER), Vector2f(50, 240));
    list->SetScrollTop(-5);
    EXPECT_EQ(list->GetScrollTop(), 0.0f);
    // The wheel over the list scrolls it.
    Place(doc, 0, 0, 1920, 1080);
    // With the scroll back at 0, b covers y 320 to 380, so the pointer at 330 is over it.
    context->ProcessMouseMove(100, 330, 0);
    EXPECT_EQ(context->GetHoverElement(), b);
    // The pointer is on b, yet its parent, the list, is what scrolls. Two notches move it 40, well
    // short of the limit of 80.
    EXPECT_TRUE(context->ProcessMouseWheel(2, 0));
    EXPECT_EQ(list->GetScrollTop(), 40.0f);
}

}  // namespace
}  // namespace rockettest
