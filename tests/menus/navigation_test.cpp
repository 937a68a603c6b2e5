// The navigation plugin on small pages of its own: moving the highlight,
// choosing items, going back and modal pages, and the option, slider and
// key-chooser widgets, as its handler hears them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/menuplugin.h"
#include "menus/renderinterface.h"
#include "menus/shellinterfaces.h"
#include "rocket/Controls.h"
#include "tests/menus/shellfixture.h"

namespace menutest {
namespace {

// These tests run the navigation plugin on a real libRocket context with a handler that records
// what it is told. Each one loads small documents from memory, shows one of them, calls the plugin
// as key or mouse input would, and compares the highlight, the current page or the widget's state
// with what is expected. The handler's log is usually cleared just before the step of interest, so
// the expected list holds nothing from the setup. A page has to be loaded before it can be shown
// by its id, and showing it places the highlight.
class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        Rocket::Core::SetSystemInterface(&system);
        Rocket::Core::SetRenderInterface(&render);
        // The interfaces and the plugin are handed to libRocket before Initialise, which fails
        // without a system interface and then starts the registered plugins.
        Rocket::Core::RegisterPlugin(&plugin);
        ASSERT_TRUE(Rocket::Core::Initialise());
        // The controls library supplies form elements such as the input behind a slider, and it
        // needs the core to be running already.
        Rocket::Controls::Initialise();
        context = Rocket::Core::CreateContext("menu", Rocket::Core::Vector2i(1920, 1080));
        ASSERT_NE(context, nullptr);
        plugin.SetHandler(&handler);
    }
    // The interfaces, plugin and handler are members, so they still exist while Shutdown releases
    // the context and its documents.
    void TearDown() override { Rocket::Core::Shutdown(); }

    // A page of that id whose menu holds the items' markup.
    ElementDocument* load(const std::string& id, const std::string& items, const std::string& attributes = "") {
        // The id and the extra attributes go on the body, which is where page settings such as
        // default-item and closecmd are read. The cursors sit outside the menu, so they are not
        // among its items.
        std::string rml = "<rml><body id='" + id + "' " + attributes + "><div id='menu'>" + items +
                          "</div><div id='cursor-left'>&gt;</div><div id='cursor-right'>&lt;</div></body></rml>";
        ElementDocument* document = context->LoadDocumentFromMemory(rml.c_str());
        EXPECT_NE(document, nullptr) << rml;
        return document;
    }
    std::string highlighted(ElementDocument* document) {
        return RecordingHandler::id(plugin.GetHighlightedItem(document));
    }
    std::string current() { return RecordingHandler::id(plugin.GetCurrentDocument(context)); }
    // A null element counts as hidden. The element's own display is all that is read, so a hidden
    // parent goes unnoticed.
    static bool shown(Element* e) { return e && e->GetProperty<int>("display") != Rocket::Core::DISPLAY_NONE; }

    MenuSystemInterface system;
    ShellRenderInterface render;
    RocketMenuPlugin plugin;
    RecordingHandler handler;
    Rocket::Core::Context* context = nullptr;
};

