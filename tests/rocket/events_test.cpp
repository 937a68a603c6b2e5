/*
 * Loads small pages through the Library fixture, drives them with dispatched events, mouse moves,
 * buttons, keys and text, and checks what listeners hear and which element ends up hovered or
 * focused. Recorder listeners append one line per call to a shared log, so a comparison covers
 * both which listeners ran and in what order. Pointer adds a page of known geometry, so that
 * coordinates can be worked out by hand. Listeners are plain objects the library only points to,
 * so the document or the library has to go before they do; hence the explicit unloads and Shutdown
 * calls.
 */
#include <string>
#include <vector>

#include "tests/rocket/fixture.h"

namespace rockettest {
namespace {

using Events = Library;

// Ids in index order. The z-order tests read the end of this list as the front, since PullToFront
// moves a document to the last index and PushToBack to index 0.
std::vector<std::string> ids(Context* context) {
    std::vector<std::string> out;
    for (int n = 0; n < context->GetNumDocuments(); n++) out.push_back(context->GetDocument(n)->GetId());
    return out;
}

TEST_F(Events, CaptureThenTargetThenBubbleAndStopping) {
    // A null stop_at lets the event run its full course; otherwise the recorder stops propagation
    // on the first entry equal to it. propagated is the result expected from DispatchEvent, false
    // once a stop took effect.
    struct Case {
        const char* stop_at;
        bool interruptible;
        std::vector<std::string> heard;
        bool propagated;
    };
    // The last field is the phase: 1 on the way down, 2 at the target, 4 on the way up. The target
    // appears twice because the recorder is attached to it both as a capturing and as a bubbling
    // listener, and both run in phase 2.
    const std::vector<std::string> all = {"doc:click:1",   "outer:click:1", "inner:click:2",
                                          "inner:click:2", "outer:click:4", "doc:click:4"};
    // The stopping entry is itself logged, so each stopped list ends with its own stop_at.
    // Stopping at inner:click:2 leaves one such entry, not two: the second listener on the same
    // element is skipped as well. Stopping at outer:click:4 loses only the document's last entry.
    const Case cases[] = {
        {nullptr, true, all, true},
        {"outer:click:1", true, {"doc:click:1", "outer:click:1"}, false},
        {"inner:click:2", true, {"doc:click:1", "outer:click:1", "inner:click:2"}, false},
        {"outer:click:4", true, {all[0], all[1], all[2], all[3], all[4]}, false},
        {"outer:click:1", false, all, true},  // not interruptible: nothing stops it
    };
    for (const Case& c : cases) {
        ElementDocument* doc = Load("<div id='outer'><div id='inner'/></div>");
        doc->SetId("doc");
        std::vector<std::string> heard;
        Recorder recorder(&heard, c.stop_at);
        for (const char* id : {"doc", "outer", "inner"}) {
            Element* e = id == std::string("doc") ? doc : doc->GetElementById(id);
            e->AddEventListener("click", &recorder, true);
            e->AddEventListener("click", &recorder, false);
            // Nothing here sends mousemove, so any entry of that type in the log would mean
            // listeners are not told apart by event type.
            e->AddEventListener("mousemove", &recorder, false);
        }
        bool propagated = doc->GetElementById("inner")->DispatchEvent("click", Dictionary(), c.interruptible);
        EXPECT_EQ(heard, c.heard) << (c.stop_at ? c.stop_at : "none");
        EXPECT_EQ(propagated, c.propagated);
        // The recorder lives for one iteration only, so the page holding pointers to it is
        // unloaded, and a frame run, before it goes out of scope. It also leaves the next case a
        // single page with the id doc.
        context->UnloadDocument(doc);
        context->Update();
    }
}

TEST_F(Events, TheTargetAndParametersReachListeners) {
    ElementDocument* doc = Load("<div id='item'><span id='label'>x</span></div>");
    // The two defaults tell failures apart: value stays -1 if the listener never ran and becomes
    // -2 if it ran but the parameter was missing.
    struct Check : EventListener {
        Element* target = nullptr;
        Element* current = nullptr;
        float value = -1;
        void ProcessEvent(Event& e) override {
            target = e.GetTargetElement();
            current = e.GetCurrentElement();
            value = e.GetParameter<float>("value", -2.0f);
        }
    } check;
    doc->GetElementById("item")->AddEventListener("change", &check);
    Dictionary parameters;
    parameters.Set("value", 0.25f);
    doc->GetElementById("label")->DispatchEvent("change", parameters);
    // The listener sits on item but the event starts at label, so the target must remain label
    // while the current element is the one whose listener is running.
    EXPECT_EQ(check.target, doc->GetElementById("label"));
    EXPECT_EQ(check.current, doc->GetElementById("item"));
    EXPECT_FLOAT_EQ(check.value, 0.25f);
    // TearDown runs only after the locals of this body are destroyed, which would leave the
    // library with a dangling pointer to check. TearDown then calls Shutdown a second time, so
    // repeated calls have to be harmless.
    Shutdown();  // while the test's listeners still exist
}

TEST_F(Events, AListenerRemovedDuringDispatchIsNotCalled) {
    ElementDocument* doc = Load("<div id='item'/>");
    Element* item = doc->GetElementById("item");
    std::vector<std::string> heard;
    Recorder second(&heard);
    // Takes the other listener off the element from inside the dispatch that was about to reach
    // it. item and other have no initial values and must be set before the listener is attached.
    struct Remover : EventListener {
        Element* item;
        EventListener* other;
        int attached = 0, detached = 0;
        void ProcessEvent(Event&) override { item->RemoveEventListener("click", other); }
        void OnAttach(Element*) override { attached++; }
        void OnDetach(Element*) override { detached++; }
    } first;
    first.item = item;
    first.other = &second;
    // Order matters: first has to be attached ahead of second, or second would already have
    // recorded the click by the time it is removed.
    item->AddEventListener("click", &first);
    item->AddEventListener("click", &second);
    item->Click();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(first.attached, 1);
    context->UnloadDocument(doc);
    context->Update();
    // first was never removed by hand, so this one OnDetach comes from the page being torn down,
    // matching the one OnAttach.
    EXPECT_EQ(first.detached, 1);
}

// A handler may unload the very page it was called from and run nested
// frames (the menus' waiting loops): the elements of the event's path stay
// alive until the event is done.
TEST_F(Events, UnloadingThePageFromItsOwnEventIsSafe) {
    ElementDocument* doc = Load("<div id='menu'><div id='item'><span id='label'/></div></div>", true);
    doc->SetId("page");
    std::vector<std::string> heard;
    Recorder recorder(&heard);
    // Does its damage halfway along the path: label is the target, item runs this, and menu and
    // page are still to come. The nested Update gives the context a chance to free the unloaded
    // page, and SetInnerRML then replaces item's children, among them the target label.
    struct Unloader : EventListener {
        Context* context;
        void ProcessEvent(Event& e) override {
            context->UnloadAllDocuments();
            context->Update();  // a nested frame
            e.GetCurrentElement()->SetInnerRML("<p/>");
        }
    } unloader;
    unloader.context = context;
    doc->GetElementById("item")->AddEventListener("click", &unloader);
    doc->GetElementById("menu")->AddEventListener("click", &recorder);
    doc->AddEventListener("click", &recorder);
    doc->GetElementById("label")->Click();
    // Bubbling carries on through both ancestors although their page was unloaded below them, and
    // the context already counts no documents.
    EXPECT_EQ(heard, (std::vector<std::string>{"menu:click:4", "page:click:4"}));
    EXPECT_EQ(context->GetNumDocuments(), 0);
    // One more frame once the dispatch has returned, while unloader and recorder are still in
    // scope.
    context->Update();
}

// A shown page with fixed boxes and a recorder on a and b only. Nothing listens on menu, a-label
// or the document, so a hit on the label shows up in the log as a's entry in phase 4, and a hit on
// a itself as phase 2.
class Pointer : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        // menu at (100, 100) 400 x 200, a and b filling its halves, a's label at (110, 110) 50 x 20.
        doc = Load(
            "<rml><head><style>"
            "#menu { display: block; position: absolute; left: 100px; top: 100px; width: 400px; height: 200px; }"
            "#a, #b { display: block; height: 100px; } #a { position: relative; }"
            "#a-label { position: absolute; left: 10px; top: 10px; width: 50px; height: 20px; }"
            "</style></head><body style='height: 1080px'><div id='menu'><div id='a'><span id='a-label'>A</span></div>"
            "<div id='b'>B</div></div></body></rml>",
            true);
        for (const char* id : {"a", "b"}) {
            for (const char* type : {"mousemove", "mouseout", "click"})
                doc->GetElementById(id)->AddEventListener(type, &recorder);
        }
    }
    ElementDocument* doc = nullptr;
    std::vector<std::string> heard;
    // Declared after heard, whose address it takes. Being a member, it outlives TearDown, so tests
    // that attach no listener of their own need no early Shutdown.
    Recorder recorder{&heard};
};

