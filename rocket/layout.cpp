// Layout: block and inline flow with line wrapping, relative, absolute and
// fixed positioning, the box model's edges, and the content extent that
// scrolling is measured against. Units are the context's layout pixels.
#include <algorithm>
#include <cmath>

#include "rocket/Controls.h"
#include "rocket/Core.h"
#include "rocket/internal.h"

namespace Rocket {
namespace Core {

namespace {

// Turns a document's element tree into boxes, offsets and text runs, starting from LayoutDocument.
// Layout sizes one block box, and Flow gathers what is inside it into lines, calling back into
// Layout for nested boxes, so the two recurse down the tree together. Computed styles go down;
// content heights and extents come back up. Absolute and fixed elements are only noted on the way,
// in the list Layout::pending points to, and placed once the box that contains them has its size.
// AUTO marks a length that is not set and is compared for exact equality.
constexpr float AUTO = -1e30f;

// What an element's text and children inherit, as computed values.
struct Computed {
    float font_size = 12;
    // True while line_height is a multiple of the font size, false once it is a length. A factor
    // of 1.5 set at size 20 gives lines of 15 in a child of size 10.
    bool line_height_factor = true;
    float line_height = 1.2f;
    String family;
    int weight = 0, style = 0;
    FontFaceHandle* font = nullptr;
    Colourb colour;
    int align = 0;
    int white_space = 0;
    float LineHeight() const { return line_height_factor ? line_height * font_size : line_height; }
};

// These values are compared directly with the integers keyword() returns, so they must match the
// ones stored for the white-space property.
enum { WS_NORMAL, WS_PRE, WS_NOWRAP, WS_PRE_WRAP, WS_PRE_LINE };
enum { ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTER, ALIGN_JUSTIFY };

// Converts to layout units with 96 to the inch, so 72pt, 2.54cm and 6pc each give 96. A negative
// base means an unknown size, and a percentage of it is 0 here.
float tolength(const Property& p, float base, float font_size) {
    float v = p.Get<float>();
    switch (p.unit) {
        case Property::PX:
        case Property::NUMBER: return v;
        case Property::EM: return v * font_size;
        case Property::PERCENT: return base < 0 ? 0 : v * base / 100.0f;
        case Property::INCH: return v * 96.0f;
        case Property::CM: return v * 96.0f / 2.54f;
        case Property::MM: return v * 96.0f / 25.4f;
        case Property::PT: return v * 96.0f / 72.0f;
        case Property::PC: return v * 16.0f;
        default: return 0;
    }
}

// A length property of e; fallback when it is a keyword (auto, none) or a
// percentage of an unknown size.
float length(Element* e, const char* name, float base, float font_size, float fallback) {
    const Property* p = e->GetProperty(name);
    if (!p || p->unit == Property::KEYWORD || p->unit == Property::STRING || p->unit == Property::COLOUR) return fallback;
    // An auto height is passed down as -1, so "height: 50%" inside it is treated as auto instead
    // of becoming zero.
    if (p->unit == Property::PERCENT && base < 0) return fallback;
    return tolength(*p, base, font_size);
}

int keyword(Element* e, const char* name, int fallback) {
    const Property* p = e->GetProperty(name);
    return p && p->unit == Property::KEYWORD ? p->Get<int>() : fallback;
}

// A property the element's own rules or inline style set (not one it inherits).
const Property* ownproperty(Element* e, const char* name) {
    if (const Property* p = e->GetLocalProperty(name)) return p;
    return e->GetStyle()->GetDefinitionProperties().GetProperty(name);
}

// Starts from a copy of the parent's values and replaces what differs for e. The font size must be
// settled before the line height, whose em and percentage values refer to it, and before the font
// face, which is looked up by size.
Computed compute(Element* e, const Computed& parent) {
    Computed c = parent;
    // Only e's own declaration may be applied: an inherited "1.5em" is already multiplied into the
    // parent's size. From 12 it gives 18, and applying it again in a child would give 27.
    if (const Property* fs = ownproperty(e, "font-size")) {
        if (fs->unit == Property::EM) c.font_size = fs->Get<float>() * parent.font_size;
        else if (fs->unit == Property::PERCENT) c.font_size = fs->Get<float>() * parent.font_size / 100.0f;
        else c.font_size = tolength(*fs, parent.font_size, parent.font_size);
    }
    if (const Property* lh = ownproperty(e, "line-height")) {
        // Only a plain number stays a factor. Percentages and ems are resolved against this
        // element's font size, so 150% at size 20 is stored, and inherited, as 30.
        c.line_height_factor = lh->unit == Property::NUMBER;
        if (lh->unit == Property::NUMBER) c.line_height = lh->Get<float>();
        else if (lh->unit == Property::PERCENT) c.line_height = lh->Get<float>() * c.font_size / 100.0f;
        else c.line_height = tolength(*lh, c.font_size, c.font_size);
    }
    if (const Property* p = e->GetProperty("color")) c.colour = p->Get<Colourb>();
    c.align = keyword(e, "text-align", ALIGN_LEFT);
    c.white_space = keyword(e, "white-space", WS_NORMAL);
    String family = e->GetProperty<String>("font-family");
    int weight = keyword(e, "font-weight", 0), style = keyword(e, "font-style", 0);
    // The parent's face is kept unless something that selects it differs, which saves lookups.
    // Sizes are compared after rounding: 12.4 keeps a face of size 12, while 12.6 asks for 13. A
    // null face always leads to a lookup, which is how the document gets its first one.
    if (!c.font || family != c.family || weight != c.weight || style != c.style ||
        int(std::lround(c.font_size)) != c.font->GetSize()) {
        c.family = family;
        c.weight = weight;
        c.style = style;
        c.font = FontDatabase::GetFontFaceHandle(family, "", style ? Font::STYLE_ITALIC : Font::STYLE_NORMAL,
                                                 weight ? Font::WEIGHT_BOLD : Font::WEIGHT_NORMAL,
                                                 int(std::lround(c.font_size)));
    }
    return c;
}

struct Edges {
    float margin[4] = {}, border[4] = {}, padding[4] = {};
    bool margin_auto[4] = {};
    float Horizontal() const {
        return margin[Box::LEFT] + margin[Box::RIGHT] + border[Box::LEFT] + border[Box::RIGHT] + padding[Box::LEFT] +
               padding[Box::RIGHT];
    }
};

// Percentages on all four sides, top and bottom included, refer to the containing width cw: a
// margin-top of 10% in a width of 400 is 40. Negative margins are kept, but negative borders and
// paddings become 0.
Edges edges(Element* e, float cw, float font_size) {
    // The order must match Box's edge indices, because the arrays filled by s are read as
    // margin[Box::LEFT] and copied with Box::Edge(s).
    static const char* const sides[4] = {"top", "right", "bottom", "left"};
    Edges ed;
    for (int s = 0; s < 4; s++) {
        String side = sides[s];
        ed.margin[s] = length(e, ("margin-" + side).c_str(), cw, font_size, 0);
        ed.margin_auto[s] = keyword(e, ("margin-" + side).c_str(), -1) == 0;
        ed.border[s] = std::max(0.0f, length(e, ("border-" + side + "-width").c_str(), cw, font_size, 0));
        ed.padding[s] = std::max(0.0f, length(e, ("padding-" + side).c_str(), cw, font_size, 0));
    }
    return ed;
}

// True for controls whose value is set as text. Range inputs are left out, so FormatContent lays
// out their children instead.
bool iscontrol(Element* e) {
    if (auto* input = dynamic_cast<Controls::ElementFormControlInput*>(e)) return !input->IsRange();
    return dynamic_cast<Controls::ElementFormControlTextArea*>(e) != nullptr;
}

// An absolutely positioned element waiting for its containing block to be laid out.
struct Deferred {
    Element* element;
    Element* flow_container;  // the block whose content it would have been in
    Vector2f static_position;  // where it would have been, in that block's content area
    // A copy, since the Flow that owned the parent's computed style may be gone when Positioned()
    // runs.
    Computed parent;
};

class Layout {
public:
    explicit Layout(const Vector2f& viewport_) : viewport(viewport_) {}