TEST_F(Navigation, UpAndDownMoveOverTheItems) {
    struct row {
        const char* items;
        const char* from;
        bool down;
        const char* to;
    };
    // A next or previous attribute overrides the document order: next='d' on a skips b and c. A
    // target that does not exist leaves the highlight alone, even though b could have been
    // reached. With every other item disabled, the search ends where it began.
    const row rows[] = {
        {"<div id='a'/><div id='b'/><div id='c'/>", "c", true, "a"},  // wraps at the end
        {"<div id='a'/><div id='b'/><div id='c'/>", "a", false, "c"},
        {"<div id='x'/><div id='y' class='disabled'/><div id='z'/>", "x", true, "z"},
        {"<div id='x'/><div id='y' class='disabled'/><div id='z'/>", "z", false, "x"},
        {"<div id='x'/><div id='y' class='disabled'/><div id='z' class='disabled'/>", "x", true, "x"},
        {"<div id='a' next='d'/><div id='b'/><div id='c'/><div id='d'/>", "a", true, "d"},
        {"<div id='a'/><div id='b'/><div id='c' previous='a'/>", "c", false, "a"},
        {"<div id='a' next='nowhere'/><div id='b'/>", "a", true, "a"},
        // A loop of jumps over disabled items never comes back: the highlight stays.
        {"<div id='a' next='b'/><div id='b' class='disabled' next='c'/><div id='c' class='disabled' next='b'/>", "a",
         true, "a"},
    };
    int n = 0;
    for (const row& r : rows) {
        // Pages of earlier rows stay loaded in the same context, so each row needs an id of its
        // own.
        std::string id = "page" + std::to_string(n++);
        ElementDocument* page = load(id, r.items);
        plugin.ShowDocument(context, id.c_str(), false);
        // Showing the page has already highlighted an item, so the starting point of the row is
        // set after it.
        plugin.HighlightItem(page, r.from);
        if (r.down)
            plugin.HighlightNextItem(context, "");
        else
            plugin.HighlightPreviousItem(context, "");
        EXPECT_EQ(highlighted(page), r.to) << r.items << (r.down ? " down from " : " up from ") << r.from;
    }
}

TEST_F(Navigation, APageOpensOnItsDefaultItemOrWhereItWasLeft) {
    ElementDocument* plain = load("plain", "<div id='a'/><div id='b'/>");
    ElementDocument* fixed = load("fixed", "<div id='a'/><div id='b'/>", "default-item='b'");
    load("other", "<div id='o'/>");
    plugin.ShowDocument(context, "plain", false);
    EXPECT_EQ(highlighted(plain), "a");
    plugin.HighlightItem(plain, "b");
    plugin.ShowDocument(context, "other", true);
    EXPECT_FALSE(plain->IsVisible());
    plugin.ShowDocument(context, "plain", false);
    // Without a default-item the page remembers that it was left on b.
    EXPECT_EQ(highlighted(plain), "b");
    plugin.ShowDocument(context, "fixed", false);
    EXPECT_EQ(highlighted(fixed), "b");
    plugin.HighlightItem(fixed, "a");
    plugin.ShowDocument(context, "plain", false);
    plugin.ShowDocument(context, "fixed", false);
    // It was left on a, but a default-item wins over the remembered place.
    EXPECT_EQ(highlighted(fixed), "b");
}

TEST_F(Navigation, ChoosingShowsTheSubmenuBeforeRunningTheCommand) {
    load("main", "<div id='go' submenu='sub' command='go-now'/><div id='off' class='disabled' command='never'/>");
    load("sub", "<div id='s'/>");
    plugin.ShowDocument(context, "main", false);
    handler.calls.clear();
    // No item is named, so the action falls on the highlighted one, "go".
    plugin.DoItemAction(kItemChoose, context, "");
    // The command comes last, so its handler already finds "sub" as the current page.
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"hide:main", "show:sub", "command:go-now"}));
    EXPECT_EQ(current(), "sub");
    // The way back is kept as an attribute on the opened page, and GoBack follows it.
    EXPECT_EQ(plugin.GetCurrentDocument(context)->GetAttribute<String>("parent", ""), "main");
    handler.calls.clear();
    // Here page and item are named, which reaches an item that is not highlighted; being disabled,
    // it does nothing.
    plugin.DoItemAction(kItemChoose, context, "main", "off");
    EXPECT_TRUE(handler.calls.empty());
    // "noref" opens the page without making this one its parent.
    load("third", "<div id='t' submenu='fourth' noref/>");
    load("fourth", "<div id='f'/>");
    plugin.ShowDocument(context, "third", false);
    plugin.DoItemAction(kItemChoose, context, "");
    EXPECT_EQ(current(), "fourth");
    EXPECT_FALSE(plugin.GetCurrentDocument(context)->HasAttribute("parent"));
}