TEST_F(Pointer, MovesHitTheInnermostElementAndBubble) {
    struct Target : EventListener {
        std::string id;
        void ProcessEvent(Event& e) override { id = e.GetTargetElement()->GetId(); }
    } target;
    doc->GetElementById("a")->AddEventListener("mousemove", &target);
    // The label spans x 110 to 160 and y 110 to 130, so (120, 115) is inside it as well as inside
    // a and menu; the deepest one wins.
    context->ProcessMouseMove(120, 115, 0);
    EXPECT_EQ(target.id, "a-label");
    EXPECT_EQ(context->GetHoverElement(), doc->GetElementById("a-label"));
    EXPECT_EQ(heard, std::vector<std::string>{"a:mousemove:4"});
    heard.clear();
    // b covers x 100 to 500 and y 200 to 300. The mouseout goes to the label, the element being
    // left, and so reaches a by bubbling in phase 4, before b gets its move as the target.
    context->ProcessMouseMove(300, 250, 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"a:mouseout:4", "b:mousemove:2"}));
    // Over nothing of the page but the document itself.
    heard.clear();
    // Right of and below the menu, which ends at (500, 300), yet within the body's height of 1080.
    context->ProcessMouseMove(1000, 900, 0);
    EXPECT_EQ(context->GetHoverElement(), doc);
    EXPECT_EQ(heard, std::vector<std::string>{"b:mouseout:2"});
    Shutdown();  // while the test's listeners still exist
}

