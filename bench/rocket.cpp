// Times the menu library on its largest page, the key bindings: 64 game
// functions, each a key chooser with a caption and two key columns, in a
// scrolling list, styled by a sheet of the kind the menus use and drawn
// with DejaVu Sans. Each frame moves the mouse over another item (so the
// hover style changes), updates the context (style and layout) and renders
// it through a render interface that only counts. Prints milliseconds per
// frame for update, render and both.
#include <chrono>
#include <cstdio>
#include <string>

#include "rocket/Controls.h"
#include "rocket/Core.h"

namespace {

using namespace Rocket::Core;

// Time stands still for the library, so whatever it drives by elapsed time stays the same from
// frame to frame and adds no variation to the timings.
class Clock : public SystemInterface {
public:
    float GetElapsedTime() override { return 0; }
};

// The FILE pointer itself is the handle: Open casts it one way and the other methods cast it back,
// with no table between. A failed fopen gives a null pointer and therefore the handle 0.
class Files : public FileInterface {
public:
    FileHandle Open(const String& path) override { return FileHandle(std::fopen(path.c_str(), "rb")); }
    void Close(FileHandle file) override { std::fclose(reinterpret_cast<FILE*>(file)); }
    // With an element size of 1, fread returns a byte count, which comes out short at the end of
    // the file.
    size_t Read(void* buffer, size_t size, FileHandle file) override {
        return std::fread(buffer, 1, size, reinterpret_cast<FILE*>(file));
    }
    // fseek reports success as 0, hence the comparison.
    bool Seek(FileHandle file, long offset, int origin) override {
        return std::fseek(reinterpret_cast<FILE*>(file), offset, origin) == 0;
    }
    size_t Tell(FileHandle file) override { return size_t(std::ftell(reinterpret_cast<FILE*>(file))); }
};

// Draws nothing and only adds up the calls and vertices. main clears both sums after the warm-up
// frame and divides them by the frame count at the end.
class Counter : public RenderInterface {
public:
    void RenderGeometry(Vertex*, int num_vertices, int*, int, TextureHandle, const Vector2f&) override {
        calls++;
        vertices += num_vertices;
    }
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(int, int, int, int) override {}
    // Claims success without opening a file. Whatever texture is asked for gets handle 1 and a
    // size of 256 by 64, so the title image takes part in the layout with a fixed size.
    bool LoadTexture(TextureHandle& handle, Vector2i& dimensions, const String&) override {
        handle = 1;
        dimensions = Vector2i(256, 64);
        return true;
    }
    bool GenerateTexture(TextureHandle& handle, const byte*, const Vector2i&) override {
        handle = 2;
        return true;
    }
    long calls = 0, vertices = 0;
};

// A row takes 40 px of height, 2 px of padding above and below and a 4 px margin, 48 px in all.
// The 64 rows need 3072 px in a 760 px list, so it has to scroll. Caption (560) and keys (600)
// fill 1160 of the 1180 px inside the side padding. Hovering also switches hdr and ftr from none
// to inline, so it changes the layout of a row and not just its colours.
const char* const style =
    "body { display: block; width: 1920px; height: 1080px; font-family: kovofont, DejaVu Sans; font-size: 28px;"
    " color: #c8c8c8; }"
    "#title { display: block; position: absolute; left: 452px; top: 40px; width: 1015px; height: 100px;"
    " title-decorator: image; title-image-src: title.tga; }"
    "#menu { display: block; position: absolute; left: 360px; top: 180px; width: 1200px; height: 760px;"
    " overflow-y: auto; }"
    "#menu div { display: block; height: 40px; padding: 2px 10px; margin-bottom: 4px; }"
    "#menu div:hover { background-color: #40302080; color: #ffffff; }"
    "caption { display: inline-block; width: 560px; }"
    "keys { display: inline-block; width: 600px; }"
    "key1, key2 { display: inline-block; width: 300px; text-align: center; }"
    "hdr, ftr { display: none; color: #ffc000; }"
    "#menu div:hover hdr, #menu div:hover ftr { display: inline; }"
    ".no-key-chosen keyval { color: #808080; }"
    "#footer { display: block; position: absolute; left: 0px; bottom: 40px; width: 1920px; text-align: center;"
    " font-size: 22px; }";

std::string page() {
    // The list holds 64 names, and the report in main prints that number as fixed text. Change
    // both together.
    static const char* const functions[] = {
        "Move Forward", "Move Backward", "Turn Left", "Turn Right", "Strafe", "Fire", "Open", "Run", "Alt Fire",
        "Jump", "Crouch", "Look Up", "Look Down", "Look Left", "Look Right", "Strafe Left", "Strafe Right",
        "Aim Up", "Aim Down", "Weapon 1", "Weapon 2", "Weapon 3", "Weapon 4", "Weapon 5", "Weapon 6", "Weapon 7",
        "Weapon 8", "Weapon 9", "Weapon 10", "Inventory", "Inventory Left", "Inventory Right", "Decoy",
        "Jetpack", "Night Vision", "Medkit", "Turn Around", "Send Message", "Map", "Shrink Screen",
        "Enlarge Screen", "Center View", "Holster Weapon", "Show Opponents Weapon", "Map Follow Mode",
        "See Coop View", "Mouse Aiming", "Toggle Crosshair", "Boost", "Quick Kick", "Next Weapon",
        "Previous Weapon", "Show Console", "Show Scores", "Dpad Select", "Dpad Aiming",
        "Third Person View", "Toggle Autorun", "Last Used Weapon", "Quick Save", "Quick Load", "Alt Weapon",
        "Screenshot", "Voice Chat"};
    std::string rml = "<rml><head><style>" + std::string(style) +
                      "</style></head><body id='menu-keys-setup' default-item='k0'>"
                      "<div id='title'/><div id='menu'>";
    int n = 0;
    for (const char* f : functions) {
        std::string id = "k" + std::to_string(n);
        // Rows 4, 9, 14 and so on up to 59 have no first key, 12 of the 64. Row 4 shows "None" and
        // then "Kp4", and the class gives its key texts the grey colour of the sheet.
        std::string chosen = n % 5 == 4 ? " class='no-key-chosen'" : "";
        rml += "<div id='" + id + "' key-chooser" + chosen + "><caption>" + f +
               "</caption><keys><key1><hdr>&lt;</hdr><keyval>" + (n % 5 == 4 ? "None" : "Key " + std::to_string(n)) +
               "</keyval><ftr>&gt;</ftr></key1><key2><hdr>&lt;</hdr><keyval>Kp" + std::to_string(n % 10) +
               "</keyval><ftr>&gt;</ftr></key2></keys></div>";
        n++;
    }
    rml += "</div><div id='footer'>Enter to change a key, Delete to clear it, Escape to go back</div></body></rml>";
    return rml;
}

}  // namespace

