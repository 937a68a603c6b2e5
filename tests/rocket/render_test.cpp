/*
 * Renders a small page with a renderer written in plain code and compares the picture with one
 * stored on disk. The library hands over triangles, textures and scissor rectangles through the
 * render interface; the renderer keeps the textures in a list and blends each triangle into a byte
 * array. The test then puts a PPM header before those bytes and counts how many differ clearly
 * from the stored file. With an environment variable set, it writes that file instead of
 * comparing.
 */
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/rocket/fixture.h"

namespace rockettest {
namespace {

// Draws triangles into an RGB picture as a GL renderer would: pixel centres
// inside the triangle, colours and texture coordinates interpolated,
// textures sampled nearest, source-alpha blending, the scissor rectangle.
class SoftwareRender : public RenderInterface {
public:
    // Three bytes a pixel, row by row from the top, starting out black.
    SoftwareRender(int width_, int height_) : width(width_), height(height_), pixels(size_t(width_ * height_) * 3, 0) {}

    void RenderGeometry(Vertex* vertices, int, int* indices, int num_indices, TextureHandle texture,
                        const Vector2f& translation) override {
        // Handles count from 1, so handle k is images[k - 1], and 0 means no texture. A handle
        // beyond the list is drawn in plain vertex colours.
        const Image* image = texture && texture <= images.size() ? &images[texture - 1] : nullptr;
        for (int k = 0; k + 2 < num_indices; k += 3) {
            // The vertices are copied before being moved, so the caller's geometry keeps its own
            // positions.
            Vertex v[3] = {vertices[indices[k]], vertices[indices[k + 1]], vertices[indices[k + 2]]};
            for (Vertex& p : v) p.position += translation;
            Triangle(v, image);
        }
    }
    void EnableScissorRegion(bool enable) override { scissor = enable; }
    // Stored as edges, with right and bottom exclusive: x 92, y 4, width 20, height 24 becomes 92,
    // 4, 112, 28. It takes effect while the scissor is enabled.
    void SetScissorRegion(int x, int y, int w, int h) override { clip = {x, y, x + w, y + h}; }
    bool LoadTexture(TextureHandle& handle, Vector2i& dimensions, const String&) override {
        // Every named picture is a 2 x 2 check of orange and blue.
        const byte check[16] = {255, 128, 0, 255, 0, 64, 255, 255, 0, 64, 255, 255, 255, 128, 0, 255};
        dimensions = Vector2i(2, 2);
        return GenerateTexture(handle, check, dimensions);
    }
    bool GenerateTexture(TextureHandle& handle, const byte* source, const Vector2i& dimensions) override {
        // The source is copied, four bytes a pixel, so it needn't live beyond this call.
        images.push_back({dimensions, std::vector<byte>(source, source + size_t(dimensions.x * dimensions.y) * 4)});
        handle = images.size();
        return true;
    }
    // Images stay in the list, because removing one would shift the index behind every later
    // handle.
    void ReleaseTexture(TextureHandle) override {}

    int width, height;
    std::vector<byte> pixels;

private:
    struct Image {
        Vector2i size;
        std::vector<byte> rgba;
    };
    // Twice the signed area of the triangle a, b, (x, y); the sign tells which side of the line a
    // to b the point is on. For a = (0, 0), b = (4, 0) and the point (0, 3) it is 4 * 3 = 12.
    static float edge(const Vector2f& a, const Vector2f& b, float x, float y) {
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }
    void Triangle(const Vertex* v, const Image* image) {
        float area = edge(v[0].position, v[1].position, v[2].position.x, v[2].position.y);
        // A triangle without area covers nothing, and the weights below divide by the area.
        if (area == 0) return;
        // The box around the triangle is cut to the picture, which keeps every pixel index below
        // inside the array.
        int x0 = std::max(0, int(std::floor(std::min({v[0].position.x, v[1].position.x, v[2].position.x}))));
        int x1 = std::min(width, int(std::ceil(std::max({v[0].position.x, v[1].position.x, v[2].position.x}))));
        int y0 = std::max(0, int(std::floor(std::min({v[0].position.y, v[1].position.y, v[2].position.y}))));
        int y1 = std::min(height, int(std::ceil(std::max({v[0].position.y, v[1].position.y, v[2].position.y}))));
        if (scissor) {
            x0 = std::max(x0, clip[0]);
            y0 = std::max(y0, clip[1]);
            x1 = std::min(x1, clip[2]);
            y1 = std::min(y1, clip[3]);
        }
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                float px = float(x) + 0.5f, py = float(y) + 0.5f;
                // Each weight is the share of the area opposite its corner. Dividing by the signed
                // area makes the weights positive inside for either winding, so both are drawn.
                float w0 = edge(v[1].position, v[2].position, px, py) / area;
                float w1 = edge(v[2].position, v[0].position, px, py) / area;
                float w2 = 1 - w0 - w1;
                // A negative weight means that the centre lies outside. A centre exactly on an
                // edge has weight zero and is drawn.
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                float c[4];
                // Reads each colour as four bytes in a row from red on, so the colour type must
                // keep red, green, blue and alpha next to each other.
                const byte* cv[3] = {&v[0].colour.red, &v[1].colour.red, &v[2].colour.red};
                for (int n = 0; n < 4; n++) c[n] = (w0 * cv[0][n] + w1 * cv[1][n] + w2 * cv[2][n]) / 255.0f;
                if (image) {
                    float u = w0 * v[0].tex_coord.x + w1 * v[1].tex_coord.x + w2 * v[2].tex_coord.x;
                    float t = w0 * v[0].tex_coord.y + w1 * v[1].tex_coord.y + w2 * v[2].tex_coord.y;
                    // Nearest sampling: on a picture 2 wide, u = 0.75 gives 1.5 and so column 1.
                    // At u = 1 the product is 2, one past the end, and the clamp brings it back to
                    // 1.
                    int tx = std::clamp(int(u * float(image->size.x)), 0, image->size.x - 1);
                    int ty = std::clamp(int(t * float(image->size.y)), 0, image->size.y - 1);
                    const byte* texel = &image->rgba[size_t(ty * image->size.x + tx) * 4];
                    for (int n = 0; n < 4; n++) c[n] *= float(texel[n]) / 255.0f;
                }
                byte* out = &pixels[size_t(y * width + x) * 3];
                // Just the three colours are blended; the picture holds no alpha. White with alpha
                // 51 over black gives 255 * 51 / 255 = 51.
                for (int n = 0; n < 3; n++)
                    out[n] = byte(std::lround(float(out[n]) * (1 - c[3]) + c[n] * 255.0f * c[3]));
            }
        }
    }
    std::vector<Image> images;
    bool scissor = false;
    std::array<int, 4> clip{};
};

