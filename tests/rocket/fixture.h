// A started menu library for tests: interfaces that record what the library
// asks of them, files served from memory, and a context to load into.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rocket/Controls.h"
#include "rocket/Core.h"

namespace rockettest {

using namespace Rocket::Core;

// The clock stands still unless a test changes now, so anything timed depends on the test alone.
class TestSystem : public SystemInterface {
public:
    float GetElapsedTime() override { return now; }
    bool LogMessage(Log::Type, const String& message) override {
        messages.push_back(message);
        return true;
    }
    float now = 0;
    std::vector<std::string> messages;
};

// Files by path, from memory.
class MemoryFiles : public FileInterface {
public:
    // Notes the path before it knows whether the file exists, so opened also lists failed
    // requests. A handle is the index in open plus one: the first file gets 1, leaving 0 to mean
    // failure.
    FileHandle Open(const String& path) override {
        auto it = files.find(path);
        opened.push_back(path);
        if (it == files.end()) return 0;
        // The handle reads its own copy of the data; changing files afterwards does not affect it.
        open.push_back({it->second, 0});
        return FileHandle(open.size());
    }
    // Entries stay in open, so the handles given out later keep matching their index and none is
    // used twice.
    void Close(FileHandle) override {}
    // Needs a handle from a successful Open. The count is cut to what is left: with 10 bytes and
    // pos at 8, a request for 5 returns 2, and at the end it returns 0.
    size_t Read(void* buffer, size_t size, FileHandle file) override {
        File& f = open[file - 1];
        size_t n = std::min(size, f.data.size() - f.pos);
        std::memcpy(buffer, f.data.data() + f.pos, n);
        f.pos += n;
        return n;
    }
    bool Seek(FileHandle file, long offset, int origin) override {
        File& f = open[file - 1];
        long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? long(f.pos) : long(f.data.size());
        // Positions from 0 up to and including the size are accepted; a refused seek leaves pos
        // where it was. This keeps pos from passing the size, so the unsigned subtraction in Read
        // cannot wrap. With 10 bytes, -4 from the end gives 6.
        if (base + offset < 0 || size_t(base + offset) > f.data.size()) return false;
        f.pos = size_t(base + offset);
        return true;
    }
    size_t Tell(FileHandle file) override { return open[file - 1].pos; }

