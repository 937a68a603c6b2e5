/*
 * Checks which style rule an element ends up with, and how decorators follow from those rules. A
 * table settles specificity and order by giving each competing rule its own colour and reading the
 * winner from one element. Further tests change classes, hover state and inline properties on a
 * laid-out document, with an update in between where rules must be matched again. Decorators are
 * observed through a log that a test decorator and its instancer share, and through the draw calls
 * the fixture's renderer records.
 */
#include <string>

#include "tests/rocket/fixture.h"

namespace rockettest {
namespace {

using Cascade = Styled;

// A row passes when the element with id x has the expected colour. Each rule sets a different
// colour from its rivals, so the colour alone tells which rule won.
struct CascadeCase {
    const char* name;
    const char* style;
    const char* body;
    Colourb colour;  // of the element "x"
};

// White is the colour of text that no rule reaches, so the cases whose selector must not match
// expect it.
const Colourb red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), white(255, 255, 255);

const CascadeCase cascadecases[] = {
    {"a type selector", "div { color: #f00; }", "<div id='x'/>", red},
    {"a class beats a type", ".a { color: #0f0; } div { color: #f00; }", "<div id='x' class='a'/>", green},
    {"an id beats classes", "#x { color: #00f; } div.a.b { color: #f00; }", "<div id='x' class='a b'/>", blue},
    {"of equal ones the later rule", "div { color: #f00; } div { color: #0f0; }", "<div id='x'/>", green},
    {"the later of a selector list", "p, div { color: #f00; } span, div { color: #00f; }", "<div id='x'/>", blue},
    {"inline style beats the sheet", "#x { color: #f00; }", "<div id='x' style='color: #0f0'/>", green},
    {"descendant", "#top span { color: #f00; }", "<div id='top'><p><span id='x'/></p></div>", red},
    {"a child selector needs the parent",
     "#top > span { color: #f00; }", "<div id='top'><p><span id='x'/></p></div>", white},
    {"a child selector", "p > span { color: #0f0; }", "<div id='top'><p><span id='x'/></p></div>", green},
    {"descendant and child together", "div > p span { color: #00f; }", "<div><p><b><span id='x'/></b></p></div>", blue},
    {"a class that is not set", "div.on { color: #f00; }", "<div id='x' class='off'/>", white},
    {"the universal selector", "* { color: #f00; }", "<div id='x'/>", red},
    {"colour is inherited", "#top { color: #00f; }", "<div id='top'><p id='x'/></div>", blue},
    {"an unreadable selector is ignored, its list's others kept", "div[x], div { color: #0f0; }", "<div id='x'/>",
     green},
    {"the body is the document", "body { color: #f00; }", "<p id='x'/>", red},
};

TEST_F(Cascade, SpecificityAndOrder) {
    for (const CascadeCase& c : cascadecases) {
        SCOPED_TRACE(c.name);
        ElementDocument* doc = Lay(c.style, c.body);
        Element* x = doc->GetElementById("x");
        // Each body needs an element with id x; without one, the test stops here before reading
        // its colour.
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->GetProperty<Colourb>("color"), c.colour);
        context->UnloadDocument(doc);
        context->Update();
    }
}

TEST_F(Cascade, PseudoClassesAndClassChangesApplyAtTheNextUpdate) {
    ElementDocument* doc = Lay("div { display: block; height: 40px; color: #fff; } div:hover { color: #f00; }"
                               " div.chosen { color: #00f; }",
                               "<div id='a'/><div id='b'/>");
    Element* a = doc->GetElementById("a");
    Element* b = doc->GetElementById("b");
    // Both blocks are 40 high, so y = 50 falls in the second one, which spans 40 to 80.
    context->ProcessMouseMove(5, 50, 0);
    context->Update();
    EXPECT_EQ(b->GetProperty<Colourb>("color"), red);
    EXPECT_EQ(a->GetProperty<Colourb>("color"), white);
    a->SetClass("chosen", true);
    // The rules are matched against the new class here, and the colour is read after it.
    context->Update();
    EXPECT_EQ(a->GetProperty<Colourb>("color"), blue);
    // Removing an inline property shows the sheet's value again (as a colour tween's end does).
    a->SetProperty("color", "rgb(1,2,3)");
    // An inline property is read back at once, with no update between. The same holds for its
    // removal below.
    EXPECT_EQ(a->GetProperty<Colourb>("color"), Colourb(1, 2, 3));
    a->RemoveProperty("color");
    EXPECT_EQ(a->GetProperty<Colourb>("color"), blue);
}

TEST_F(Cascade, LinkedSheetsComeBeforeInlineOnes) {
    // The div rule here has the same weight as the inline one and loses by coming earlier. The
    // class rule weighs more and wins from its earlier place, which is why b stays green.
    files.files["data/menus.rcss"] = "div { color: #f00; } .b { color: #0f0; }";
    ElementDocument* loaded = context->LoadDocumentFromMemory(
        "<rml><head><link type='text/rcss' href='menus.rcss'/><style>div { color: #00f; }</style></head>"
        "<body><div id='a'/><div id='b' class='b'/></body></rml>",
        "data/page.rml");
    loaded->Show();
    context->Update();
    EXPECT_EQ(loaded->GetElementById("a")->GetProperty<Colourb>("color"), blue);
    EXPECT_EQ(loaded->GetElementById("b")->GetProperty<Colourb>("color"), green);
}

