// The markup reader on any text, as a whole document (whose linked style
// sheets read the same text): it never fails, and what the writer gives back
// reads back to the same markup; shown, it is styled, laid out and drawn.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "rocket/Controls.h"
#include "rocket/Core.h"

namespace {

using namespace Rocket::Core;

class QuietSystem : public SystemInterface {
public:
    float GetElapsedTime() override { return 0; }
    bool LogMessage(Log::Type, const String&) override { return true; }
};

// Every path opens the current input.
class InputFiles : public FileInterface {
public:
    FileHandle Open(const String&) override {
        pos = 0;
        return 1;
    }
    void Close(FileHandle) override {}
    size_t Read(void* buffer, size_t size, FileHandle) override {
        size_t n = std::min(size, input.size() - pos);
        std::memcpy(buffer, input.data() + pos, n);
        pos += n;
        return n;
    }
    bool Seek(FileHandle, long offset, int origin) override {
        long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? long(pos) : long(input.size());
        if (base + offset < 0 || size_t(base + offset) > input.size()) return false;
        pos = size_t(base + offset);
        return true;
    }
    size_t Tell(FileHandle) override { return pos; }
    std::string input;
    size_t pos = 0;
};

// Any image loads, so decorators are made; a font's glyph atlas is taken
// as a texture, so that it is built once rather than at every text drawn.
class AnyTexture : public RenderInterface {
public:
    bool GenerateTexture(TextureHandle& handle, const byte*, const Vector2i&) override {
        handle = ++next;
        return true;
    }
    void RenderGeometry(Vertex*, int, int*, int, TextureHandle, const Vector2f&) override {}
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(int, int, int, int) override {}
    bool LoadTexture(TextureHandle& handle, Vector2i& size, const String&) override {
        handle = ++next;
        size = Vector2i(4, 4);
        return true;
    }
    TextureHandle next = 0;
};

QuietSystem quietsystem;
InputFiles inputfiles;
AnyTexture anytexture;
Context* context = nullptr;
Element* holder = nullptr;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetSystemInterface(&quietsystem);
    SetFileInterface(&inputfiles);
    SetRenderInterface(&anytexture);
    Initialise();
    Rocket::Controls::Initialise();
    std::ifstream font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::string face((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>());
    if (!face.empty())
        FontDatabase::LoadFontFace(reinterpret_cast<const byte*>(face.data()), int(face.size()), "DejaVu Sans", false,
                                   false);
    context = CreateContext("fuzz", Vector2i(1920, 1080));
    inputfiles.input = "<body id='holder-page'><div id='holder'/></body>";
    holder = context->LoadDocument("holder.rml")->GetElementById("holder");
    // The library's tables go before the process's own static data.
    std::atexit([] { Shutdown(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    inputfiles.input.assign(reinterpret_cast<const char*>(data), size);
    ElementDocument* doc = context->LoadDocument("data/fuzz.rml");
    check(doc != nullptr);
    String written = doc->GetInnerRML();
    holder->SetInnerRML(written);
    check(holder->GetInnerRML() == written);
    doc->Show();
    context->Update();
    context->Render();
    doc->GetElementById("menu");
    context->UnloadDocument(doc);
    holder->SetInnerRML("");
    context->Update();
    check(context->GetNumDocuments() == 1);
    return 0;
}