    std::map<std::string, std::string> files;
    std::vector<std::string> opened;

private:
    struct File {
        std::string data;
        size_t pos;
    };
    std::vector<File> open;
};

// Textures "exist" for the sources listed in images; everything drawn is recorded.
class RecordingRender : public RenderInterface {
public:
    void RenderGeometry(Vertex*, int num_vertices, int*, int num_indices, TextureHandle texture, const Vector2f&) override {
        // Keeps counts and texture only; the vertices, indices and translation are not stored, so
        // tests can't check positions from here.
        draws.push_back({num_vertices, num_indices, texture});
    }
    void EnableScissorRegion(bool enable) override { scissor_on = enable; }
    void SetScissorRegion(int x, int y, int w, int h) override { scissors.push_back({x, y, w, h}); }
    // Always succeeds and drops the pixels. Handles come from the same counter as LoadTexture, so
    // the two kinds never share a number.
    bool GenerateTexture(TextureHandle& handle, const byte*, const Vector2i& dimensions) override {
        handle = next++;
        generated.push_back(dimensions);
        live.push_back(handle);
        return true;
    }
    bool LoadTexture(TextureHandle& handle, Vector2i& dimensions, const String& source) override {
        // Recorded before the lookup, so failed loads are listed too. On failure handle and
        // dimensions are left untouched.
        loads.push_back(source);
        auto it = images.find(source);
        if (it == images.end()) return false;
        handle = next++;
        dimensions = it->second;
        live.push_back(handle);
        return true;
    }
    void ReleaseTexture(TextureHandle handle) override {
        released.push_back(handle);
        // live holds the textures created and not yet released, while released keeps the full
        // history, repeats included. A handle not in live changes nothing there.
        live.erase(std::remove(live.begin(), live.end(), handle), live.end());
    }
    struct Draw {
        int vertices, indices;
        TextureHandle texture;
    };
    std::map<std::string, Vector2i> images;
    std::vector<std::string> loads;
    std::vector<TextureHandle> live, released;
    std::vector<Draw> draws;
    std::vector<std::vector<int>> scissors;
    bool scissor_on = false;
    std::vector<Vector2i> generated;
    // Starts at 1, so 0 is never given to a texture and stays free to mean none.
    TextureHandle next = 1;
};

// Starts the library before each test and shuts it down after. The three interfaces are members
// because the library keeps using them until Shutdown, which TearDown calls before the fixture is
// destroyed.
class Library : public testing::Test {
protected:
    void SetUp() override {
        // The interfaces go in first, as Initialise and what follows rely on them; the controls
        // are added to a started core, and the context comes last. A failed ASSERT leaves SetUp at
        // once.
        SetSystemInterface(&system);
        SetFileInterface(&files);
        SetRenderInterface(&render);
        ASSERT_TRUE(Initialise());
        Rocket::Controls::Initialise();
        context = CreateContext("menu", Vector2i(1920, 1080));
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override { Shutdown(); }

    // A document from markup, shown or not.
    ElementDocument* Load(const std::string& rml, bool show = false) {
        ElementDocument* doc = context->LoadDocumentFromMemory(rml);
        // A failed load is handed back as null and not shown, so callers can check it themselves.
        if (doc && show) doc->Show();
        return doc;
    }

    // Places an element's border box (layout's job, done by hand here).
    static void Place(Element* e, float x, float y, float w, float h) {
        Box box(Vector2f(w, h));
        e->SetBox(box);
        // x and y are context coordinates but SetOffset wants them relative to the parent: with a
        // parent at (100, 100), x 110 becomes 10. Parents must therefore be placed before their
        // children.
        Element* parent = e->GetParentNode();
        Vector2f base = parent ? parent->GetAbsoluteOffset(Box::BORDER) : Vector2f();
        e->SetOffset(Vector2f(x - base.x, y - base.y), parent);
    }

    TestSystem system;
    MemoryFiles files;
    RecordingRender render;
    Context* context = nullptr;
};

// A library with DejaVu Sans loaded (the stand-in of the menus' own fonts)
// and documents laid out by the context.
class Styled : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
            std::ifstream in(std::string("/usr/share/fonts/truetype/dejavu/") + name, std::ios::binary);
            std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The fonts are read from the machine, not from MemoryFiles; a missing file leaves
            // data empty and fails the test here with its name.
            ASSERT_FALSE(data.empty()) << name;
            // Character 10 follows DejaVuSans: a dot in the first name, a dash in the second, so
            // the last argument is true only for the bold file.
            ASSERT_TRUE(FontDatabase::LoadFontFace(reinterpret_cast<const byte*>(data.data()), int(data.size()),
                                                   "DejaVu Sans", false, name[10] == '-'));
        }
    }
    // A shown document of the style text and body markup, laid out.
    ElementDocument* Lay(const std::string& style, const std::string& body) {
        ElementDocument* doc =
            Load("<rml><head><style>" + style + "</style></head><body>" + body + "</body></rml>", true);
        // EXPECT, because the ASSERT macros return without a value and can't be used in a function
        // that returns one. Update then does the layout that callers measure.
        EXPECT_NE(doc, nullptr);
        context->Update();
        return doc;
    }
    // An element's border box in the context: x, y, width, height.
    static std::vector<float> BorderBox(Element* e) {
        Vector2f at = e->GetAbsoluteOffset(Box::BORDER);
        Vector2f size = e->GetBox().GetSize(Box::BORDER);
        return {at.x, at.y, size.x, size.y};
    }
};

// Listens and records "tag#id:type:phase" for every event it hears.
class Recorder : public EventListener {
public:
    // Neither pointer's target is copied: the log and the stop_at text must outlive the recorder.
    explicit Recorder(std::vector<std::string>* log_, const char* stop_at_ = nullptr) : log(log_), stop_at(stop_at_) {}
    void ProcessEvent(Event& event) override {
        // The element whose listener is running, not the target, so one recorder on several
        // elements logs the path, as in outer:click:4.
        Element* e = event.GetCurrentElement();
        std::string entry = e->GetId() + ":" + event.GetType() + ":" + std::to_string(int(event.GetPhase()));
        log->push_back(entry);
        // Compares the whole entry, phase included, so a stop can be set for the way down or the
        // way up of the same element. The entry is already logged at this point.
        if (stop_at && entry == stop_at) event.StopPropagation();
    }
    std::vector<std::string>* log;
    const char* stop_at;
};

}  // namespace rockettest