TEST_F(Navigation, AVetoedOptionStaysButTheItemsSubmenuAndCommandStillRun) {
    ElementDocument* page =
        load("page", "<div id='choice' options submenu='next' command='picked'><options><option id='one'/>"
                     "<option id='two'/></options></div>");
    load("next", "<div id='n'/>");
    plugin.ShowDocument(context, "page", false);
    Element* choice = page->GetElementById("choice");
    handler.allowchange = false;
    handler.calls.clear();
    plugin.DoItemAction(kItemChoose, choice);
    // The handler is asked about the option after the submenu and the command have run, so its
    // refusal stops neither of them.
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"hide:page", "show:next", "command:picked", "changing:choice:0"}));
    EXPECT_EQ(RecordingHandler::id(plugin.GetSelectedOption(choice)), "one");
    // Left and right step the option without asking.
    plugin.MoveRight(choice);
    EXPECT_EQ(RecordingHandler::id(plugin.GetSelectedOption(choice)), "two");
    handler.allowchange = true;
    handler.calls.clear();
    plugin.DoItemAction(kItemNextOption, choice);
    // There are two options, so the next one after "two" wraps round to "one". The change is
    // reported once permission has been given.
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"changing:choice:1", "changed:one"}));
}

TEST_F(Navigation, GoingBackRunsTheCloseCommandAndLeavesOnlyWhenItWasHandled) {
    load("parent", "<div id='p'/>");
    load("child", "<div id='c'/>", "closecmd='leave-check'");
    plugin.ShowDocument(context, "parent", false);
    // The last argument makes the page being left the parent of the one shown; without it there
    // would be nowhere to go back to.
    plugin.ShowDocument(context, "child", true);
    handler.commandresult = false;
    handler.calls.clear();
    // The result is true although the page stays: it says that there was a page to deal with, not
    // that it was left.
    EXPECT_TRUE(plugin.GoBack(context, true));
    EXPECT_EQ(handler.calls, std::vector<std::string>{"command:leave-check"});
    EXPECT_EQ(current(), "child");
    // The close command is still on the page, so the next attempt to leave runs it again.
    EXPECT_EQ(plugin.GetCurrentDocument(context)->GetAttribute<String>("closecmd", ""), "leave-check");
    handler.commandresult = true;
    EXPECT_TRUE(plugin.GoBack(context, true));
    EXPECT_EQ(current(), "parent");
    EXPECT_FALSE(plugin.GoBack(context, true));  // the first page has no parent
    // Without the close command the page is left at once.
    plugin.ShowDocument(context, "child", true);
    // The command would refuse if it were run, so reaching the parent shows that passing false
    // skips it altogether.
    handler.commandresult = false;
    handler.calls.clear();
    EXPECT_TRUE(plugin.GoBack(context, false));
    EXPECT_EQ(current(), "parent");
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"hide:child", "show:parent"}));
}

TEST_F(Navigation, AModalPageOpensOverThePageAndASecondIsRefused) {
    ElementDocument* below = load("below", "<div id='b'/>");
    load("modal", "<div id='m1'/><div id='m2'/>", "closecmd='modal-closed'");
    load("another", "<div id='x'/>");
    plugin.ShowDocument(context, "below", false);
    handler.calls.clear();
    plugin.OpenModal(context, "modal");
    EXPECT_EQ(current(), "modal");
    EXPECT_TRUE(below->IsVisible());
    // No hide is reported for the page below, which stays visible under the modal one.
    EXPECT_EQ(handler.calls, std::vector<std::string>{"show:modal"});
    // The refusal is reported as a printed line, so the output is captured and compared word for
    // word.
    testing::internal::CaptureStdout();
    plugin.OpenModal(context, "another");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ROCK] Trying to open modal when modal is active\n");
    EXPECT_EQ(current(), "modal");
    EXPECT_FALSE(context->GetDocument("another")->IsVisible());
    // Escape closes the modal page, runs its close command and reports no page left.
    handler.calls.clear();
    // False does not mean that nothing happened: the modal page is closed all the same, and
    // callers must not read the result as a failure.
    EXPECT_FALSE(plugin.GoBack(context, true));
    EXPECT_EQ(current(), "below");
    EXPECT_FALSE(context->GetDocument("modal")->IsVisible());
    // Closing a modal page reports its close command, but neither a hide for it nor a show for the
    // page below.
    EXPECT_EQ(handler.calls, std::vector<std::string>{"command:modal-closed"});
}