// A decorator that records what it is asked to do.
class CountingDecorator : public Decorator {
public:
    // The log belongs to the test and is merely pointed to, so it has to outlive every decorator.
    explicit CountingDecorator(std::vector<std::string>* log_) : log(log_) {}
    DecoratorDataHandle GenerateElementData(Element* e) override {
        log->push_back("data:" + e->GetId());
        // An arbitrary fixed handle. Seeing it again in the render and release entries shows that
        // the library gives back what it was handed here.
        return 7;
    }
    void ReleaseElementData(DecoratorDataHandle data) override { log->push_back("release:" + std::to_string(data)); }
    void RenderElement(Element* e, DecoratorDataHandle data) override {
        log->push_back("render:" + e->GetId() + ":" + std::to_string(data));
    }
    std::vector<std::string>* log;
};

// Owned by the factory from its registration on.
class CountingInstancer : public DecoratorInstancer {
public:
    explicit CountingInstancer(std::vector<std::string>& log_) : log(log_) {
        // Declares the property with its default and accepted keywords. A sheet sets it under the
        // decorator's own prefix, so glow-tint belongs to glow-decorator.
        RegisterProperty("tint", "none").AddParser("keyword", "none, red");
    }
    Decorator* InstanceDecorator(const String&, const PropertyDictionary& properties) override {
        log.push_back("made:" + properties.GetProperty("tint")->ToString());
        // The library holds the decorator from here on and gives it back through ReleaseDecorator,
        // which deletes it.
        return new CountingDecorator(&log);
    }
    void ReleaseDecorator(Decorator* decorator) override {
        log.push_back("gone");
        delete decorator;
    }
    // Runs once the last reference is gone. The object deletes itself, so it must be created with
    // new.
    void Release() override { delete this; }
    std::vector<std::string>& log;
};

TEST_F(Cascade, DecoratorsFollowTheirRulesAndKeepTheirData) {
    std::vector<std::string> log;
    auto* instancer = new CountingInstancer(log);
    Factory::RegisterDecoratorInstancer("counting", instancer);
    // Gives up the reference that came with creation, leaving the factory as the owner. The
    // pointer is not used after this.
    instancer->RemoveReference();
    ElementDocument* doc = Lay("div { display: block; height: 10px; } .on { glow-decorator: counting; glow-tint: red; }"
                               " #c.on { glow-decorator: none; }",
                               "<div id='a' class='on'/><div id='b'/><div id='c' class='on'/>");
    // One decorator is made and a alone gets data. The rule for c also matches on the class but
    // weighs more and says none.
    EXPECT_EQ(log, (std::vector<std::string>{"made:red", "data:a"}));
    context->Render();
    context->Update();  // the same decorator stays with its data
    // The render entry is still the last one, so the second update neither released the data nor
    // made it anew.
    EXPECT_EQ(log.back(), "render:a:7");
    doc->GetElementById("a")->SetClass("on", false);
    doc->GetElementById("b")->SetClass("on", true);
    context->Update();
    // The data is released for a and generated for b, but no second made entry appears: the
    // decorator belongs to the rule and is shared by the elements it matches.
    EXPECT_EQ(log, (std::vector<std::string>{"made:red", "data:a", "render:a:7", "release:7", "data:b"}));
    // Unloading here also brings the decorator's release forward, while the log still exists; a
    // release after the test body would write to a destroyed vector.
    context->UnloadDocument(doc);
    context->Update();
    EXPECT_EQ(log.back(), "gone");
}

TEST_F(Cascade, ImageDecoratorDrawsTheTextureOverThePaddingBox) {
    // The key is the name in the sheet, bar.tga, joined to the folder of that sheet.
    render.images["data/bar.tga"] = Vector2i(16, 16);
    files.files["data/page.rcss"] =
        "#bar { display: block; width: 100px; height: 20px; padding: 5px; margin: 3px;"
        " background-decorator: image; background-image-src: bar.tga; }";
    ElementDocument* doc = context->LoadDocumentFromMemory(
        "<rml><head><link type='text/rcss' href='page.rcss'/></head><body><div id='bar'/></body></rml>",
        "data/page.rml");
    doc->Show();
    context->Update();
    // Earlier draws are cleared, so the count below covers this one call to Render.
    render.draws.clear();
    context->Render();
    // Nothing else on the page has anything to draw, so the decorator must account for the single
    // call: one rectangle of four vertices with the loaded texture.
    ASSERT_EQ(render.draws.size(), 1u);
    EXPECT_EQ(render.draws[0].texture, render.live.front());
    EXPECT_EQ(render.draws[0].vertices, 4);
}

}  // namespace
}  // namespace rockettest
