/*
 * Runs the library through its public calls with contexts, documents, plugins, decorators, images
 * and fonts, and checks what reaches the outside. Tests put page text and image sizes into the
 * fixture's file and render maps, load documents by path, then read back texture loads, messages
 * or plugin callbacks. Unloaded pages and replaced elements are cleaned up on a context update, so
 * Update comes before such checks. Plugins stand on the test's stack, so tests that register them
 * end with Shutdown.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "tests/rocket/fixture.h"

namespace rockettest {
namespace {

using Contexts = Library;

std::string name(Element* e) { return e->GetId().empty() ? std::string(e->GetTagName()) : std::string(e->GetId()); }

// Several of these write to one borrowed log, each line marked with its owner, so the order
// between plugins shows as well as the order within one.
struct LogPlugin : Plugin {
    LogPlugin(const char* who_, std::vector<std::string>* log_) : who(who_), log(log_) {}
    void add(const std::string& what) { log->push_back(who + ":" + what); }
    void OnInitialise() override { add("initialise"); }
    void OnShutdown() override { add("shutdown"); }
    void OnContextCreate(Context* c) override { add("context-create " + std::string(c->GetName())); }
    void OnContextDestroy(Context* c) override { add("context-destroy " + std::string(c->GetName())); }
    void OnDocumentOpen(Context*, const String& path) override { add("open " + std::string(path)); }
    void OnDocumentLoad(ElementDocument* d) override { add("load " + name(d)); }
    void OnDocumentUnload(ElementDocument* d) override { add("unload " + name(d)); }
    void OnElementCreate(Element* e) override { add("create " + std::string(e->GetTagName())); }
    void OnElementDestroy(Element* e) override { add("destroy " + std::string(e->GetTagName())); }
    std::string who;
    std::vector<std::string>* log;
};

// The first Shutdown ends the session the fixture began, so a and b can be registered before
// Initialise while late joins after it.
TEST_F(Contexts, PluginsHearEverythingInOrder) {
    Shutdown();
    std::vector<std::string> log;
    LogPlugin a("a", &log), b("b", &log), late("late", &log);
    SetSystemInterface(&system);
    SetFileInterface(&files);
    RegisterPlugin(&a);
    RegisterPlugin(&b);
    ASSERT_TRUE(Initialise());
    RegisterPlugin(&late);  // told of the start at once
    files.files["data/page.rml"] = "<body id='page'><div>x</div></body>";
    Context* menu = CreateContext("menu", Vector2i(1920, 1080));
    ElementDocument* doc = menu->LoadDocument("data/page.rml");
    menu->UnloadDocument(doc);
    menu->Update();
    // Gives up the creator's reference; no other is held, so the context is destroyed on the spot
    // and the count falls to 0.
    menu->RemoveReference();
    EXPECT_EQ(GetNumContexts(), 0);
    Shutdown();
    std::vector<std::string> expected = {"a:initialise", "b:initialise", "late:initialise"};
    // The root element brackets its context: created before context-create is reported, destroyed
    // after context-destroy. The page's elements go parent first, both when made and when
    // destroyed.
    for (const char* step : {"create #root", "context-create menu", "open data/page.rml", "create body", "create div",
                             "create #text", "load page", "unload page", "destroy body", "destroy div", "destroy #text",
                             "context-destroy menu", "destroy #root", "shutdown"}) {
        // Plugins run in the inner loop because a step reaches a, b and late before the next
        // begins; 14 steps give 42 entries after the three starts.
        for (const char* who : {"a", "b", "late"}) expected.push_back(std::string(who) + ":" + step);
    }
    // Each step is heard by every plugin, in the order they registered, before the next.
    EXPECT_EQ(log, expected);
}

// What the menus' plugin does when a page loads: options get arrows made by
// the factory, key choosers get new inner markup, items get listeners.
TEST_F(Contexts, PluginsMayBuildOnADocumentWhileItLoads) {
    // One object is both plugin and click listener, so the library holds its address in two roles,
    // and both must end before it leaves the stack.
    struct Builder : Plugin, EventListener {
        std::vector<std::string> created;
        int clicks = 0;
        void OnElementCreate(Element* e) override { created.push_back(e->GetTagName()); }
        void OnDocumentLoad(ElementDocument* doc) override {
            Element* menu = doc->GetElementById("menu");
            if (!menu) return;
            for (int n = 0; n < menu->GetNumChildren(); n++) {
                Element* item = menu->GetChild(n);
                item->AddEventListener("click", this);
                ElementList options;
                ElementUtilities::GetElementsByTagName(options, item, "options");
                if (!options.empty()) {
                    Element* hdr = Factory::InstanceElement(options[0], "hdr", "hdr", XMLAttributes());
                    hdr->SetInnerRML("&lt;");
                    hdr->SetProperty("display", "none");
                    options[0]->InsertBefore(hdr, options[0]->GetFirstChild());
                    // InsertBefore has put hdr in the tree, which now keeps it; this drops the
                    // reference that came with its creation.
                    hdr->RemoveReference();
                }
                if (item->HasAttribute("key-chooser")) {
                    // Read before SetInnerRML replaces the content: "Fire" is saved, the new
                    // markup goes in, and its first child, the empty caption, receives the text.
                    String caption = item->GetInnerRML();
                    item->SetInnerRML("<caption/><keys><key1><keyval/></key1></keys>");
                    item->GetFirstChild()->SetInnerRML(caption);
                }
            }
        }
        void ProcessEvent(Event&) override { clicks++; }
    } builder;
    RegisterPlugin(&builder);
    ElementDocument* doc = Load(
        "<div id='menu'><div id='crosshair' options><options><option id='on'>ON</option></options></div>"
        "<div id='Fire' key-chooser>Fire</div></div>");
    // The markup read back includes what the plugin did in code: the display property appears as a
    // style attribute, and the less-than sign is escaped again.
    EXPECT_EQ(doc->GetElementById("crosshair")->GetInnerRML(),
              "<options><hdr style=\"display: none;\">&lt;</hdr><option id=\"on\">ON</option></options>");
    EXPECT_EQ(doc->GetElementById("Fire")->GetInnerRML(),
              "<caption>Fire</caption><keys><key1><keyval/></key1></keys>");
    EXPECT_EQ(std::count(builder.created.begin(), builder.created.end(), "hdr"), 1);
    EXPECT_EQ(std::count(builder.created.begin(), builder.created.end(), "caption"), 1);
    // The listener is on the crosshair item, two levels above the option, so the click must bubble
    // up to be counted.
    doc->GetElementById("on")->Click();
    EXPECT_EQ(builder.clicks, 1);
    Shutdown();  // before the plugin goes
}

// A taken name makes CreateContext return null and leaves the first context in place. Releasing
// the second context removes it from the lookup at once.
TEST_F(Contexts, ContextsAreNamedOnce) {
    EXPECT_EQ(GetContext("menu"), context);
    EXPECT_EQ(CreateContext("menu", Vector2i(10, 10)), nullptr);
    Context* other = CreateContext("other", Vector2i(10, 10));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(GetNumContexts(), 2);
    EXPECT_EQ(GetContext(1), other);
    other->RemoveReference();
    EXPECT_EQ(GetContext("other"), nullptr);
}

// Documents are looked up by the id on their body, not by path. Close takes one out of the lookup
// and the count without waiting for Update.
TEST_F(Contexts, DocumentsAreFoundByIdAndUnloaded) {
    for (const char* id : {"menu-bg", "menu-start", "menu-main"})
        files.files[std::string("data/") + id + ".rml"] = std::string("<rml><body id='") + id + "'></body></rml>";
    for (const char* id : {"menu-bg", "menu-start", "menu-main"}) context->LoadDocument(std::string("data/") + id + ".rml");
    EXPECT_EQ(context->GetNumDocuments(), 3);
    ElementDocument* start = context->GetDocument("menu-start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetSourceURL(), "data/menu-start.rml");
    EXPECT_EQ(start->GetContext(), context);
    EXPECT_EQ(start->GetParentNode(), context->GetRootElement());
    start->Close();
    EXPECT_EQ(context->GetDocument("menu-start"), nullptr);
    EXPECT_EQ(context->GetNumDocuments(), 2);
    context->UnloadAllDocuments();
    EXPECT_EQ(context->GetNumDocuments(), 0);
    // Loading again after an unload gives fresh documents.
    context->LoadDocument("data/menu-main.rml");
    EXPECT_NE(context->GetDocument("menu-main"), nullptr);
}

// A relative path starts from the naming file's directory and has its dots folded: data/style/
// plus ../images/a.tga drops style and gives data/images/a.tga. A leading slash leaves that
// directory out, names such as tile:-2499 pass through whole, and backslashes turn into slashes.
TEST_F(Contexts, PathsJoinAgainstTheNamingFile) {
    struct Case {
        const char* document;
        const char* path;
        const char* joined;
    };
    const Case cases[] = {
        {"data/menu.rml", "images/a.tga", "data/images/a.tga"},
        {"data/style/menus.rcss", "../images/a.tga", "data/images/a.tga"},
        {"data/menu.rml", "./a.tga", "data/a.tga"},
        {"data/menu.rml", "/assets/a.tga", "assets/a.tga"},
        {"data/menu.rml", "tile:-2499", "tile:-2499"},
        {"data/menu.rml", "tileRange:2010,3", "tileRange:2010,3"},
        {"data/menu.rml", "sub\\a.tga", "data/sub/a.tga"},
        {"", "a.tga", "a.tga"},
    };
    for (const Case& c : cases) {
        String joined;
        system.JoinPath(joined, c.document, c.path);
        EXPECT_EQ(joined, c.joined) << c.document << " + " << c.path;
    }
}

// Decorators of one kind with an image, a frame count and a delay.
struct FrameDecorator : Decorator {
    // Hands back LoadTexture's result, where a negative number means the image could not be
    // loaded; InstanceDecorator relies on that.
    int Load(const String& name, const String& path) { return LoadTexture(name, path); }
    DecoratorDataHandle GenerateElementData(Element*) override { return 0; }
    void ReleaseElementData(DecoratorDataHandle) override {}
    void RenderElement(Element*, DecoratorDataHandle) override {}
    const Texture* Image() const { return GetTexture(0); }
    float frames = 0, delay = 0;
};

// Builds FrameDecorators for style sheet rules. The constructor declares the properties without
// the rule's prefix, with defaults for what a rule leaves out: spin names no num-frames and gets
// 10.
struct FrameInstancer : DecoratorInstancer {
    explicit FrameInstancer(int* released_) : released(released_) {
        RegisterProperty("image-src", "").AddParser("string");
        RegisterProperty("num-frames", "10").AddParser("number");
        RegisterProperty("delay", "0.05").AddParser("number");
    }
    Decorator* InstanceDecorator(const String&, const PropertyDictionary& properties) override {
        const Property* src = properties.GetProperty("image-src");
        auto* d = new FrameDecorator();
        // The source is the style sheet that made the declaration, and the image path is joined to
        // it; joined to the page's path, ../images/strip.tga would lead out of the data directory.
        if (!src || d->Load(src->Get<String>(), src->source) < 0) {
            d->RemoveReference();
            return nullptr;
        }
        d->frames = properties.GetProperty("num-frames")->Get<float>();
        d->delay = properties.GetProperty("delay")->Get<float>();
        return d;
    }
    void ReleaseDecorator(Decorator* d) override { delete d; }
    void Release() override {
        ++*released;
        delete this;
    }
    int* released;
};

TEST_F(Contexts, DecoratorsLoadTheirImagesAgainstTheStyleSheetPath) {
    int released = 0;
    auto* instancer = new FrameInstancer(&released);
    Factory::RegisterDecoratorInstancer("frame-animation", instancer);
    instancer->RemoveReference();  // the library keeps it
    render.images["data/images/strip.tga"] = Vector2i(256, 64);
    render.images["tileRange:2010,3"] = Vector2i(144, 40);
    // The word before -decorator names the decorator and prefixes its properties: spin-image-src
    // and spin-delay become image-src and delay of spin, while color stays an ordinary property.
    files.files["data/style/menus.rcss"] =
        "/* menus */\n"
        "div.spin { spin-decorator: frame-animation; spin-image-src: ../images/strip.tga; spin-delay: -0.1; color: red; }\n"
        "div.again, p.again { x-decorator: frame-animation; x-image-src: ../images/strip.tga; x-num-frames: 4; }\n"
        ".tiles { t-decorator: frame-animation; t-image-src: tileRange:2010,3; }\n"
        ".missing { m-decorator: frame-animation; m-image-src: none.tga; }\n"
        ".plain { background-decorator: image; background-image-src: /assets/bg.tga; }\n";
    files.files["data/page.rml"] =
        "<rml><head><link type='text/rcss' href='style/menus.rcss'/></head><body id='page'/></rml>";
    ElementDocument* doc = context->LoadDocument("data/page.rml");
    ASSERT_NE(doc, nullptr);
    const auto& rules = doc->GetStyleSheet()->GetRules();
    ASSERT_EQ(rules.size(), 5u);
    // Loads follow the order of the sheet. The strip is used by two rules but requested once, and
    // the two failing requests are recorded as well.
    EXPECT_EQ(render.loads, (std::vector<std::string>{"data/images/strip.tga", "tileRange:2010,3",
                                                      "data/style/none.tga", "assets/bg.tga"}));
    ASSERT_EQ(rules[0].decorators.size(), 1u);
    EXPECT_EQ(rules[0].decorators[0].first, "spin");
    auto* spin = static_cast<FrameDecorator*>(rules[0].decorators[0].second);
    EXPECT_EQ(spin->frames, 10.0f);
    EXPECT_FLOAT_EQ(spin->delay, -0.1f);
    EXPECT_EQ(spin->Image()->GetDimensions(), Vector2i(256, 64));
    EXPECT_EQ(rules[0].properties.GetProperty("color")->Get<Colourb>(), Colourb(255, 0, 0));
    EXPECT_EQ(rules[1].selectors, (StringList{"div.again", "p.again"}));
    auto* again = static_cast<FrameDecorator*>(rules[1].decorators[0].second);
    EXPECT_EQ(again->frames, 4.0f);
    EXPECT_EQ(again->Image(), spin->Image());  // one texture for one file
    EXPECT_EQ(rules[2].decorators.size(), 1u);
    EXPECT_TRUE(rules[3].decorators.empty());  // the image is missing: no decorator
    EXPECT_TRUE(rules[4].decorators.empty());  // the built-in image kind, image missing too
    EXPECT_EQ(render.live.size(), 2u);

    // Unloading the page gives its textures back.
    context->UnloadDocument(doc);
    context->Update();
    EXPECT_TRUE(render.live.empty());
    // The page is gone but the instancer stays registered; the library lets go of it at Shutdown,
    // and just once.
    EXPECT_EQ(released, 0);
    Shutdown();
    EXPECT_EQ(released, 1);
}