TEST_F(Pointer, AClickIsPressAndReleaseOverOneElement) {
    // Inside a but clear of its label, so a is the target itself and the click arrives in phase 2.
    context->ProcessMouseMove(300, 150, 0);
    context->ProcessMouseButtonDown(0, 0);
    EXPECT_EQ(context->GetFocusElement(), doc->GetElementById("a"));
    context->ProcessMouseButtonUp(0, 0);
    // Only the last entry is compared, as the mouse move before the press was logged too.
    EXPECT_EQ(heard.back(), "a:click:2");
    heard.clear();
    context->ProcessMouseButtonDown(0, 0);
    // Pressed over a and released over b: neither may get a click. The log does hold the mouseout
    // and mousemove of the drag, which is why the loop looks for click instead of expecting an
    // empty log.
    context->ProcessMouseMove(300, 250, 0);
    context->ProcessMouseButtonUp(0, 0);
    for (const std::string& h : heard) EXPECT_EQ(h.find("click"), std::string::npos) << h;
    // Other buttons never click.
    heard.clear();
    context->ProcessMouseButtonDown(2, 0);
    context->ProcessMouseButtonUp(2, 0);
    EXPECT_TRUE(heard.empty());
}

TEST_F(Pointer, HiddenAndUndisplayedElementsAreNotHit) {
    doc->GetElementById("b")->SetProperty("display", "none");
    // The point lies in b's area. With b out of the display the hit falls through to menu, whose
    // own height of 200 still covers it. No Update runs in between, so the mouse move must take
    // the change into account by itself.
    context->ProcessMouseMove(300, 250, 0);
    EXPECT_EQ(context->GetHoverElement(), doc->GetElementById("menu"));
    doc->Hide();
    context->ProcessMouseMove(300, 150, 0);
    EXPECT_EQ(context->GetHoverElement(), nullptr);
}