class Picture : public Styled {
protected:
    // A local in the test body would be destroyed as soon as that body ended. The size must match
    // the context and the picture header in the test.
    SoftwareRender soft{120, 52};  // outlives the library's shut-down, which releases its textures
};

// A small page: a bordered panel with a picture, a clipped list and two words.
const char* const page =
    "<rml><head><style>"
    "body { background-color: #102030; }"
    "#panel { display: block; position: absolute; left: 4px; top: 4px; width: 80px; height: 40px;"
    " border-width: 2px; border-color: #e0e0e0; background-color: #604020; padding: 2px; }"
    "#label { display: block; font-family: DejaVu Sans; font-size: 14px; color: #ffff00; line-height: 16px; }"
    "#pic { position: absolute; right: 2px; bottom: 2px; width: 12px; height: 12px; }"
    "#list { display: block; position: absolute; left: 92px; top: 4px; width: 20px; height: 24px; overflow: hidden; }"
    "#list div { display: block; height: 10px; }"
    "</style></head><body style='width: 120px; height: 52px'>"
    "<div id='panel'><div id='label'>Kovo Tarsk</div><img id='pic' src='tile:1'/></div>"
    "<div id='list'><div style='background-color: #ff0000'/><div style='background-color: #00ff00'/>"
    "<div style='background-color: #0000ff'/><div style='background-color: #ffffff'/></div>"
    "</body></rml>";

// The macro has to be a string literal, since it is joined to the path by the compiler.
const char* const golden_path = KOVO_SOURCE_DIR "/tests/rocket/golden/page.ppm";

// Set KOVO_WRITE_GOLDEN=1 to write the picture again (after a deliberate change).
TEST_F(Picture, SmallPageMatchesTheGoldenPicture) {
    Context* own = CreateContext("picture", Vector2i(120, 52), &soft);
    SetRenderInterface(&soft);  // textures and the glyph atlas are made through it
    ElementDocument* doc = own->LoadDocumentFromMemory(page, "data/page.rml");
    ASSERT_NE(doc, nullptr);
    doc->Show();
    own->Update();
    Element* list = doc->GetElementById("list");
    // Moves the coloured rows up by half a row, so clipping shows at both ends. Seen from the top
    // of the 24 pixel list, red covers 5 pixels, green 10 and blue 9; white lies wholly below and
    // must not appear.
    list->SetScrollTop(5);
    own->Render();
    // The binary PPM form: a text header with the size and the highest value, then the raw bytes,
    // 120 * 52 * 3 = 18720 of them.
    std::string picture = "P6\n120 52\n255\n" + std::string(soft.pixels.begin(), soft.pixels.end());
    // Any value of the variable counts, even an empty one. The test is then skipped, so that
    // writing the picture isn't reported as a match.
    if (std::getenv("KOVO_WRITE_GOLDEN")) {
        std::ofstream(golden_path, std::ios::binary) << picture;
        GTEST_SKIP() << "wrote " << golden_path;
    }
    std::ifstream in(golden_path, std::ios::binary);
    std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that can't be read gives an empty string and stops here, before the loop indexes it.
    ASSERT_EQ(golden.size(), picture.size());
    // Glyph edges may differ a little between FreeType versions; everything else is exact.
    int differing = 0;
    // The casts to byte matter where char is signed: a value of 200 would otherwise be read as
    // -56. The count is of bytes, so one wrong pixel can add three to it.
    for (size_t k = 0; k < picture.size(); k++)
        if (std::abs(int(byte(picture[k])) - int(byte(golden[k]))) > 48) differing++;
    EXPECT_LE(differing, 30);
}

}  // namespace
}  // namespace rockettest