// Parsing an img makes no request; the first GetTextureHandle does, and it can report the size as
// well.
TEST_F(Contexts, ImagesLoadTheirSourceWhenFirstNeeded) {
    render.images["tile:-3281"] = Vector2i(320, 200);
    render.images["data/images/a.tga"] = Vector2i(8, 8);
    files.files["data/save.rml"] =
        "<body id='menu-load'><div id='thumbnail'><img src=\"tile:-3281\"></img></div><img id='local' src='images/a.tga'/></body>";
    ElementDocument* doc = context->LoadDocument("data/save.rml");
    EXPECT_TRUE(render.loads.empty());
    auto* thumb = static_cast<ElementImage*>(doc->GetElementById("thumbnail")->GetFirstChild());
    Vector2i size;
    EXPECT_NE(thumb->GetTextureHandle(&size), 0u);
    EXPECT_EQ(size, Vector2i(320, 200));
    EXPECT_NE(static_cast<ElementImage*>(doc->GetElementById("local"))->GetTextureHandle(), 0u);
    EXPECT_EQ(render.loads, (std::vector<std::string>{"tile:-3281", "data/images/a.tga"}));
    // A new source (the save slot's changing thumbnail) loads afresh and drops the old texture.
    doc->GetElementById("thumbnail")->SetInnerRML("<img src=\"tile:9497?1234\"></img>");
    // Registering the image after the markup is set still works, since the load waits for the
    // handle.
    render.images["tile:9497?1234"] = Vector2i(320, 200);
    auto* fresh = static_cast<ElementImage*>(doc->GetElementById("thumbnail")->GetFirstChild());
    EXPECT_NE(fresh->GetTextureHandle(), 0u);
    // The replaced img is released by now along with tile:-3281, leaving the new thumbnail and
    // a.tga; a leaked texture would make three.
    context->Update();
    EXPECT_EQ(render.live.size(), 2u);
}