    // Lays out e as a block box in a containing block of cw by ch (ch < 0:
    // unknown). shrink makes an auto width fit the content. Sets the box
    // and places the content; the caller places e itself.
    void FormatBox(Element* e, const Computed& cs, float cw, float ch, bool shrink, float forced_height = AUTO);
    void Positioned(const Deferred& d, Element* containing);
    // The list of the nearest positioned box being formatted. FormatBox swaps in its own list and
    // must put the old one back before it returns.
    std::vector<Deferred>* pending = nullptr;

private:
    // Boxes that fit their content are laid out twice (to measure, then at
    // the width found); nested ones only a few deep, so that deep nesting
    // costs no more than a constant times the tree.
    static constexpr int kMaxRefitNesting = 4;
    // Raised only around a measuring pass, so it counts the shrink-to-fit boxes being measured
    // around the current one.
    int refit_nesting = 0;
    float FormatContent(Element* e, const Computed& cs, float width, float height, const Vector2f& origin, float& extent);
    Vector2f viewport;
};

// Inline content of one block, gathered into lines.
class Flow {
public:
    Flow(Layout& layout_, Element* block_, const Computed& cs_, float width_, float height_, const Vector2f& origin_)
        : layout(layout_), block(block_), cs(cs_), width(width_), height(height_), origin(origin_) {}

