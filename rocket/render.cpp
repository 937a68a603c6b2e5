// Drawing laid-out documents through the render interface: backgrounds,
// borders, images, decorators and text, clipped by overflow.
#include <algorithm>
#include <cmath>

#include "rocket/Controls.h"
#include "rocket/Core.h"
#include "rocket/internal.h"

namespace Rocket {
namespace Core {

namespace {

// Paints a document by walking its element tree depth first and sending quads and glyph meshes to
// the render interface. Each element draws its own box, decorators, image and text before its
// children, which therefore appear on top. The clip handed down the recursion is the overlap of
// the ancestors' overflow boxes, while the Renderer remembers the last clip it sent so that
// unchanged ones cost no calls. One Renderer serves one pass, and its destruction switches
// scissoring off.
int keyword(Element* e, const char* name) {
    const Property* p = e->GetProperty(name);
    // A missing or non-keyword value counts as index 0, the first word registered, which for the
    // overflow properties is "visible".
    return p && p->unit == Property::KEYWORD ? p->Get<int>() : 0;
}

// Edges in absolute coordinates; when on is false they are ignored and nothing is clipped.
struct Clip {
    bool on = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class Renderer {
public:
    explicit Renderer(RenderInterface* render_) : render(render_) {}
    void Draw(Element* e, const Clip& clip);
    ~Renderer() {
        if (current.on) render->EnableScissorRegion(false);
    }

private:
    void Quad(const Vector2f& at, const Vector2f& size, const Colourb& colour, const Vector2f& translation,
              TextureHandle texture = 0);
    void Text(Element* e);
    void SetClip(const Clip& clip);
    RenderInterface* render;
    // Mirrors what was last sent to the interface. It starts as off, so scissoring is expected to
    // be disabled when a pass begins.
    Clip current;
    // Shared by all Text calls to reuse their storage, hence cleared at the start of each.
    std::vector<Vertex> vertices;
    std::vector<int> indices;
};

void Renderer::SetClip(const Clip& clip) {
    if (!clip.on) {
        if (current.on) render->EnableScissorRegion(false);
        current = clip;
        return;
    }
    if (!current.on) render->EnableScissorRegion(true);
    if (!current.on || current.x0 != clip.x0 || current.y0 != clip.y0 || current.x1 != clip.x1 || current.y1 != clip.y1) {
        // Rounds outwards so that partly covered pixels stay visible: edges 10.4 and 20.2 give x =
        // 10 and a width of 21 - 10 = 11.
        int x = int(std::floor(clip.x0)), y = int(std::floor(clip.y0));
        int w = std::max(0, int(std::ceil(clip.x1)) - x), h = std::max(0, int(std::ceil(clip.y1)) - y);
        render->SetScissorRegion(x, y, w, h);
    }
    current = clip;
}

void Renderer::Quad(const Vector2f& at, const Vector2f& size, const Colourb& colour, const Vector2f& translation,
                    TextureHandle texture) {
    // Callers rely on this for degenerate boxes, such as side borders with no height left between
    // top and bottom, or a slider at zero.
    if (size.x <= 0 || size.y <= 0) return;
    Vertex v[4];
    const Vector2f corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int n = 0; n < 4; n++) {
        v[n].position = Vector2f(at.x + size.x * corners[n].x, at.y + size.y * corners[n].y);
        v[n].colour = colour;
        v[n].tex_coord = corners[n];
    }
    int quad[6] = {0, 1, 2, 0, 2, 3};
    render->RenderGeometry(v, 4, quad, 6, texture, translation);
}

void Renderer::Text(Element* e) {
    FontFaceHandle* font = e->GetTextFont();
    const auto& runs = e->GetTextRuns();
    // Lets Draw call this for any element: without a font or text runs nothing happens.
    if (!font || runs.empty()) return;
    vertices.clear();
    indices.clear();
    for (const Element::TextRun& run : runs)
        font->GenerateString(vertices, indices, run.text, run.position, e->GetTextColour());
    if (indices.empty()) return;
    const Vector2i atlas = font->GetAtlasSize();
    // GenerateString supplies coordinates in atlas pixels, and the division scales them to the 0
    // to 1 range: pixel 64 in an atlas 256 wide becomes 0.25.
    for (Vertex& v : vertices) v.tex_coord = Vector2f(v.tex_coord.x / float(atlas.x), v.tex_coord.y / float(atlas.y));
    TextureHandle texture = font->GetTexture(render);
    if (!texture) return;
    render->RenderGeometry(vertices.data(), int(vertices.size()), indices.data(), int(indices.size()), texture,
                           e->GetAbsoluteOffset(Box::CONTENT));
}

void Renderer::Draw(Element* e, const Clip& clip) {
    const Property* display = e->GetProperty("display");
    // Leaves out the whole subtree, whereas hidden visibility only skips the element's own
    // painting, so a visible descendant still shows.
    if (display && display->unit == Property::KEYWORD && display->Get<int>() == DISPLAY_NONE) return;
    const Property* visibility = e->GetProperty("visibility");
    const bool visible = !(visibility && visibility->unit == Property::KEYWORD && visibility->Get<int>() == VISIBILITY_HIDDEN);
    // Needed before any drawing, since a previously drawn sibling's subtree may have left a
    // different clip in force.
    SetClip(clip);
    if (e->IsText()) {
        if (visible) Text(e);
        return;
    }
    const Box& box = e->GetBox();
    const Vector2f at = e->GetAbsoluteOffset(Box::BORDER);
    if (visible) {
        const Colourb background = e->GetProperty<Colourb>("background-color");
        if (background.alpha > 0) Quad(box.GetPosition(Box::PADDING), box.GetSize(Box::PADDING), background, at);
        // Borders: top and bottom across the whole border box, the sides between them.
        static const char* const colours[4] = {"border-top-color", "border-right-color", "border-bottom-color",
                                               "border-left-color"};
        const Vector2f outer = box.GetSize(Box::BORDER);
        const float t = box.GetEdge(Box::BORDER, Box::TOP), r = box.GetEdge(Box::BORDER, Box::RIGHT);
        const float b = box.GetEdge(Box::BORDER, Box::BOTTOM), l = box.GetEdge(Box::BORDER, Box::LEFT);
        if (t > 0) Quad(Vector2f(0, 0), Vector2f(outer.x, t), e->GetProperty<Colourb>(colours[0]), at);
        if (b > 0) Quad(Vector2f(0, outer.y - b), Vector2f(outer.x, b), e->GetProperty<Colourb>(colours[2]), at);
        // The sides stop short of the top and bottom strips, so translucent corners are not
        // blended twice. With a height of 50 and strips of 2, they start at y = 2 and are 46 high.
        if (l > 0) Quad(Vector2f(0, t), Vector2f(l, outer.y - t - b), e->GetProperty<Colourb>(colours[3]), at);
        if (r > 0) Quad(Vector2f(outer.x - r, t), Vector2f(r, outer.y - t - b), e->GetProperty<Colourb>(colours[1]), at);
        for (const ElementStyle::DecoratorUse& d : e->GetStyle()->GetDecorators()) {
            d.decorator->RenderElement(e, d.data);
            SetClip(clip);
        }
        if (auto* image = dynamic_cast<ElementImage*>(e))
            if (TextureHandle texture = image->GetTextureHandle())
                Quad(box.GetPosition(Box::CONTENT), box.GetSize(Box::CONTENT), Colourb(255, 255, 255, 255), at, texture);
        // A slider's bar is filled up to its value in the text colour.
        if (auto* input = dynamic_cast<Controls::ElementFormControlInput*>(e); input && input->IsRange()) {
            const float fraction = std::clamp(input->GetBarPosition(), 0.0f, 1.0f);
            const Vector2f size = box.GetSize(Box::CONTENT);
            Quad(box.GetPosition(Box::CONTENT), Vector2f(size.x * fraction, size.y), e->GetProperty<Colourb>("color"), at);
        }
        Text(e);  // a text control's value
    }
    // Overflow other than visible clips the descendants to the padding box.
    Clip inner = clip;
    // One non-visible axis is enough to clip both. The new clip applies to children only; the
    // element itself was drawn under its parent's.
    if (keyword(e, "overflow-x") != OVERFLOW_VISIBLE || keyword(e, "overflow-y") != OVERFLOW_VISIBLE) {
        Vector2f p = at + box.GetPosition(Box::PADDING), size = box.GetSize(Box::PADDING);
        Clip own{true, p.x, p.y, p.x + size.x, p.y + size.y};
        if (clip.on) {
            own.x0 = std::max(own.x0, clip.x0);
            own.y0 = std::max(own.y0, clip.y0);
            // The outer max collapses boxes that do not overlap to zero width: 100 to 150 within 0
            // to 80 gives x0 = x1 = 100 instead of a negative size.
            own.x1 = std::max(own.x0, std::min(own.x1, clip.x1));
            own.y1 = std::max(own.y0, std::min(own.y1, clip.y1));
        }
        inner = own;
    }
    // Children in order of z-index; equal ones in document order.
    std::vector<std::pair<float, Element*>> order;
    order.reserve(size_t(e->GetNumChildren()));
    bool sorted = true;
    for (int n = 0; n < e->GetNumChildren(); n++) {
        Element* child = e->GetChild(n);
        float z = child->IsText() ? 0 : child->GetZIndex();
        // Comparing with the previous child is enough to detect disorder, so the usual list
        // already in order skips the sort.
        if (!order.empty() && z < order.back().first) sorted = false;
        order.emplace_back(z, child);
    }
    if (!sorted)
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Sorting happens per parent, so a high z-index cannot lift a child above a later-drawn
    // sibling of its parent.
    for (auto& child : order) Draw(child.second, inner);
}

}  // namespace

// A null interface or an invisible document draws nothing, but the document pointer itself must be
// valid.
void RenderDocument(ElementDocument* document, RenderInterface* render_interface) {
    if (!render_interface || !document->IsVisible()) return;
    Renderer renderer(render_interface);
    renderer.Draw(document, Clip());
}

}  // namespace Core
}  // namespace Rocket