TEST_F(Navigation, ASliderMapsItsRangeOntoTheControlAndReportsEachStep) {
    ElementDocument* page = load("page",
                                 "<div id='level' range><range min='1' max='20' value='10' step='1'></range></div>"
                                 "<div id='plain' range><range></range></div>");
    plugin.ShowDocument(context, "page", false);
    Element* level = page->GetElementById("level");
    MenuRangeData* data = GetRangeData(level);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->value, 10);
    // The control works from 0 to 1, so a value is stored as its share of the range: (10 - 1) /
    // (20 - 1) = 9/19.
    EXPECT_NEAR(data->input->GetAttribute<float>("value", -1), 9.0f / 19.0f, 1e-6);  // 0.473684...
    EXPECT_NEAR(9.0f / 19.0f, 0.473684f, 1e-6);
    handler.calls.clear();
    plugin.MoveRight(level);
    EXPECT_EQ(plugin.GetRangeValue(level), 11);
    EXPECT_EQ(handler.calls, std::vector<std::string>{"range:level"});
    EXPECT_EQ(handler.rangevalues, std::vector<float>{11});
    // From 11, nine of the twelve steps reach 20 and three are spent at the end.
    for (int i = 0; i < 12; i++) plugin.IncreaseRangeValue(level);
    EXPECT_EQ(plugin.GetRangeValue(level), 20);  // clamped; the steps at the end change nothing
    // Ten reports are the first step to 11 plus the nine that moved the value.
    EXPECT_EQ(handler.rangevalues.size(), 10u);
    // With false the value and the control move, to (5 - 1) / 19 = 4/19, but the handler hears
    // nothing.
    plugin.SetRangeValue(level, 5, false);
    EXPECT_EQ(handler.rangevalues.size(), 10u);
    EXPECT_NEAR(data->input->GetAttribute<float>("value", -1), 4.0f / 19.0f, 1e-6);
    // Without attributes: 0 to 1 in tenths.
    MenuRangeData* plain = GetRangeData(page->GetElementById("plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->min, 0);
    EXPECT_EQ(plain->max, 1);
    EXPECT_FLOAT_EQ(plain->step, 0.1f);
    // A drag of the control reaches the handler only when it moves the value.
    handler.calls.clear();
    Rocket::Core::Dictionary same;
    // The offset is worth 0.00001 * 19 = 0.00019 in slider units, far below the step of 1, so the
    // value stays at 5.
    same.Set("value", 4.0f / 19.0f + 0.00001f);
    data->input->DispatchEvent("change", same);
    EXPECT_TRUE(handler.calls.empty());
    Rocket::Core::Dictionary moved;
    // The far end of the control maps back to 1 + 1.0 * 19 = 20.
    moved.Set("value", 1.0f);
    data->input->DispatchEvent("change", moved);
    EXPECT_EQ(handler.calls, std::vector<std::string>{"range:level"});
    EXPECT_EQ(plugin.GetRangeValue(level), 20);
}

TEST_F(Navigation, AnOptionsChooserShowsItsFirstOptionWithItsArrowsHiddenUntilHighlighted) {
    ElementDocument* page = load("page",
                                 "<div id='first'/><div id='mode' options><options><option id='m-a'>A</option>"
                                 "<option id='m-b'>B</option><option id='m-c'>C</option></options></div>");
    Element* mode = page->GetElementById("mode");
    MenuOptionsData* data = GetOptionsData(mode);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->options.size(), 3u);
    EXPECT_TRUE(shown(data->options[0]));
    EXPECT_FALSE(shown(data->options[1]));
    EXPECT_FALSE(shown(data->options[2]));
    EXPECT_FALSE(shown(data->hdr));
    EXPECT_FALSE(shown(data->ftr));
    // The page opens on "first", so the chooser has to be highlighted explicitly before its arrows
    // appear.
    plugin.ShowDocument(context, "page", false);
    plugin.HighlightElement(mode);
    EXPECT_TRUE(shown(data->hdr));
    EXPECT_TRUE(shown(data->ftr));
    // From m-a a step to the left goes round to m-c, and the option shown before is hidden.
    plugin.MoveLeft(mode);  // wraps to the last
    EXPECT_EQ(RecordingHandler::id(plugin.GetSelectedOption(mode)), "m-c");
    EXPECT_TRUE(shown(data->options[2]));
    EXPECT_FALSE(shown(data->options[0]));
    plugin.SelectOptionByValue(mode, "m-b", false);
    EXPECT_EQ(RecordingHandler::id(plugin.GetSelectedOption(mode)), "m-b");
    plugin.HighlightItem(page, "first");
    EXPECT_FALSE(shown(data->hdr));
    EXPECT_FALSE(shown(data->ftr));
    // A click on the right arrow steps the widget.
    handler.calls.clear();
    // The click is sent straight to the arrow, so it works even though the highlight has moved
    // away and the arrow is hidden.
    data->ftr->Click();
    EXPECT_EQ(RecordingHandler::id(plugin.GetSelectedOption(mode)), "m-c");
    // There is no "changing" entry: as with left and right, an arrow steps from m-b to m-c without
    // asking first.
    EXPECT_EQ(handler.calls, std::vector<std::string>{"changed:m-c"});
}