// The arguments are put into the format before the system interface gets the message, so it
// receives finished text.
TEST_F(Contexts, LogMessagesGoToTheSystemInterface) {
    Log::Message(Log::LT_ERROR, "Only %d and %dbit textures are supported", 24, 32);
    ASSERT_FALSE(system.messages.empty());
    EXPECT_EQ(system.messages.back(), "Only 24 and 32bit textures are supported");
}

// Takes a real font from the machine and skips where there is none. The bytes are stored under an
// unrelated name, which shows that the family name comes from the font data and not the path.
TEST_F(Contexts, FontFacesAreReadThroughTheFileInterface) {
    FILE* f = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb");
    if (!f) GTEST_SKIP() << "DejaVu is not installed";
    std::string data;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    std::fclose(f);
    files.files["data/assets/kovofont.ttf"] = data;
    files.files["data/assets/broken.ttf"] = "not a font";
    EXPECT_TRUE(FontDatabase::LoadFontFace("data/assets/kovofont.ttf"));
    EXPECT_FALSE(FontDatabase::LoadFontFace("data/assets/broken.ttf"));
    EXPECT_FALSE(FontDatabase::LoadFontFace("data/assets/BlackOpsOne-Regular.ttf"));
    ASSERT_EQ(FontDatabase::GetNumFontFaces(), 1);
    EXPECT_EQ(FontDatabase::GetFontFamily(0), "DejaVu Sans");
}

}  // namespace
}  // namespace rockettest