int main() {
    Clock clock;
    Files files;
    Counter counter;
    // The library keeps using these three objects through the pointers, so they are set before
    // Initialise and, as locals of main, outlive the Shutdown at the end.
    SetSystemInterface(&clock);
    SetFileInterface(&files);
    SetRenderInterface(&counter);
    if (!Initialise()) return 1;
    Rocket::Controls::Initialise();
    // The page's text is measured with this face, so the run ends here when it cannot be loaded.
    if (!FontDatabase::LoadFontFace("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
        std::fprintf(stderr, "DejaVu Sans (fonts-dejavu-core) is needed\n");
        return 1;
    }
    Context* context = CreateContext("menu", Vector2i(1920, 1080));
    ElementDocument* doc = context->LoadDocumentFromMemory(page(), "data/keys.rml");
    doc->Show();
    // One untimed frame keeps the first layout and other one-off work out of the sums.
    context->Update();
    context->Render();
    const int frames = 400;
    double update_ms = 0, render_ms = 0;
    // Drops what the warm-up frame counted, so that the division by frames below gives a true
    // average.
    counter.calls = counter.vertices = 0;
    for (int f = 0; f < frames; f++) {
        // The y position runs from 200 to 890 in steps of 46 and starts again at 200 on frame 16,
        // which stays within the list's span of 180 to 940. The move is handled before the first
        // time stamp, so its own cost is not in the update time.
        context->ProcessMouseMove(600, 200 + (f % 16) * 46, 0);
        auto t0 = std::chrono::steady_clock::now();
        context->Update();
        // This stamp ends the update and starts the render, so the two times join without a gap.
        auto t1 = std::chrono::steady_clock::now();
        context->Render();
        auto t2 = std::chrono::steady_clock::now();
        update_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        render_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    int elements = 0;
    ElementList all;
    // The markup has 67 div elements: the 64 rows and the title, menu and footer blocks.
    ElementUtilities::GetElementsByTagName(all, doc, "div");
    elements = int(all.size());
    std::printf("key bindings page: 64 key choosers (%d div elements), %ld draw calls and %ld vertices per frame\n", elements,
                counter.calls / frames, counter.vertices / frames);
    std::printf("update (style and layout): %.3f ms per frame\n", update_ms / frames);
    std::printf("render: %.3f ms per frame\n", render_ms / frames);
    std::printf("update and render: %.3f ms per frame\n", (update_ms + render_ms) / frames);
    Shutdown();
    return 0;
}