TEST_F(Pointer, AnElementRemovedUnderTheMouseIsForgotten) {
    context->ProcessMouseMove(300, 150, 0);
    context->ProcessMouseButtonDown(0, 0);
    // Removes a while it is hovered, focused and held down, so the context must drop all three
    // references. The release below then has no pressed element to click.
    doc->GetElementById("menu")->SetInnerRML("");
    context->Update();
    EXPECT_EQ(context->GetHoverElement(), nullptr);
    EXPECT_EQ(context->GetFocusElement(), context->GetRootElement());
    context->ProcessMouseButtonUp(0, 0);
    context->ProcessMouseMove(10, 10, 0);
    EXPECT_EQ(context->GetHoverElement(), doc);
}

TEST_F(Events, KeysAndTextGoToTheFocusedElement) {
    ElementDocument* doc = Load("<div id='field'/>", true);
    Element* field = doc->GetElementById("field");
    // Sorts what it hears into two lists by event type. -1 in either list would mean the expected
    // parameter was absent.
    struct Keys : EventListener {
        std::vector<int> keys;
        std::vector<int> chars;
        bool stop = false;
        void ProcessEvent(Event& e) override {
            if (e.GetType() == "textinput")
                chars.push_back(e.GetParameter<int>("data", -1));
            else
                keys.push_back(e.GetParameter<int>("key_identifier", -1));
            if (stop) e.StopPropagation();
        }
    } keys;
    for (const char* type : {"keydown", "keyup", "textinput"}) field->AddEventListener(type, &keys);
    EXPECT_TRUE(context->ProcessKeyDown(Input::KI_LEFT, 0));  // focus is on the document
    // The document has the focus and is field's parent; events travel between target and root, so
    // a child off that path hears nothing.
    EXPECT_TRUE(keys.keys.empty());
    ASSERT_TRUE(field->Focus());
    EXPECT_TRUE(context->ProcessKeyDown(Input::KI_LEFT, 0));
    EXPECT_TRUE(context->ProcessKeyUp(Input::KI_BACK, 0));
    EXPECT_TRUE(context->ProcessTextInput(word(32)));
    // Two UTF-8 bytes, one character: 0xC3 gives the bits 00011 and 0xA9 the bits 101001, together
    // 0xE9. The listener must hear a single textinput with that code.
    EXPECT_TRUE(context->ProcessTextInput(String("\xC3\xA9")));
    keys.stop = true;
    // The result is false because the listener stopped the event. The key is still recorded, since
    // the listener stores it before stopping.
    EXPECT_FALSE(context->ProcessKeyDown(Input::KI_DELETE, 0));
    // Left, back and delete in the order sent; the first press of left is missing because it went
    // to the document.
    EXPECT_EQ(keys.keys, (std::vector<int>{90, 69, 99}));
    EXPECT_EQ(keys.chars, (std::vector<int>{32, 0xE9}));
    Shutdown();  // while the test's listeners still exist
}

TEST_F(Events, FocusBlurAndTheFocusLeaf) {
    ElementDocument* doc = Load("<div id='item'><input id='field' type='text'/></div>", true);
    Element* item = doc->GetElementById("item");
    Element* field = doc->GetElementById("field");
    std::vector<std::string> heard;
    Recorder recorder(&heard);
    field->AddEventListener("focus", &recorder);
    field->AddEventListener("blur", &recorder);

    EXPECT_EQ(context->GetFocusElement(), doc);
    EXPECT_EQ(doc->GetFocusLeafNode(), doc);
    ASSERT_TRUE(field->Focus());
    EXPECT_EQ(context->GetFocusElement(), field);
    EXPECT_EQ(doc->GetFocusLeafNode(), field);
    EXPECT_EQ(item->GetFocusLeafNode(), field);
    EXPECT_TRUE(field->IsPseudoClassSet("focus"));
    // Blur hands the focus to the parent.
    doc->GetFocusLeafNode()->Blur();
    EXPECT_EQ(context->GetFocusElement(), item);
    EXPECT_EQ(doc->GetFocusLeafNode(), item);
    EXPECT_FALSE(field->IsPseudoClassSet("focus"));
    // One focus and one blur so far. The check stands before the later steps, which focus the
    // field again and would add entries.
    EXPECT_EQ(heard, (std::vector<std::string>{"field:focus:2", "field:blur:2"}));

    // Moving the focused element inside the page keeps its focus.
    field->Focus();
    doc->AppendChild(field);
    EXPECT_EQ(context->GetFocusElement(), field);
    item->AppendChild(field);

    // Hiding the page sends the focus to the root; showing it brings it back.
    field->Focus();
    doc->Hide();
    EXPECT_EQ(context->GetFocusElement(), context->GetRootElement());
    // The page keeps its own focus leaf while the context's focus is on the root; that is how Show
    // knows to return to field and not to the document.
    EXPECT_EQ(doc->GetFocusLeafNode(), field);
    doc->Show();
    EXPECT_EQ(context->GetFocusElement(), field);
    Shutdown();  // while the test's listeners still exist
}