TEST_F(Navigation, AKeyChooserKeepsItsCaptionAndTwoColumns) {
    ElementDocument* page = load("keys", "<div id='Fire' key-chooser>Fire</div><div id='Jump' key-chooser>Jump</div>");
    plugin.ShowDocument(context, "keys", false);
    Element* fire = page->GetElementById("Fire");
    MenuKeyData* data = GetKeyData(fire);
    ASSERT_NE(data, nullptr);
    Rocket::Core::ElementList captions;
    // The item's text has been moved into a caption element, which leaves room for the two key
    // columns beside it.
    fire->GetElementsByTagName(captions, "caption");
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0]->GetInnerRML(), "Fire");
    // Columns count from 0, and one without a key reads "None".
    EXPECT_EQ(plugin.GetKeyName(fire, 0), "None");
    EXPECT_EQ(plugin.GetKeyName(fire, 1), "None");
    EXPECT_TRUE(data->keyval1->IsClassSet("no-key-chosen"));
    EXPECT_TRUE(shown(data->hdr1));  // highlighted: the first column's markers
    EXPECT_FALSE(shown(data->hdr2));
    plugin.SetKeyName(fire, 0, "Ctrl", "LCtrl");
    // The name read back is the last argument, "LCtrl", and not the "Ctrl" before it.
    EXPECT_EQ(plugin.GetKeyName(fire, 0), "LCtrl");
    EXPECT_FALSE(data->keyval1->IsClassSet("no-key-chosen"));
    plugin.MoveRight(fire);  // the second column
    EXPECT_FALSE(shown(data->hdr1));
    EXPECT_TRUE(shown(data->hdr2));
    handler.calls.clear();
    // Choosing and clearing both act on the selected column, which is 1 after the move to the
    // right.
    plugin.DoItemAction(kItemChoose, fire);
    plugin.DoItemAction(kItemClear, fire);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"capture:Fire:1", "key:Fire:1"}));
    EXPECT_EQ(plugin.GetKeyName(fire, 1), "None");
    // Clearing the second column leaves the key in the first one untouched.
    EXPECT_EQ(plugin.GetKeyName(fire, 0), "LCtrl");
}

}  // namespace
}  // namespace menutest
