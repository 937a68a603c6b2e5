/*
 * Checks range inputs, text inputs and text areas from two sides: values set by code through
 * attributes and setters, and edits made by keys, typed text and the mouse sent through the
 * context. A listener on "change" collects the reported values, which shows that user edits are
 * announced while values set from code are not. Key and text input goes to the focused element, so
 * Focus comes first.
 */
#include <string>
#include <vector>

#include "tests/rocket/fixture.h"

namespace rockettest {
namespace {

using Rocket::Controls::ElementFormControlInput;
using Rocket::Controls::ElementFormControlTextArea;
using Controls = Library;

// Keeps the value carried by each event, in order; "?" marks an event without one, which an empty
// string could not be told from.
struct Changes : EventListener {
    std::vector<std::string> values;
    void ProcessEvent(Event& e) override { values.push_back(e.GetParameter<String>("value", "?")); }
};

TEST_F(Controls, SettingARangeValueRoundsToTheStepAndFiresNothing) {
    struct Case {
        const char* attributes;
        float set;
        float expected;
    };
    // Values are held within the limits and rounded to whole steps: 0.6 is 2.4 steps of 0.25, so 2
    // steps give 0.5, and 0.95 is about 3.17 steps of 0.3, so 3 give 0.9.
    const Case cases[] = {
        {"min='1' max='20' step='1'", 10.4f, 10.0f},
        {"min='1' max='20' step='1'", 25.0f, 20.0f},
        {"min='1' max='20' step='1'", -3.0f, 1.0f},
        {"min='0' max='1' step='0.001'", 0.473684f, 0.474f},
        {"min='0' max='1' step='0.25'", 0.6f, 0.5f},
        {"", 33.6f, 34.0f},  // 0 to 100 in steps of 1
        {"min='0' max='1' step='0.3'", 0.95f, 0.9f},
    };
    for (const Case& c : cases) {
        ElementDocument* doc = Load(std::string("<input id='bar' type='range' ") + c.attributes + "/>");
        auto* bar = static_cast<ElementFormControlInput*>(doc->GetElementById("bar"));
        Changes changes;
        bar->AddEventListener("change", &changes);
        bar->SetAttribute("value", c.set);
        EXPECT_NEAR(bar->GetRangeValue(), c.expected, 1e-5) << c.attributes << " " << c.set;
        EXPECT_TRUE(changes.values.empty()) << c.attributes;
        // The input still points at this pass's listener, so the page has to be gone before the
        // listener leaves scope.
        context->UnloadDocument(doc);
        context->Update();
    }
}

TEST_F(Controls, RangeAttributesMayComeInAnyOrder) {
    ElementDocument* doc = Load("<div id='holder'/>");
    XMLAttributes attributes;
    // The value is set ahead of the step. Rounded at once to the default step of 1 it would become
    // 0, so the rounding has to use the final attributes.
    attributes.Set("value", 0.473684f);
    attributes.Set("type", "range");
    attributes.Set("min", 0);
    attributes.Set("max", 1);
    attributes.Set("step", 0.001f);
    Element* input = Factory::InstanceElement(doc, "input", "input", attributes);
    doc->AppendChild(input);
    EXPECT_NEAR(static_cast<ElementFormControlInput*>(input)->GetRangeValue(), 0.474f, 1e-6);
    // One attribute at a time, the value first.
    auto* bar = static_cast<ElementFormControlInput*>(Factory::InstanceElement(doc, "input", "input", XMLAttributes()));
    doc->AppendChild(bar);
    // Here the element is not even a range yet; 0.5 has to survive the default range of 0 to 100
    // in steps of 1 until the rest is set.
    bar->SetAttribute("value", 0.5f);
    bar->SetAttribute("type", "range");
    bar->SetAttribute("min", 0);
    bar->SetAttribute("max", 1);
    bar->SetAttribute("step", 0.001f);
    EXPECT_NEAR(bar->GetRangeValue(), 0.5f, 1e-6);
    EXPECT_NEAR(bar->GetBarPosition(), 0.5f, 1e-6);
}

TEST_F(Controls, EveryUserStepFiresChangeWithTheBarFraction) {
    ElementDocument* doc = Load("<input id='bar' type='range' min='0' max='1' step='0.25' value='0.5'/>", true);
    auto* bar = static_cast<ElementFormControlInput*>(doc->GetElementById("bar"));
    Changes changes;
    bar->AddEventListener("change", &changes);
    ASSERT_TRUE(bar->Focus());
    context->ProcessKeyDown(Input::KI_RIGHT, 0);
    context->ProcessKeyDown(Input::KI_RIGHT, 0);  // lands on the limit
    context->ProcessKeyDown(Input::KI_RIGHT, 0);  // stays on it, still reported
    context->ProcessKeyDown(Input::KI_LEFT, 0);
    EXPECT_EQ(changes.values, (std::vector<std::string>{"0.75", "1", "1", "0.75"}));
    EXPECT_NEAR(bar->GetRangeValue(), 0.75f, 1e-6);
    EXPECT_EQ(bar->GetAttribute<String>("value", ""), "0.75");

    // A press on the bar moves it to that point.
    changes.values.clear();
    bar->SetProperty("position", "absolute");
    for (const char* p : {"left: 100px", "top: 50px", "width: 200px", "height: 20px"}) {
        std::string declaration = p;
        // Splits at the colon and skips the space after it: "left: 100px" gives "left" and
        // "100px".
        bar->SetProperty(declaration.substr(0, declaration.find(':')), declaration.substr(declaration.find(':') + 2));
    }
    context->Update();
    // The press carries no position, so the pointer is moved first. The bar spans x 100 to 300,
    // and (150 - 100) / 200 gives 0.25.
    context->ProcessMouseMove(150, 60, 0);
    context->ProcessMouseButtonDown(0, 0);
    EXPECT_EQ(changes.values, std::vector<std::string>{"0.25"});
    context->ProcessMouseButtonUp(0, 0);
    Shutdown();  // while the test's listeners still exist
}

TEST_F(Controls, TextInputTypesAndEdits) {
    ElementDocument* doc = Load("<input id='name' type='text' maxlength='4' value='ab'/>", true);
    auto* input = static_cast<ElementFormControlInput*>(doc->GetElementById("name"));
    Changes changes;
    input->AddEventListener("change", &changes);
    ASSERT_TRUE(input->Focus());
    EXPECT_EQ(input->GetCursorIndex(), 2);
    context->ProcessTextInput(word('c'));
    context->ProcessKeyDown(Input::KI_HOME, 0);
    context->ProcessTextInput(word(0xE9));  // two bytes, one character
    // The cursor steps over the a, Delete takes the b after it and Backspace the a before it, so
    // the accented letter and c remain. Cursor moves alone report no change.
    context->ProcessKeyDown(Input::KI_RIGHT, 0);
    context->ProcessKeyDown(Input::KI_DELETE, 0);
    context->ProcessKeyDown(Input::KI_BACK, 0);
    context->ProcessKeyDown(Input::KI_END, 0);
    context->ProcessTextInput(word('x'));
    context->ProcessTextInput(word('y'));
    context->ProcessTextInput(word('z'));  // past maxlength
    context->ProcessTextInput(word(8));    // control characters are not text
    // Four characters in five bytes, since maxlength counts characters. The literal is split
    // because c is a hex digit and would be read into the escape before it.
    EXPECT_EQ(input->GetValue(), "\xC3\xA9" "cxy");
    EXPECT_EQ(changes.values,
              (std::vector<std::string>{"abc", "\xC3\xA9" "abc", "\xC3\xA9" "ac", "\xC3\xA9" "c", "\xC3\xA9" "cx",
                                        "\xC3\xA9" "cxy"}));
    // A value set from code: no change, the cursor at its end.
    changes.values.clear();
    input->SetValue("");
    EXPECT_TRUE(changes.values.empty());
    EXPECT_EQ(input->GetCursorIndex(), 0);
    Shutdown();  // while the test's listeners still exist
}

TEST_F(Controls, TextAreaKeepsLinesInItsValue) {
    ElementDocument* doc = Load("<textarea id='chat'>Bob: hi\n</textarea>", true);
    auto* chat = static_cast<ElementFormControlTextArea*>(doc->GetElementById("chat"));
    chat->SetAttribute("value", chat->GetValue() + "Ann: yo\n");
    EXPECT_EQ(chat->GetValue(), "Bob: hi\nAnn: yo\n");
    ASSERT_TRUE(chat->Focus());
    // Setting the value from code left the cursor at its end, so the typed text lands after Ann's
    // line.
    context->ProcessTextInput(String("ok"));
    context->ProcessKeyDown(Input::KI_RETURN, 0);
    EXPECT_EQ(chat->GetValue(), "Bob: hi\nAnn: yo\nok\n");
    chat->SetAttribute("value", "");
    EXPECT_EQ(chat->GetValue(), "");
}

}  // namespace
}  // namespace rockettest