TEST_F(Events, ShowingPullsToFrontUnlessTheZIndexIsSet) {
    ElementDocument* a = Load("<body id='a'/>");
    ElementDocument* b = Load("<body id='b'/>");
    ElementDocument* c = Load("<body id='c' style='z-index: 5'/>");
    EXPECT_EQ(ids(context), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(context->GetNumDocuments(), 3);
    // Show gives the focus by default and so moves a from index 0 to the end.
    a->Show();
    EXPECT_EQ(ids(context), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
    c->Show();  // a z-index of its own: it stays where it is
    EXPECT_EQ(ids(context), (std::vector<std::string>{"b", "c", "a"}));
    b->Show(ElementDocument::NONE);  // shown without the focus: not moved either
    EXPECT_EQ(ids(context), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_TRUE(b->IsVisible());
    // An explicit pull moves b even past c; the z-index of c does not hold it at the end of the
    // list.
    b->PullToFront();
    EXPECT_EQ(ids(context), (std::vector<std::string>{"c", "a", "b"}));
    b->PushToBack();
    EXPECT_EQ(ids(context), (std::vector<std::string>{"b", "c", "a"}));
    a->Show();  // focused already, still brought forward
    // From b, c, a this gives c, a, b, and the next Show of a, which is visible all along, gives
    // c, b, a.
    b->PullToFront();
    a->Show();
    EXPECT_EQ(ids(context), (std::vector<std::string>{"c", "b", "a"}));
    a->Hide();
    EXPECT_FALSE(a->IsVisible());
    // Hiding does not take a document off the list, so a keeps index 2; an index equal to the
    // count gives null.
    EXPECT_EQ(context->GetDocument(2), a);
    EXPECT_EQ(context->GetDocument(3), nullptr);
}

TEST_F(Events, AModalDocumentKeepsTheFocus) {
    ElementDocument* page = Load("<div id='item'/>", true);
    ElementDocument* box = Load("<div id='button'/>");
    box->Show(ElementDocument::MODAL);
    EXPECT_TRUE(box->IsModal());
    // While box is modal, Focus on an element of another page is refused and returns false, though
    // that page is still shown. Hiding box ends this, as the last line shows.
    EXPECT_FALSE(page->GetElementById("item")->Focus());
    EXPECT_TRUE(box->GetElementById("button")->Focus());
    box->Hide();
    EXPECT_FALSE(box->IsModal());
    EXPECT_TRUE(page->GetElementById("item")->Focus());
}

TEST_F(Events, TheMouseCursorIsNoPage) {
    // The path must match the one asked for below exactly, because MemoryFiles looks files up by
    // the whole string.
    files.files["data/pointer.rml"] = "<rml><head><title>pointer</title></head><body id='cursor'><img src='x.tga'/></body></rml>";
    ElementDocument* cursor = context->LoadMouseCursor("data/pointer.rml");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(context->GetNumDocuments(), 0);
    EXPECT_EQ(context->GetDocument("cursor"), nullptr);
    EXPECT_EQ(context->GetMouseCursor(), cursor);
    EXPECT_EQ(cursor->GetContext(), context);
    // y lies below the context, so the cursor is held at its height, 1080; x is under 1920 and
    // stays 300.
    context->ProcessMouseMove(300, 2000, 0);
    EXPECT_EQ(cursor->GetAbsoluteOffset(Box::BORDER), Vector2f(300, 1080));
    EXPECT_EQ(context->GetHoverElement(), nullptr);  // the cursor itself is never hit
    context->ShowMouseCursor(false);
    EXPECT_FALSE(context->IsMouseCursorShown());
    // No such entry in files, so Open returns 0 and the load fails with null.
    EXPECT_EQ(context->LoadMouseCursor("data/none.rml"), nullptr);
}

}  // namespace
}  // namespace rockettest