    void Children(Element* parent, const Computed& parent_cs);
    void Text(Element* owner, const String& text, const Computed& tcs);
    void Finish();
    // y is where the next line or block starts and ends up as the content height; extent is the
    // furthest right edge so far. Read them only after Finish(), which places the last line.
    float y = 0, extent = 0;

private:
    struct Fragment {
        Element* owner;
        bool text;
        String s;
        float x, w, h;  // h: line height of text, margin height of a box
        float ascent, descent;
        const Computed* style;
    };
    void Atomic(Element* e, const Computed& ecs);
    void Block(Element* e, const Computed& ecs);
    void Flush(bool forced);

    Layout& layout;
    Element* block;
    const Computed& cs;
    float width, height;
    Vector2f origin;
    float x = 0;
    // A blank was seen but not yet placed. It carries over from one text node to the next, so "a
    // <b>b</b>" keeps its gap, and it is dropped when a line ends.
    bool space = false;
    std::vector<Fragment> line;
    // Held through pointers so that the addresses kept in fragments and run_styles stay valid
    // while the vector grows.
    std::vector<std::unique_ptr<Computed>> styles;
    std::map<Element*, std::vector<Element::TextRun>> runs;
    std::map<Element*, const Computed*> run_styles;
    struct Rect {
        // Starts inside out, so the first fragment sets all four sides, and an element without
        // fragments can be told by x1 < x0.
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    };
    std::map<Element*, Rect> inline_boxes;
    std::vector<Element*> inline_order;
    std::map<Element*, Vector2f> inline_starts;  // where an empty inline element sits
    std::vector<std::pair<Element*, Vector2f>> relative_moves;
};

// Ends the current line: finds its height and baseline, shifts it for alignment, hands out runs
// and box offsets, and moves y down. A forced flush is a break the content asked for and takes up
// a line's height even on an empty line; an unforced one then leaves y alone.
void Flow::Flush(bool forced) {
    if (line.empty()) {
        if (forced) y += cs.LineHeight();
        space = false;
        x = 0;
        return;
    }
    float baseline = 0, below = 0, line_height = 0;
    for (const Fragment& f : line) {
        if (f.text) {
            // Half of the spare line height goes above the text. Ascent 10 and descent 3 in a line
            // height of 15 leave 2, so this text needs 11 above the baseline and 4 below.
            float lead = (f.h - (f.ascent + f.descent)) / 2;
            baseline = std::max(baseline, lead + f.ascent);
            below = std::max(below, f.h - (lead + f.ascent));
        }
        line_height = std::max(line_height, f.h);
    }
    // Texts share one baseline, so a line can be taller than each of them: 11 above from one and 6
    // below from another need 17.
    line_height = std::max(line_height, baseline + below);
    float used = 0;
    for (const Fragment& f : line) used = std::max(used, f.x + f.w);
    float shift = 0;
    if (cs.align == ALIGN_RIGHT) shift = std::max(0.0f, width - used);
    if (cs.align == ALIGN_CENTER) shift = std::max(0.0f, (width - used) / 2);
    extent = std::max(extent, used + shift);
    for (const Fragment& f : line) {
        float fx = f.x + shift;
        float top = f.text ? y + baseline - f.ascent : y;
        float bottom = f.text ? y + baseline + f.descent : y + f.h;
        if (f.text) {
            runs[f.owner].push_back({f.s, Vector2f(fx, y + baseline), f.w});
            run_styles[f.owner] = f.style;
        } else {
            const Box& box = f.owner->GetBox();
            f.owner->SetOffset(origin + Vector2f(fx + box.GetEdge(Box::MARGIN, Box::LEFT), y + box.GetEdge(Box::MARGIN, Box::TOP)),
                               block);
        }
        // The inline elements around the fragment cover it.
        for (Element* p = f.owner->GetParentNode(); p && p != block; p = p->GetParentNode()) {
            auto it = inline_boxes.find(p);
            if (it == inline_boxes.end()) continue;
            Rect& r = it->second;
            r.x0 = std::min(r.x0, fx);
            r.x1 = std::max(r.x1, fx + f.w);
            r.y0 = std::min(r.y0, top);
            r.y1 = std::max(r.y1, bottom);
        }
    }
    y += line_height;
    line.clear();
    x = 0;
    space = false;
}

// Splits text into words by the white-space mode and adds them to the line through place(). tcs
// must stay alive until Finish(), because fragments and run_styles keep its address.
void Flow::Text(Element* owner, const String& text, const Computed& tcs) {
    FontFaceHandle* font = tcs.font;
    if (!font) return;
    const bool collapse = tcs.white_space == WS_NORMAL || tcs.white_space == WS_NOWRAP || tcs.white_space == WS_PRE_LINE;
    const bool wrap = tcs.white_space == WS_NORMAL || tcs.white_space == WS_PRE_WRAP || tcs.white_space == WS_PRE_LINE;
    const bool breaks = tcs.white_space == WS_PRE || tcs.white_space == WS_PRE_WRAP || tcs.white_space == WS_PRE_LINE;
    const float space_width = float(font->GetStringWidth(" "));
    // Places one word, on a new line if it does not fit. With width 100, x at 70, a gap of 4 and a
    // word of 30, the 104 is too much, so the line is flushed and the gap dropped. On an empty
    // line the word is placed anyway and may overflow.
    auto place = [&](const String& word, bool spaced) {
        float sp = spaced && !line.empty() ? space_width : 0;
        float w = float(font->GetStringWidth(word));
        if (wrap && !line.empty() && x + sp + w > width) {
            Flush(false);
            sp = 0;
        }
        Fragment* last = line.empty() ? nullptr : &line.back();
        // A word that touches the last fragment of the same owner is joined to it, which keeps the
        // number of runs low. Words 30 and 32 wide with a gap of 4 become one fragment of 66. The
        // tolerance absorbs float rounding.
        if (last && last->text && last->owner == owner && std::abs(last->x + last->w - x) < 0.01f) {
            if (sp > 0) last->s += ' ';
            last->s += word;
            last->w = x + sp + w - last->x;
        } else {
            line.push_back({owner, true, word, x + sp, w, tcs.LineHeight(), float(font->GetBaseline()),
                            float(font->GetDescent()), &tcs});
        }
        x += sp + w;
    };
    size_t k = 0;
    const size_t n = text.size();
    while (k <= n) {
        // One line of the text (up to a kept line break).
        size_t end = breaks ? text.find('\n', k) : String::npos;
        if (end == String::npos) end = n;
        String part = text.Substring(k, end - k);
        if (collapse) {
            String word;
            // The step past the end acts as a blank so that the last word is placed too, but it
            // does not set space: in "ab<b>c</b>" no gap may appear before the "c".
            for (size_t j = 0; j <= part.size(); j++) {
                char c = j < part.size() ? part[j] : ' ';
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                    if (!word.empty()) {
                        place(word, space);
                        word.clear();
                        space = false;
                    }
                    if (j < part.size()) space = true;
                } else {
                    word += c;
                }
            }
        } else if (!part.empty()) {
            // Kept blanks: words break only at spaces, and the spaces stay.
            if (!wrap) {
                place(part, false);
            } else {
                size_t j = 0;
                while (j < part.size()) {
                    size_t stop = part.find(' ', j);
                    stop = stop == String::npos ? part.size() : stop + 1;
                    place(part.Substring(j, stop - j), false);
                    j = stop;
                }
            }
        }
        if (end >= n) break;
        Flush(true);
        k = end + 1;
    }
}

// Sets a whole box in the line as if it were one word. It is formatted first because its margin
// width decides whether it fits; Flush sets its offset once the line's shift is known.
void Flow::Atomic(Element* e, const Computed& ecs) {
    layout.FormatBox(e, ecs, width, height, true);
    Vector2f size = e->GetBox().GetSize(Box::MARGIN);
    float sp = space && !line.empty() && ecs.font ? float(ecs.font->GetStringWidth(" ")) : 0;
    if (!line.empty() && x + sp + size.x > width && ecs.white_space != WS_NOWRAP && ecs.white_space != WS_PRE) {
        Flush(false);
        sp = 0;
    }
    line.push_back({e, false, String(), x + sp, size.x, size.y, 0, 0, &ecs});
    x += sp + size.x;
    space = false;
}

// Ends the line in progress and stacks the box under it. Vertical margins add up and do not
// collapse: 10 below one block and 20 above the next leave 30 between them.
void Flow::Block(Element* e, const Computed& ecs) {
    Flush(false);
    layout.FormatBox(e, ecs, width, height, false);
    const Box& box = e->GetBox();
    float left = box.GetEdge(Box::MARGIN, Box::LEFT);
    e->SetOffset(origin + Vector2f(left, y + box.GetEdge(Box::MARGIN, Box::TOP)), block);
    extent = std::max(extent, left + box.GetSize(Box::BORDER).x + box.GetEdge(Box::MARGIN, Box::RIGHT));
    y += box.GetSize(Box::MARGIN).y;
}

// Sends each child to the line, to a block of its own or to the deferred list. A plain inline
// element is not formatted as a box: its children join this block's lines, and Flush grows a
// rectangle around their fragments.
void Flow::Children(Element* parent, const Computed& parent_cs) {
    for (int n = 0; n < parent->GetNumChildren(); n++) {
        Element* child = parent->GetChild(n);
        if (child->IsText()) {
            child->SetBox(Box());
            child->SetOffset(origin, block);
            Text(child, static_cast<ElementText*>(child)->GetText(), parent_cs);
            // The entry is made even when no word was placed, so that Finish() still calls
            // SetTextRuns, with an empty list, for text that is all blanks.
            if (!runs.count(child)) {
                runs[child];
                run_styles[child] = &parent_cs;
            }
            continue;
        }
        int display = keyword(child, "display", DISPLAY_INLINE);
        if (display == DISPLAY_NONE) {
            child->SetBox(Box());
            continue;
        }
        styles.push_back(std::make_unique<Computed>(compute(child, parent_cs)));
        const Computed& ccs = *styles.back();
        int position = keyword(child, "position", POSITION_STATIC);
        if (position == POSITION_ABSOLUTE || position == POSITION_FIXED) {
            Vector2f at(line.empty() ? 0 : x, y);
            if (layout.pending) layout.pending->push_back({child, block, at, parent_cs});
            continue;
        }
        if (child->GetTagName() == "br") {
            child->SetBox(Box());
            child->SetOffset(origin + Vector2f(x, y), block);
            Flush(true);
            continue;
        }
        // Images and inputs are set as one piece even when their display is inline. The last test
        // brings in range inputs, which iscontrol() leaves out.
        bool replaced = dynamic_cast<ElementImage*>(child) || iscontrol(child) ||
                        dynamic_cast<Controls::ElementFormControlInput*>(child);
        if (display == DISPLAY_BLOCK) Block(child, ccs);
        else if (display == DISPLAY_INLINE_BLOCK || replaced) Atomic(child, ccs);
        else {
            inline_boxes[child];
            inline_order.push_back(child);
            inline_starts[child] = Vector2f(x, y);
            Children(child, ccs);
        }
        if (position == POSITION_RELATIVE) {
            // left wins over right, and top over bottom. With left auto and right at 5 the element
            // moves by -5. The move changes neither y nor extent, so the content around it stays
            // where it was.
            float dx = length(child, "left", width, ccs.font_size, AUTO);
            if (dx == AUTO) {
                float right = length(child, "right", width, ccs.font_size, AUTO);
                dx = right == AUTO ? 0 : -right;
            }
            float dy = length(child, "top", height, ccs.font_size, AUTO);
            if (dy == AUTO) {
                float bottom = length(child, "bottom", height, ccs.font_size, AUTO);
                dy = bottom == AUTO ? 0 : -bottom;
            }
            // Flow children are placed now; inline ones when their line is done (moved there too).
            if (display == DISPLAY_BLOCK)
                child->SetOffset(Vector2f(child->GetOffsetLeft() + dx, child->GetOffsetTop() + dy), block);
            else
                relative_moves.push_back({child, Vector2f(dx, dy)});
        }
    }
}

// Call it once, after all content. The last line is flushed first, as it may still add runs and
// grow inline boxes, and relative moves come last, because they start from the offsets set just
// before.
void Flow::Finish() {
    Flush(false);
    for (auto& r : runs) {
        const Computed* s = run_styles[r.first];
        r.first->SetTextRuns(std::move(r.second), s ? s->font : nullptr, s ? s->colour : Colourb());
    }
    for (Element* e : inline_order) {
        Rect r = inline_boxes[e];
        if (r.x1 < r.x0) {
            Vector2f at = inline_starts[e];
            r = {at.x, at.y, at.x, at.y};
        }
        e->SetBox(Box(Vector2f(r.x1 - r.x0, r.y1 - r.y0)));
        e->SetOffset(origin + Vector2f(r.x0, r.y0), block);
    }
    for (auto& m : relative_moves) {
        Element* e = m.first;
        Vector2f at(e->GetOffsetLeft() + m.second.x, e->GetOffsetTop() + m.second.y);
        e->SetOffset(at, e->GetOffsetParent());
    }
}

float Layout::FormatContent(Element* e, const Computed& cs, float width, float height, const Vector2f& origin,
                            float& extent) {
    Flow flow(*this, e, cs, width, height, origin);
    if (iscontrol(e)) {
        // A text control shows its value, on one line or wrapped in a text area.
        auto* control = static_cast<Controls::ElementFormControl*>(e);
        // A copy, because white-space is replaced below. It has to live until Finish() has read it
        // through run_styles.
        Computed text = cs;
        bool area = dynamic_cast<Controls::ElementFormControlTextArea*>(e) != nullptr;
        text.white_space = area ? WS_PRE_WRAP : WS_PRE;
        for (int n = 0; n < e->GetNumChildren(); n++) e->GetChild(n)->SetBox(Box());
        flow.Text(e, control->GetValue(), text);
        flow.Finish();
        extent = flow.extent;
        return flow.y;
    }
    flow.Children(e, cs);
    flow.Finish();
    extent = flow.extent;
    return flow.y;
}

// Settles the width first, lays out the content at that width, then takes an auto height from the
// result. Positioned descendants wait until the box is set, since their sizes and sides may refer
// to its final height.
void Layout::FormatBox(Element* e, const Computed& cs, float cw, float ch, bool shrink, float forced_height) {
    Edges ed = edges(e, cw, cs.font_size);
    const float fs = cs.font_size;
    float w = length(e, "width", cw, fs, AUTO);
    float h = forced_height != AUTO ? forced_height : length(e, "height", ch, fs, AUTO);
    const bool width_auto = w == AUTO;
    // Images have the size of their picture unless told otherwise.
    if (auto* image = dynamic_cast<ElementImage*>(e)) {
        Vector2i dims;
        // Both sizes must be positive because they are divided by below. A 200 by 100 picture
        // given only a height of 50 gets a width of 100.
        if (image->GetTextureHandle(&dims) && dims.x > 0 && dims.y > 0) {
            if (w == AUTO && h == AUTO) {
                w = float(dims.x);
                h = float(dims.y);
            } else if (w == AUTO) {
                w = h * float(dims.x) / float(dims.y);
            } else if (h == AUTO) {
                h = w * float(dims.y) / float(dims.x);
            }
        }
        if (w == AUTO) w = 0;
    }
    float horizontal = ed.Horizontal();
    if (w == AUTO) w = std::max(0.0f, cw - horizontal);
    const float min_w = length(e, "min-width", cw, fs, 0), max_w = length(e, "max-width", cw, fs, AUTO);
    auto clampw = [&](float v) {
        if (max_w != AUTO) v = std::min(v, max_w);
        // The minimum is applied last, so it wins over a smaller maximum.
        return std::max(v, min_w);
    };
    w = clampw(w);
    // The document counts as positioned whatever its style says, so elements without a positioned
    // ancestor still have a list to go to.
    const bool positioned = keyword(e, "position", POSITION_STATIC) != POSITION_STATIC || e->IsDocument();
    std::vector<Deferred> own;
    std::vector<Deferred>* outer = pending;
    if (positioned) pending = &own;
    const Vector2f origin(ed.border[Box::LEFT] + ed.padding[Box::LEFT], ed.border[Box::TOP] + ed.padding[Box::TOP]);
    float extent = 0;
    size_t mark = pending ? pending->size() : 0;
    const bool fits = width_auto && shrink && !dynamic_cast<ElementImage*>(e);
    if (fits) refit_nesting++;
    float content_height = FormatContent(e, cs, w, h == AUTO ? -1 : h, origin, extent);
    if (fits) refit_nesting--;
    if (fits) {
        // A box with room for 400 whose longest line is 120 becomes 120 wide. Past the nesting
        // limit it still takes that width, but its content keeps the places from the measuring
        // pass.
        float fit = clampw(std::min(w, extent));
        if (fit < w) {
            w = fit;
            if (refit_nesting < kMaxRefitNesting) {
                // The measuring pass already noted the positioned descendants; without this they
                // would be noted and placed twice. Entries from before this box stay.
                if (pending) pending->resize(mark);
                content_height = FormatContent(e, cs, w, h == AUTO ? -1 : h, origin, extent);
            }
        }
    }
    if (h == AUTO) h = content_height;
    const float min_h = length(e, "min-height", ch, fs, 0), max_h = length(e, "max-height", ch, fs, AUTO);
    if (max_h != AUTO) h = std::min(h, max_h);
    h = std::max(h, min_h);
    // Auto side margins centre a block of known width.
    if (!width_auto && !shrink && ed.margin_auto[Box::LEFT] && ed.margin_auto[Box::RIGHT]) {
        // The margins are added back because horizontal includes them. A width of 300 in 500,
        // without borders or padding, leaves 200, so 100 on each side. A box wider than its
        // container gets 0, not a negative margin.
        float free = cw - w - horizontal + ed.margin[Box::LEFT] + ed.margin[Box::RIGHT];
        ed.margin[Box::LEFT] = ed.margin[Box::RIGHT] = std::max(0.0f, free / 2);
    }
    Box box(Vector2f(w, h));
    for (int s = 0; s < 4; s++) {
        box.SetEdge(Box::MARGIN, Box::Edge(s), ed.margin[s]);
        box.SetEdge(Box::BORDER, Box::Edge(s), ed.border[s]);
        box.SetEdge(Box::PADDING, Box::Edge(s), ed.padding[s]);
    }
    e->SetBox(box);
    // The content's own height is passed on, not h, so content taller than a limited box can be
    // told from content that fits.
    e->SetContentBox(Vector2f(ed.padding[Box::LEFT], ed.padding[Box::TOP]),
                     Vector2f(extent, content_height + ed.padding[Box::BOTTOM]));
    if (positioned) {
        pending = outer;
        // Only now does e have its size and its flow descendants their offsets, and Positioned()
        // reads both.
        for (const Deferred& d : own) Positioned(d, e);
    }
}

// Sizes and places one deferred element. Its sides refer to the padding box of containing, or to
// the viewport when fixed. The offset is counted from containing's outer border corner, which is
// why the border widths are added through corner.
void Layout::Positioned(const Deferred& d, Element* containing) {
    Element* e = d.element;
    const bool fixed = keyword(e, "position", POSITION_STATIC) == POSITION_FIXED;
    Computed cs = compute(e, d.parent);
    Vector2f size = fixed ? viewport : containing->GetBox().GetSize(Box::PADDING);
    Vector2f corner = fixed ? Vector2f() : Vector2f(containing->GetBox().GetEdge(Box::BORDER, Box::LEFT),
                                                     containing->GetBox().GetEdge(Box::BORDER, Box::TOP));
    const float fs = cs.font_size;
    float left = length(e, "left", size.x, fs, AUTO), right = length(e, "right", size.x, fs, AUTO);
    float top = length(e, "top", size.y, fs, AUTO), bottom = length(e, "bottom", size.y, fs, AUTO);
    bool width_auto = length(e, "width", size.x, fs, AUTO) == AUTO;
    bool height_auto = length(e, "height", size.y, fs, AUTO) == AUTO;
    float cw = size.x;
    bool shrink = true;
    // With both sides given and no width, the box stretches between them: in 200, left 10 and
    // right 20 leave 170, margins included.
    if (width_auto && left != AUTO && right != AUTO) {
        cw = std::max(0.0f, size.x - left - right);
        shrink = false;
    }
    float forced = AUTO;
    // The same for the height, but FormatBox takes a content height, so the edges come off first.
    // In 100, with top and bottom at 10 and 5 of padding on each side, 70 is left.
    if (height_auto && top != AUTO && bottom != AUTO) {
        Edges ed = edges(e, size.x, fs);
        forced = std::max(0.0f, size.y - top - bottom - ed.margin[Box::TOP] - ed.margin[Box::BOTTOM] -
                                    ed.border[Box::TOP] - ed.border[Box::BOTTOM] - ed.padding[Box::TOP] -
                                    ed.padding[Box::BOTTOM]);
    }
    std::vector<Deferred>* outer = pending;
    pending = nullptr;  // FormatBox collects its own (it is positioned)
    FormatBox(e, cs, cw, size.y, shrink, forced);
    pending = outer;
    const Box& box = e->GetBox();
    Vector2f margin_box = box.GetSize(Box::MARGIN);
    // Where it would have been in the flow, in the containing block's terms.
    Vector2f flow_at = d.static_position + d.flow_container->GetBox().GetPosition(Box::CONTENT);
    // static_position is relative to the flow container's content area, so the offsets on the way
    // up to containing are added.
    for (Element* p = d.flow_container; p && p != containing; p = p->GetOffsetParent())
        flow_at += Vector2f(p->GetOffsetLeft(), p->GetOffsetTop());
    if (fixed) flow_at = Vector2f();
    // left wins over right. With a size of 200, right at 20 and a margin box 50 wide, the margin
    // box starts at 130; the left margin is added after that.
    float x = left != AUTO ? corner.x + left : right != AUTO ? corner.x + size.x - right - margin_box.x : flow_at.x;
    float y = top != AUTO ? corner.y + top : bottom != AUTO ? corner.y + size.y - bottom - margin_box.y : flow_at.y;
    x += box.GetEdge(Box::MARGIN, Box::LEFT);
    y += box.GetEdge(Box::MARGIN, Box::TOP);
    e->SetOffset(Vector2f(x, y), containing, fixed);
}

}  // namespace

// Lays out the whole tree in one call. The document has no parent style here, so it starts from
// Computed's defaults, and the null font makes compute() look one up. Its own left and top move it
// within root, with auto counting as 0.
void LayoutDocument(ElementDocument* document, const Vector2f& viewport) {
    Computed base;
    base.font = nullptr;
    Element* root = document->GetParentNode();
    Computed cs = compute(document, base);
    Layout layout(viewport);
    layout.FormatBox(document, cs, viewport.x, viewport.y, false);
    const Box& box = document->GetBox();
    float left = length(document, "left", viewport.x, cs.font_size, 0);
    float top = length(document, "top", viewport.y, cs.font_size, 0);
    document->SetOffset(Vector2f(left + box.GetEdge(Box::MARGIN, Box::LEFT), top + box.GetEdge(Box::MARGIN, Box::TOP)),
                        root);
}

}  // namespace Core
}  // namespace Rocket
