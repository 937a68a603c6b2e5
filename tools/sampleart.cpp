// The sample game's tiles.
#include "tools/sampleart.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "engine/screen.h"
#include "platform/font8x8.h"
#include "tests/support/palettewriter.h"
#include "tools/samplecanvas.h"

namespace support {

namespace {

using Tiles = std::map<int32_t, ArtTile>;

// These two are palette indices and go to the canvas as they are. The names below are ramp numbers
// and must pass through rampcolour first. GREY and BLACK are both 0, so the compiler cannot catch
// a mix-up.
constexpr uint8_t BLACK = 0, WHITE = 15;
constexpr int32_t GREY = 0, RED = 1, ORANGE = 2, YELLOW = 3, LIME = 4, GREEN = 5, TEAL = 6, CYAN = 7, SKY = 8,
                  BLUE = 9, VIOLET = 10, MAGENTA = 11, PINK = 12, SKIN = 13, BROWN = 14, PALE = 15;

// Scrambles an integer into evenly spread bits with shifts and wrapping unsigned multiplications.
// It holds no state, so the same input gives the same grain, stars and blood spots on each run.
uint32_t mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    return v ^ (v >> 16);
}

// Texture helpers: a field of one ramp with reproducible grain.
Canvas grain(int32_t w, int32_t h, int32_t ramp, int32_t level, int32_t spread, uint32_t seed) {
    // Each pixel gets level plus 0 to spread - 1, so spread must be above zero. Seeds lie 7919
    // hash inputs apart, more than the 4096 pixels of a 64 x 64 tile, so two such tiles share no
    // input.
    Canvas c(w, h);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            c.set(x, y, rampcolour(ramp, level + int32_t(mix(seed * 7919u + uint32_t(y * w + x)) % uint32_t(spread))));
    return c;
}

// Bricks are 16 wide and 8 high. Both the rows and the shift of odd rows repeat within 64 pixels,
// so the tile joins itself without a visible break.
ArtTile bricks(int32_t ramp, uint32_t seed) {
    Canvas c = grain(64, 64, ramp, 6, 3, seed);
    for (int32_t y = 0; y < 64; y++)
        for (int32_t x = 0; x < 64; x++) {
            // Odd rows are shifted by half a brick: at y = 9 the row is 1, so x = 7 gives bx = 15,
            // a mortar column, while in row 0 that column is x = 15.
            int32_t row = y / 8, bx = (x + (row & 1) * 8) % 16;
            // Mortar is tested first and therefore wins where it crosses the light top or left
            // edge of a brick.
            if (y % 8 == 7 || bx == 15) c.set(x, y, rampcolour(GREY, 4));
            else if (y % 8 == 0 || bx == 0) c.set(x, y, rampcolour(ramp, 11));
        }
    return c.tile();
}

// The panel size should divide 64, as 16 and 32 do, or the last panel is cut off at the tile's
// edge.
ArtTile panels(int32_t ramp, int32_t size, uint32_t seed, bool rivets) {
    Canvas c = grain(64, 64, ramp, 7, 2, seed);
    for (int32_t y = 0; y < 64; y++)
        for (int32_t x = 0; x < 64; x++) {
            // For size 16 the light edges fall on 0, 16, 32 and 48 and the dark ones on 15, 31, 47
            // and 63. The dark edge is drawn second and so covers the light one where they cross.
            if (x % size == 0 || y % size == 0) c.set(x, y, rampcolour(ramp, 12));
            if (x % size == size - 1 || y % size == size - 1) c.set(x, y, rampcolour(ramp, 3));
        }
    // Rivets sit near the top left corner of each panel, starting at 3, 19, 35 and 51 for size 16.
    if (rivets)
        for (int32_t y = 3; y < 64; y += size)
            for (int32_t x = 3; x < 64; x += size) c.fill(x, y, x + 1, y + 1, rampcolour(GREY, 13));
    return c.tile();
}

ArtTile planks() {
    Canvas c(64, 64);
    for (int32_t x = 0; x < 64; x++)
        for (int32_t y = 0; y < 64; y++) {
            int32_t plank = x / 16;
            // The shade depends on the plank and on y / 3, so it changes in bands of three rows.
            // The factor 131 exceeds the largest y / 3, which is 21, so planks share no hash
            // input. The last term darkens one column per plank: 0, 27, 38 and 49.
            int32_t level = 6 + int32_t((mix(uint32_t(plank * 131 + y / 3)) % 3)) + ((x + plank * 5) % 16 == 0 ? -4 : 0);
            c.set(x, y, rampcolour(BROWN, level));
        }
    // One dark mark per plank, each 13 rows lower than the one before: at (7, 8), (23, 21), (39,
    // 34) and (55, 47).
    for (int32_t p = 0; p < 4; p++) c.fill(p * 16 + 7, 8 + p * 13, p * 16 + 8, 9 + p * 13, rampcolour(BROWN, 2));
    return c.tile();
}

ArtTile doorface(int32_t ramp, bool stripes) {
    Canvas c = grain(64, 64, ramp, 6, 2, 17);
    c.frame(0, 0, 63, 63, rampcolour(GREY, 3));
    c.frame(1, 1, 62, 62, rampcolour(ramp, 12));
    c.fill(30, 2, 33, 61, rampcolour(GREY, 4));  // the seam of the two halves
    if (stripes)
        for (int32_t i = 0; i < 64; i += 8) c.line(i, 52, i + 8, 60, rampcolour(YELLOW, 12), 3);
    // The two handles are mirrored about the seam, whose middle is at 31.5: 24 and 39 are each 7.5
    // away.
    c.disc(24, 32, 3, rampcolour(GREY, 12));
    c.disc(39, 32, 3, rampcolour(GREY, 12));
    return c.tile();
}

ArtTile watertile() {
    Canvas c(64, 64);
    for (int32_t y = 0; y < 64; y++)
        for (int32_t x = 0; x < 64; x++) {
            // Alternate bands of four rows are shifted by 8 and y * y % 7 makes the crests ragged.
            // At x = 0, y = 4 the sum is 8 + 2 = 10, so the pixel is no crest and gets level 5 + 4
            // % 3 = 6.
            int32_t wave = (x + ((y / 4) % 2 ? 8 : 0) + (y * y) % 7) % 16;
            c.set(x, y, rampcolour(SKY, wave < 2 ? 12 : 5 + (y + x / 8) % 3));
        }
    return c.tile();
}

// Pixels between the bars are left unset so that the openings stay transparent. Bars are three
// pixels wide with a light middle line, which makes them look round.
ArtTile grate() {
    Canvas c(64, 64);
    for (int32_t y = 0; y < 64; y++)
        for (int32_t x = 0; x < 64; x++)
            if (x % 16 < 3 || y % 16 < 3) c.set(x, y, rampcolour(GREY, (x % 16 == 1 || y % 16 == 1) ? 12 : 7));
    return c.tile();
}

ArtTile exitfloor() {
    Canvas c = grain(64, 64, GREEN, 5, 2, 5);
    c.frame(2, 2, 61, 61, rampcolour(GREEN, 13));
    // The dark copy goes down first, one pixel right and below, so that the white text covers it
    // and leaves a shadow.
    c.text(9, 29, "EXIT", BLACK);
    c.text(8, 28, "EXIT", WHITE);
    return c.tile();
}

ArtTile crackedwall() {
    // The bricks function returns a finished tile, which has no drawing calls, so its pixels are
    // copied to a new canvas before the cracks are drawn over them.
    ArtTile t = bricks(ORANGE, 9);
    Canvas c(64, 64);
    for (int32_t x = 0; x < 64; x++)
        for (int32_t y = 0; y < 64; y++) c.set(x, y, t.at(x, y));
    c.line(10, 5, 30, 30, BLACK, 2);
    c.line(30, 30, 22, 58, BLACK, 2);
    c.line(30, 30, 52, 40, BLACK, 1);
    return c.tile();
}

// A sky piece of 256 x 128: a gradient with stars and a mountain line of its own.
ArtTile skypiece(int32_t piece) {
    Canvas c(256, 128);
    for (int32_t y = 0; y < 128; y++)
        for (int32_t x = 0; x < 256; x++) c.set(x, y, rampcolour(BLUE, 1 + y / 12));
    // No star in the top row: the OpenGL sky fills the view above the
    // picture with the picture's first texel, so that row stays plain sky.
    for (int32_t i = 0; i < 40; i++) {
        // One hash supplies the whole star: its low 8 bits give the column, the bits from 8 up the
        // row below 70, and the bits from 20 up one of four brightnesses.
        uint32_t r = mix(uint32_t(piece * 1000 + i));
        int32_t y = int32_t((r >> 8) % 70);
        if (y > 0) c.set(int32_t(r % 256), y, rampcolour(GREY, 12 + int32_t(r >> 20) % 4));
    }
    for (int32_t x = 0; x < 256; x++) {
        // The factor 8 takes x through one full turn of 2048 over the 256 columns, and each piece
        // starts a quarter turn later. The second term adds 0 to 4 rows in steps of eight columns,
        // for a rough outline.
        int32_t ridge = 96 + int32_t((sineentry((x * 8 + piece * 512) & 2047) >> 11)) + int32_t(mix(uint32_t(piece * 256 + x / 8)) % 5);
        // The first row of each column is lighter, so the ridge stands out against the dark
        // mountain below it.
        for (int32_t y = ridge; y < 128; y++) c.set(x, y, rampcolour(VIOLET, y == ridge ? 6 : 2));
    }
    if (piece == 1) c.disc(180, 30, 10, rampcolour(YELLOW, 14));
    return c.tile();
}

// --- Fonts ---

// The ink columns of a console-font glyph: first and last, or -1 for none.
std::pair<int32_t, int32_t> inkcolumns(unsigned char ch) {
    int32_t first = -1, last = -1;
    // Columns form the outer loop, so the first hit is the leftmost ink and last ends on the
    // rightmost. Bit 0x80 is the left column. A blank glyph keeps both at -1, which callers must
    // replace before they compute a width.
    for (int32_t b = 0; b < 8; b++)
        for (int32_t r = 0; r < 8; r++)
            if (font8x8[ch][size_t(r)] & (0x80 >> b)) {
                if (first < 0) first = b;
                last = b;
            }
    return {first, last};
}

// The game font: console glyphs in yellow to orange with a dark outline.
ArtTile gamefontglyph(unsigned char ch) {
    auto [first, last] = inkcolumns(ch);
    // A blank glyph would otherwise get a width of 2 and loop from column -1; four empty columns
    // give it room instead.
    if (first < 0) first = 0, last = 3;
    // Two extra columns leave a pixel on each side for the outline. Ink in columns 1 to 6 gives a
    // tile 8 wide, and its first column is drawn at x = 1.
    int32_t w = last - first + 1 + 2;
    Canvas c(w, 10);
    for (int32_t r = 0; r < 8; r++)
        for (int32_t b = first; b <= last; b++)
            if (font8x8[ch][size_t(r)] & (0x80 >> b)) c.set(b - first + 1, r + 1, rampcolour(r < 4 ? YELLOW : ORANGE, 13 - (r & 3)));
    c.outline(rampcolour(GREY, 1));
    return c.tile();
}

// The mini font: the small font's glyphs, light grey (palettes recolour it).
ArtTile minifontglyph(unsigned char ch) {
    const auto& g = smallfont[ch];
    // The canvas is four pixels wide, so the glyph's bits 6 to 3 are read, starting from mask
    // 0x40. Rows darken from level 14 to 9.
    Canvas c(4, 6);
    for (int32_t r = 0; r < 6; r++)
        for (int32_t b = 0; b < 4; b++)
            if (g[size_t(r)] & (0x40 >> b)) c.set(b, r, rampcolour(GREY, 14 - r));
    bool ink = false;
    for (int32_t y = 0; y < 6 && !ink; y++)
        for (int32_t x = 0; x < 4 && !ink; x++) ink = c.get(x, y) != TRANSPARENT;
    // A character without ink in the small font would leave an invisible tile, so the canvas's own
    // small text is tried instead.
    if (!ink) c.smalltext(0, 0, std::string(1, char(ch)), rampcolour(GREY, 14));
    return c.tile();
}

// The menu font: console glyphs doubled, red with a light rim.
ArtTile menufontglyph(char ch) {
    // The cast matters: a plain char may be signed, and a negative value would index outside the
    // font.
    auto [first, last] = inkcolumns(uint8_t(ch));
    if (first < 0) first = 0, last = 3;
    // Each font pixel becomes a 2 x 2 block, plus a pixel on each side for the rim. The height
    // follows the same rule: 8 * 2 + 2 = 18.
    int32_t w = (last - first + 1) * 2 + 2;
    Canvas c(w, 18);
    for (int32_t r = 0; r < 8; r++)
        for (int32_t b = first; b <= last; b++)
            if (font8x8[uint8_t(ch)][size_t(r)] & (0x80 >> b))
                c.fill(1 + (b - first) * 2, 1 + r * 2, 2 + (b - first) * 2, 2 + r * 2, rampcolour(RED, 13 - r));
    c.outline(rampcolour(GREY, 2));
    return c.tile();
}

// Segments of the big digits: a b c d e f g as bits 0..6.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

ArtTile bigdigit(int32_t digit) {
    // The digit indexes the segment table directly, so it must be 0 to 9.
    Canvas c(9, 14);
    uint8_t on = rampcolour(RED, 13), off = rampcolour(RED, 2);
    uint8_t s = kSegments[digit];
    // Segments that are off are still drawn, in a dark red, like an unlit display. For digit 1 the
    // mask 0x06 has bits 1 and 2 set, so just the two right-hand segments are bright.
    auto seg = [&](int32_t bit, int32_t x1, int32_t y1, int32_t x2, int32_t y2) { c.fill(x1, y1, x2, y2, (s >> bit) & 1 ? on : off); };
    seg(0, 2, 0, 6, 1);
    seg(1, 7, 1, 8, 6);
    seg(2, 7, 7, 8, 12);
    seg(3, 2, 12, 6, 13);
    seg(4, 0, 7, 1, 12);
    seg(5, 0, 1, 1, 6);
    seg(6, 2, 6, 6, 7);
    return c.tile();
}

ArtTile smallglyph(char ch, int32_t ramp) {
    Canvas c(3, 5);
    // The three by five canvas holds one character of the small text, so the tile has no margin;
    // spacing is left to whoever places it.
    c.smalltext(0, 0, std::string(1, ch), rampcolour(ramp, 14));
    return c.tile();
}

// --- Screens and the status bar ---

// A full screen of 320 x 200 with a title and a frame; body draws the rest.
template <typename F>
ArtTile screen(int32_t w, int32_t h, int32_t ramp, const std::string& title, F body) {
    Canvas c(w, h);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) c.set(x, y, rampcolour(ramp, 1 + (y * 6) / h + ((x / 16 + y / 16) & 1)));
    c.frame(2, 2, w - 3, h - 3, rampcolour(ramp, 12));
    if (!title.empty()) {
        // The title is drawn at double size, 16 pixels per character. HELP takes 64, so on a
        // 320-wide screen it starts at 128. A title above 20 characters would start left of such a
        // screen.
        int32_t tx = (w - int32_t(title.size()) * 16) / 2;
        c.text(tx + 2, 14, title, BLACK, 2);
        c.text(tx, 12, title, rampcolour(YELLOW, 14), 2);
    }
    // The caller's drawing comes last, so it lies over the background, the frame and the title.
    body(c);
    return c.tile();
}

ArtTile statusbar() {
    // 40 rows: the game places the numbers 17 rows and the weapon rows 16 rows
    // below the top, so the third weapon row ends above the screen's bottom.
    Canvas c(320, 40);
    for (int32_t y = 0; y < 40; y++)
        for (int32_t x = 0; x < 320; x++) c.set(x, y, rampcolour(GREY, 5 + ((x * 7 + y * 3) % 11 == 0)));
    c.fill(0, 0, 319, 1, rampcolour(GREY, 11));
    // Boxes under the numbers the game draws: health, armour, weapons,
    // ammunition, inventory, keys; each label on the box's top line, above
    // what the game draws into it.
    auto box = [&](int32_t x1, int32_t x2, const char* label) {
        // The fill must precede the frame and the label, since it covers the whole box including
        // their pixels.
        c.fill(x1, 3, x2, 38, rampcolour(GREY, 2));
        c.frame(x1, 3, x2, 38, rampcolour(GREY, 9));
        c.smalltext(x1 + 2, 5, label, rampcolour(YELLOW, 12));
    };
    box(12, 47, "HP");
    box(48, 81, "AR");
    box(84, 190, "WPNS");
    box(192, 224, "AMMO");
    box(228, 268, "ITEM");
    box(272, 302, "KEYS");
    return c.tile();
}

// The kind picks a picture: 1 a cross, 2 three bullets, and another value none. The label is
// centred over whatever was drawn.
ArtTile iconbox(int32_t w, int32_t h, int32_t ramp, const std::string& label, int32_t kind) {
    Canvas c(w, h);
    // The field stops one pixel short of each edge, which leaves that border for the outline at
    // the end.
    c.fill(1, 1, w - 2, h - 2, rampcolour(ramp, 7));
    c.frame(1, 1, w - 2, h - 2, rampcolour(ramp, 12));
    switch (kind) {
        case 1:  // a cross
            c.fill(w / 2 - 2, 3, w / 2 + 1, h - 4, rampcolour(RED, 12));
            c.fill(3, h / 2 - 2, w - 4, h / 2 + 1, rampcolour(RED, 12));
            break;
        case 2:  // bullets
            for (int32_t i = 0; i < 3; i++) {
                c.fill(4 + i * 5, h / 2 - 2, 6 + i * 5, h - 4, rampcolour(YELLOW, 12));
                c.fill(4 + i * 5, h / 2 - 4, 6 + i * 5, h / 2 - 3, rampcolour(ORANGE, 9));
            }
            break;
        default: break;
    }
    if (!label.empty()) c.smalltext((w - Canvas::smalltextwidth(label)) / 2, h / 2 - 2, label, WHITE);
    c.outline(BLACK);
    return c.tile();
}

// --- Figures: the player, the enemies ---

struct figurelook {
    // These go through rampcolour, with the levels chosen in the drawing code, so one look gives
    // the light and dark parts of the same figure.
    int32_t body, legs, head;  // ramps
    bool horns;
    int32_t width, height;
};

// A figure in one pose: 0 stand, 1-4 walk, 5 aim, 6 fire, 7 pain, 8-11 falling, 12 dead.
ArtTile figure(const figurelook& f, int32_t pose) {
    // Every measure below derives from the width and height, so one routine serves figures of
    // different sizes. Changing a proportion changes each figure in each pose.
    int32_t w = f.width, h = f.height;
    Canvas c(w, h);
    int32_t cx = w / 2;
    // Poses 8 to 12 are complete in this branch and return early; the upright drawing below deals
    // with 0 to 7.
    if (pose >= 8) {
        // Falling: the body tilts and sinks; the last frame lies flat.
        int32_t step = pose - 8;
        // For a figure of 32 x 60, pose 11 is step 3: it sinks 180 / 8 = 22 rows and leans 96 / 10
        // = 9 columns. The feet stay at the bottom while hip and head move, the head twice as far
        // sideways.
        int32_t sink = step * h / 8;
        int32_t lean = step * w / 10;
        int32_t top = h / 5 + sink, bottom = h - 2;
        // The lying pose ignores sink and lean and is placed from the bottom edge, so it rests on
        // the ground for each figure height.
        if (pose == 12) {
            c.ellipse(cx, h - 6, w / 2 - 2, 4, rampcolour(f.body, 6));
            c.disc(w / 2 - w / 3, h - 7, 4, rampcolour(f.head, 10));
            c.ellipse(cx + 4, h - 3, w / 3, 2, rampcolour(RED, 5));
        } else {
            c.line(cx - 4, bottom, cx + lean, top + h / 6, rampcolour(f.legs, 6), 6);
            c.line(cx + lean, top + h / 6, cx + lean * 2, top, rampcolour(f.body, 8), 9);
            c.disc(cx + lean * 2 + 2, top - 3, 5, rampcolour(f.head, 10));
            c.disc(cx + lean, top + h / 5, 3, rampcolour(RED, 10));
        }
        c.outline(BLACK);
        return c.tile();
    }
    // With a size of 32 x 60 the head radius is 5, the neck is at 12 and the hip at 33. The later
    // parts hang on these, which keeps them joined.
    int32_t headr = w / 8 + 1;
    int32_t neck = headr * 2 + 2;
    int32_t hip = h * 11 / 20;
    // Legs.
    int32_t stride = pose >= 1 && pose <= 4 ? (pose == 1 ? 4 : pose == 2 ? 0 : pose == 3 ? -4 : 0) : 0;
    // The stride moves the feet in opposite directions. With a middle of 16, pose 1 puts them at 8
    // and 24, and pose 3 brings both to 16. Poses 2 and 4 are the neutral steps between.
    c.line(cx - 3, hip, cx - 4 - stride, h - 2, rampcolour(f.legs, 6), 5);
    c.line(cx + 3, hip, cx + 4 + stride, h - 2, rampcolour(f.legs, 7), 5);
    // Body.
    c.fill(cx - w / 5, neck, cx + w / 5, hip + 2, rampcolour(f.body, 8));
    // The light collar and the belt go over the torso, so they must follow its fill.
    c.fill(cx - w / 5, neck, cx + w / 5, neck + 2, rampcolour(f.body, 11));
    c.fill(cx - w / 5, hip - 1, cx + w / 5, hip, rampcolour(BROWN, 4));
    // Head.
    c.disc(cx, headr + 1, headr, rampcolour(f.head, 10));
    // A band across the face serves as eyes: dark grey normally, bright red in the pain pose.
    c.fill(cx - headr + 1, headr, cx + headr - 1, headr + 1, rampcolour(pose == 7 ? RED : GREY, pose == 7 ? 12 : 2));
    if (f.horns) {
        c.line(cx - headr, headr, cx - headr - 2, 0, rampcolour(GREY, 13), 2);
        c.line(cx + headr, headr, cx + headr + 2, 0, rampcolour(GREY, 13), 2);
    }
    // Arms and the gun.
    int32_t shoulder = neck + 3;
    // Aiming and firing share arm and gun, so the figure does not jump between them; firing only
    // adds the flash at the muzzle.
    if (pose == 5 || pose == 6) {
        c.line(cx - w / 5, shoulder, cx + w / 3, shoulder + 2, rampcolour(f.body, 6), 4);
        c.fill(cx + w / 4, shoulder - 1, w - 3, shoulder + 3, rampcolour(GREY, 4));
        if (pose == 6) {
            c.disc(w - 3, shoulder + 1, 3, rampcolour(YELLOW, 14));
        }
    } else if (pose == 7) {
        // In pain both arms end four rows above the neck, higher than the shoulders they start
        // from.
        c.line(cx - w / 5, shoulder, cx - w / 3 - 2, neck - 4, rampcolour(f.body, 6), 4);
        c.line(cx + w / 5, shoulder, cx + w / 3 + 2, neck - 4, rampcolour(f.body, 6), 4);
    } else {
        // The hands move half as far as the feet and the other way: in pose 1 the feet spread by 4
        // each and the hands close in by 2 each. Standing gives 0.
        int32_t swing = stride / 2;
        c.line(cx - w / 5 - 1, shoulder, cx - w / 5 - 2 + swing, hip, rampcolour(f.body, 6), 4);
        c.line(cx + w / 5 + 1, shoulder, cx + w / 5 + 2 - swing, hip, rampcolour(f.body, 6), 4);
        c.fill(cx + w / 5, hip - 2, cx + w / 5 + 6, hip + 1, rampcolour(GREY, 4));
    }
    // The outline follows the finished shape, so a part added after it would have no dark edge.
    c.outline(BLACK);
    return c.tile();
}

// --- Items, weapons and hands ---

// A weapon lying on the floor: a gun body of the weapon's colour and its number.
ArtTile weaponpickup(int32_t weapon, int32_t ramp) {
    Canvas c(32, 20);
    c.fill(4, 6, 27, 11, rampcolour(ramp, 8));
    // The light strip covers the top two rows of the body just drawn; the barrel then goes over
    // its right end.
    c.fill(4, 6, 27, 7, rampcolour(ramp, 12));
    c.fill(20, 4, 30, 8, rampcolour(GREY, 5));
    c.polygon({{6, 11}, {12, 11}, {10, 18}, {5, 18}}, rampcolour(BROWN, 6));
    c.smalltext(13, 12, std::to_string(weapon), WHITE);
    c.outline(BLACK);
    return c.tile();
}

// The weapon seen from behind at the bottom of the screen: barrel, hand and,
// in a firing frame, the flash.
ArtTile heldweapon(int32_t ramp, int32_t frame, int32_t w, int32_t h, bool flash) {
    Canvas c(w, h);
    // Each later frame lowers the barrel and the top of the gun by three rows while the base and
    // the hand stay put, which reads as recoil. At height 72, frame 2 moves the top from 18 to 24.
    int32_t kick = frame * 3;
    int32_t bx = w / 2;
    c.polygon({{bx - w / 6, h / 4 + kick}, {bx + w / 6, h / 4 + kick}, {bx + w / 4, h}, {bx - w / 4, h}}, rampcolour(ramp, 8));
    c.fill(bx - w / 12, h / 8 + kick, bx + w / 12, h / 4 + kick, rampcolour(GREY, 10));
    c.disc(bx + w / 6, h * 3 / 4, w / 8, rampcolour(SKIN, 9));  // the hand
    if (flash) c.disc(bx, h / 10 + kick, w / 8, rampcolour(YELLOW, 15));
    c.outline(BLACK);
    return c.tile();
}

ArtTile flashtile(int32_t size, int32_t ramp) {
    Canvas c(size, size);
    int32_t m = size / 2;
    for (int32_t i = 0; i < 8; i++) {
        // Eight rays of 256 make a full circle of 2048.
        int32_t a = i * 256;
        // Adding a quarter turn of 512 to the angle turns the sine into a cosine. The last ray has
        // 1792 + 512 = 2304, which the mask wraps to 256. Dividing by 16384 scales the table value
        // to the radius m.
        c.line(m, m, m + (sineentry((a + 512) & 2047) * m) / 16384, m + (sineentry(a) * m) / 16384, rampcolour(ramp, 13), 2);
    }
    c.disc(m, m, size / 4, rampcolour(YELLOW, 15));
    return c.tile();
}

ArtTile hand(int32_t w, int32_t h, bool fist) {
    Canvas c(w, h);
    c.fill(w / 3, h / 2, w * 2 / 3, h - 1, rampcolour(SKIN, 8));  // the arm
    if (fist) {
        c.ellipse(w / 2, h / 3, w / 3, h / 4, rampcolour(SKIN, 10));
        // Four short dark lines across the top of the fist separate the fingers.
        for (int32_t k = 0; k < 4; k++) c.line(w / 4 + k * w / 8, h / 4, w / 4 + k * w / 8, h / 3, rampcolour(SKIN, 5));
    } else {
        c.ellipse(w / 2, h / 2, w / 4, h / 5, rampcolour(SKIN, 10));
        // The fingertips are spaced wider than the roots, so the fingers fan out. At width 48 the
        // roots are at 16, 20, 25 and 30 and the tips at 12, 18, 25 and 32.
        for (int32_t k = 0; k < 4; k++) c.line(w / 3 + k * w / 10, h / 2, w / 4 + k * w / 7, h / 8, rampcolour(SKIN, 10), 3);
    }
    c.outline(BLACK);
    return c.tile();
}

// A generic badge for a fixed tile of the world: a shape of its kind with its number.
enum class badge { marker, effect, debris, blood, projectile, prop, enemy, item, misc };

// The kinds that carry their tile's number: only the markers, which play
// never shows; every other kind is its picture alone.
bool numbered(badge kind) { return kind == badge::marker; }

ArtTile badgetile(int32_t number, badge kind) {
    // The marker case below fills exactly this 16 x 16 square; the other shapes have fixed
    // coordinates or proportions meant for 32.
    int32_t size = kind == badge::marker ? 16 : 32;
    Canvas c(size, size);
    int32_t m = size / 2;
    switch (kind) {
        case badge::marker: c.fill(0, 0, 15, 15, rampcolour(MAGENTA, 8)); break;
        case badge::effect:
            for (int32_t i = 0; i < 12; i++) {
                // Twelve rays with lengths in turn 15 and 10 for a 32-pixel tile make a ragged
                // burst. The last angle is 1877, so only the value with 512 added needs wrapping.
                int32_t a = i * 2048 / 12, r = (i & 1) ? m - 1 : m - 6;
                c.line(m, m, m + sineentry((a + 512) & 2047) * r / 16384, m + sineentry(a) * r / 16384, rampcolour(ORANGE, 12), 3);
            }
            c.disc(m, m, m / 2, rampcolour(YELLOW, 14));
            break;
        case badge::debris:
            c.polygon({{4, 20}, {14, 6}, {28, 12}, {22, 27}}, rampcolour(GREY, 8));
            break;
        case badge::blood:
            c.disc(m, m, m / 2, rampcolour(RED, 6));
            for (int32_t i = 0; i < 6; i++) {
                // The tile's number seeds the spots, so each blood tile has its own pattern and
                // keeps it on a redraw. Centres fall between 4 and 27 and radii between 2 and 4.
                uint32_t r = mix(uint32_t(number * 10 + i));
                c.disc(int32_t(4 + r % 24), int32_t(4 + (r >> 8) % 24), int32_t(2 + (r >> 16) % 3), rampcolour(RED, 5));
            }
            break;
        case badge::projectile:
            c.line(2, m, m, m, rampcolour(CYAN, 8), 3);
            c.disc(m + 4, m, m / 3, rampcolour(CYAN, 13));
            break;
        case badge::prop: c.fill(4, 6, 27, 29, rampcolour(BROWN, 7)); c.frame(4, 6, 27, 29, rampcolour(BROWN, 11)); break;
        case badge::enemy: c.ellipse(m, m, m - 3, m - 1, rampcolour(LIME, 7)); break;
        case badge::item: c.ellipse(m, m, m - 2, m - 6, rampcolour(TEAL, 9)); break;
        case badge::misc: c.polygon({{m, 1}, {size - 2, m}, {m, size - 2}, {1, m}}, rampcolour(VIOLET, 8)); break;
    }
    if (numbered(kind)) {
        std::string label = std::to_string(number);
        int32_t lw = Canvas::smalltextwidth(label);
        // A black plate goes under the number first, as white text on the bare colour would be
        // harder to read.
        c.fill(m - lw / 2 - 1, m - 3, m - lw / 2 + lw, m + 3, BLACK);
        c.smalltext(m - lw / 2, m - 2, label, WHITE);
    }
    c.outline(BLACK);
    return c.tile();
}

// A switch on a wall: a plate with a lever up (first state) or down (second),
// its light red or green.
ArtTile switchtile(bool on, int32_t ramp, int32_t kind) {
    // The grain seed is fixed, so the two states of a switch have the same plate and only the
    // lever or slot and the light change.
    Canvas c = grain(32, 32, GREY, 6, 2, 3);
    c.frame(0, 0, 31, 31, rampcolour(GREY, 12));
    c.fill(12, 6, 19, 25, rampcolour(GREY, 2));
    // Kind 1 shows its state by the brightness of the lower slot; any other kind gets a lever,
    // whose end is at row 6 when off and 26 when on.
    if (kind == 1) {  // a card slot
        c.fill(8, 10, 23, 13, BLACK);
        c.fill(8, 20, 23, 23, rampcolour(ramp, on ? 13 : 6));
    } else {
        c.line(16, 16, 16, on ? 26 : 6, rampcolour(GREY, 13), 3);
        c.disc(16, on ? 26 : 6, 3, rampcolour(ramp, 12));
    }
    c.disc(26, 5, 2, on ? rampcolour(GREEN, 14) : rampcolour(RED, 12));
    return c.tile();
}

}  // namespace

namespace {
// The set lives inside the function, so it is built at first use and does not depend on the
// start-up order of other globals. It is written while the tiles are drawn and read by the lookup
// below.
std::set<int32_t>& numberedtiles() {
    static std::set<int32_t> tiles;
    return tiles;
}
}  // namespace

bool samplenumberedtile(int32_t tile) {
    // An empty set means that no tiles were drawn yet. The call is made for its side effect on the
    // set and its map is thrown away, so the first lookup costs a complete drawing run.
    if (numberedtiles().empty()) samplegametiles();
    return numberedtiles().count(tile) != 0;
}

std::map<int32_t, ArtTile> samplegametiles() {
    Tiles t;
    // Fixed tiles of the world first, as numbered badges; the pictures below replace those they draw.
    struct range {
        // Both ends belong to the range, so a single tile has first equal to last.
        int16_t first, last;
        badge kind;
    };
    // Ranges may overlap, as the animation rows at the end do with earlier ones; the later row
    // then decides the picture and the recorded kind.
    static constexpr range badges[] = {
        {1, 10, badge::marker}, {13, 13, badge::marker}, {20, 20, badge::misc}, {34, 36, badge::item}, {38, 39, badge::item},
        {43, 43, badge::item}, {50, 50, badge::item}, {58, 58, badge::item}, {62, 62, badge::item},
        {142, 142, badge::prop}, {160, 160, badge::prop}, {255, 255, badge::prop}, {285, 285, badge::prop},
        {342, 343, badge::prop}, {387, 387, badge::prop}, {391, 391, badge::prop}, {407, 407, badge::prop},
        {499, 499, badge::misc}, {514, 517, badge::prop}, {546, 551, badge::debris}, {554, 557, badge::prop},
        {563, 571, badge::prop}, {577, 578, badge::prop}, {595, 595, badge::prop}, {602, 603, badge::prop},
        {607, 609, badge::prop}, {616, 619, badge::prop}, {622, 625, badge::misc}, {634, 637, badge::misc},
        {660, 662, badge::effect}, {669, 669, badge::prop}, {672, 675, badge::misc}, {678, 680, badge::prop},
        {685, 686, badge::prop}, {689, 689, badge::prop}, {694, 697, badge::prop}, {716, 716, badge::prop},
        {753, 753, badge::prop}, {762, 762, badge::prop}, {765, 769, badge::prop}, {774, 774, badge::prop},
        {779, 779, badge::prop}, {792, 792, badge::prop}, {830, 830, badge::prop}, {901, 904, badge::prop},
        {908, 916, badge::prop}, {921, 921, badge::prop}, {925, 926, badge::debris}, {939, 940, badge::projectile},
        {951, 957, badge::prop}, {971, 981, badge::prop}, {988, 990, badge::prop}, {994, 996, badge::prop},
        {1007, 1014, badge::prop}, {1020, 1026, badge::prop}, {1031, 1031, badge::debris}, {1046, 1046, badge::prop},
        {1059, 1062, badge::prop}, {1069, 1069, badge::prop}, {1079, 1079, badge::enemy}, {1088, 1088, badge::item},
        {1124, 1124, badge::prop}, {1157, 1166, badge::prop}, {1174, 1174, badge::prop}, {1222, 1240, badge::prop},
        {1247, 1250, badge::prop}, {1255, 1255, badge::debris}, {1261, 1261, badge::prop}, {1267, 1267, badge::enemy},
        {1272, 1272, badge::prop}, {1294, 1294, badge::prop}, {1312, 1336, badge::prop}, {1346, 1346, badge::prop},
        {1352, 1359, badge::prop}, {1360, 1360, badge::projectile}, {1380, 1380, badge::effect}, {1390, 1395, badge::prop},
        {1400, 1403, badge::misc}, {1420, 1420, badge::misc}, {1518, 1518, badge::prop}, {1520, 1536, badge::debris},
        {1550, 1550, badge::enemy}, {1620, 1620, badge::misc}, {1625, 1625, badge::projectile},
        {1630, 1630, badge::prop}, {1636, 1636, badge::projectile}, {1637, 1637, badge::blood},
        {1641, 1641, badge::projectile}, {1646, 1647, badge::projectile}, {1650, 1650, badge::projectile},
        {1656, 1656, badge::effect}, {1715, 1744, badge::enemy}, {1768, 1776, badge::debris}, {1820, 1821, badge::enemy},
        {1880, 1880, badge::enemy}, {1890, 1890, badge::effect}, {1920, 1921, badge::enemy}, {1960, 1960, badge::enemy},
        {2045, 2045, badge::enemy}, {2150, 2165, badge::enemy}, {2200, 2209, badge::debris}, {2219, 2219, badge::effect},
        {2245, 2265, badge::debris}, {2270, 2270, badge::effect}, {2286, 2286, badge::blood}, {2296, 2299, badge::blood},
        {2300, 2309, badge::misc}, {2310, 2311, badge::effect}, {2329, 2329, badge::effect}, {2333, 2333, badge::misc},
        {2360, 2377, badge::enemy}, {2380, 2380, badge::misc}, {2390, 2419, badge::debris}, {2420, 2420, badge::enemy},
        {2448, 2448, badge::projectile}, {2491, 2491, badge::prop}, {2533, 2535, badge::debris},
        {2590, 2590, badge::misc}, {2595, 2595, badge::effect}, {2605, 2605, badge::projectile},
        {2630, 2631, badge::enemy}, {2710, 2710, badge::enemy}, {2760, 2760, badge::enemy}, {3190, 3190, badge::misc},
        {3400, 3400, badge::misc}, {3450, 3450, badge::prop}, {3999, 3999, badge::misc}, {4095, 4095, badge::misc},
        {4359, 4361, badge::enemy}, {4389, 4389, badge::blood}, {4410, 4410, badge::debris}, {4444, 4444, badge::prop},
        {4460, 4460, badge::debris}, {4502, 4502, badge::enemy}, {4525, 4528, badge::misc}, {4580, 4582, badge::prop},
        {4740, 4741, badge::enemy}, {4864, 4866, badge::prop}, {4890, 4893, badge::misc}, {4900, 4912, badge::prop},
        {4943, 4943, badge::prop},
        // The animation frames the level start always loads.
        {1641, 1643, badge::projectile}, {1646, 1653, badge::projectile}, {1656, 1659, badge::effect},
        {1890, 1910, badge::effect}, {2245, 2269, badge::debris}, {2270, 2283, badge::effect},
        {2310, 2323, badge::effect}, {2329, 2332, badge::effect}, {2448, 2451, badge::projectile},
        {2605, 2611, badge::projectile},
    };
    // Emptied at the start so that a repeated call rebuilds the set instead of adding to an old
    // one.
    numberedtiles().clear();
    std::map<int32_t, badge> badgekinds;
    // Notes the kind beside the picture. A later picture replaces the tile but not this note, so
    // the last step redraws each marker and compares pixels to find those still showing their
    // number. This needs badgetile to give equal pixels for equal arguments.
    auto badged = [&](int32_t n, badge kind) {
        t[n] = badgetile(n, kind);
        badgekinds[n] = kind;
    };
    for (const range& r : badges)
        for (int32_t n = r.first; n <= r.last; n++) badged(n, r.kind);

    // Textures.
    t[GAMETILE_BRICK] = bricks(RED, 1);
    t[GAMETILE_STONE] = grain(64, 64, GREY, 6, 4, 2).tile();
    t[GAMETILE_WOOD] = planks();
    t[GAMETILE_FLOOR] = panels(BROWN, 16, 4, false);
    t[GAMETILE_CEILING] = panels(PALE, 32, 5, true);
    t[GAMETILE_METAL] = panels(SKY, 32, 6, true);
    t[GAMETILE_RISER] = bricks(YELLOW, 7);
    t[GAMETILE_GRASS] = grain(64, 64, GREEN, 4, 4, 8).tile();
    t[GAMETILE_GRATE] = grate();
    t[GAMETILE_WATER] = watertile();
    t[GAMETILE_DOOR] = doorface(SKY, true);
    t[GAMETILE_GATE] = doorface(BROWN, false);
    t[GAMETILE_LIFT] = panels(YELLOW, 16, 10, true);
    t[GAMETILE_PANEL] = panels(TEAL, 16, 11, true);
    t[GAMETILE_EXIT] = exitfloor();
    t[GAMETILE_KEYDOOR] = doorface(BLUE, true);
    t[GAMETILE_TILES] = panels(PALE, 16, 12, false);
    t[GAMETILE_SECRET] = crackedwall();
    // The five pieces take consecutive tiles from the sky's base number; the piece index also
    // varies the stars and the ridge.
    for (int32_t p = 0; p < 5; p++) t[GAMETILE_SKY + p] = skypiece(p);
    {
        Canvas mirror(64, 64, rampcolour(PALE, 12));
        mirror.frame(0, 0, 63, 63, rampcolour(GREY, 4));
        t[GAMETILE_MIRROR] = mirror.tile();
        Canvas screenface(64, 48, rampcolour(GREY, 2));
        screenface.frame(0, 0, 63, 47, rampcolour(GREY, 10));
        screenface.text(8, 20, "CAM", rampcolour(GREEN, 12));
        t[GAMETILE_CAMERASCREEN] = screenface.tile();
        // The camera: a grey body with its lens.
        Canvas camera(32, 32);
        camera.fill(4, 10, 25, 23, rampcolour(GREY, 7));
        camera.fill(4, 10, 25, 11, rampcolour(GREY, 11));
        camera.fill(26, 13, 30, 20, rampcolour(GREY, 4));
        camera.disc(15, 17, 4, rampcolour(SKY, 12));
        camera.disc(22, 7, 2, rampcolour(RED, 12));
        camera.outline(BLACK);
        t[GAMETILE_CAMERA] = camera.tile();
    }

    // Switches: the card readers and the lever pairs in both states.
    t[130] = switchtile(false, BLUE, 1);
    t[131] = switchtile(true, BLUE, 1);
    t[170] = switchtile(false, BLUE, 1);
    t[171] = switchtile(true, BLUE, 1);
    // The first number of a pair is the off state and the second the on state; swapping them would
    // show the lever the wrong way round.
    static constexpr int16_t pairs[][2] = {{132, 133}, {134, 135}, {136, 137}, {138, 139}, {140, 141}, {162, 163},
                                           {164, 165}, {166, 167}, {168, 169}, {712, 713}, {860, 861}, {862, 863},
                                           {864, 865}, {1111, 1112}, {1122, 1123}, {1142, 1143}};
    for (const auto& p : pairs) {
        t[p[0]] = switchtile(false, YELLOW, 0);
        t[p[1]] = switchtile(true, YELLOW, 0);
    }
    // The odd numbers, 147 and 149, show the on state and the even ones the off state.
    for (int32_t i = 146; i <= 149; i++) t[i] = switchtile(i & 1, ORANGE, 0);
    for (int16_t f : {150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 395, 447, 448, 449, 717, 781, 1102, 1144, 1169,
                      1178, 1179, 4391})
        t[f] = switchtile(false, CYAN, 0);

    // Items: weapons as the weapon numbers' tiles, ammunition, health, armour, cards, inventory.
    static constexpr struct {
        int16_t tile;
        int8_t weapon, ramp;
    } weapons[] = {{21, 1, GREY}, {28, 2, BROWN}, {22, 3, SKY}, {23, 4, GREEN}, {26, 5, RED},
                   {25, 6, CYAN}, {29, 7, ORANGE}, {27, 8, VIOLET}, {24, 9, BLUE}, {32, 11, MAGENTA}};
    for (const auto& w : weapons) t[w.tile] = weaponpickup(w.weapon, w.ramp);
    for (int16_t a : {37, 40, 41, 42, 44, 45, 46, 47, 48, 49})
        t[a] = iconbox(20, 14, BROWN, a == 48 ? "" : std::to_string(a), 2);
    t[30] = iconbox(16, 16, GREY, "", 1);
    t[31] = iconbox(16, 16, BROWN, "", 2);
    t[33] = iconbox(16, 16, TEAL, "I", 0);
    t[51] = iconbox(10, 16, RED, "", 0);     // a can
    t[52] = iconbox(22, 16, RED, "6", 0);    // a pack of six
    t[53] = iconbox(20, 16, GREY, "", 1);    // first aid
    t[100] = iconbox(18, 18, CYAN, "", 1);   // the big health
    {
        Canvas shield(24, 24);
        shield.polygon({{2, 2}, {21, 2}, {21, 12}, {12, 22}, {2, 12}}, rampcolour(BLUE, 8));
        shield.line(12, 4, 12, 18, rampcolour(BLUE, 13), 2);
        shield.outline(BLACK);
        t[54] = shield.tile();
        Canvas card(20, 14);
        card.fill(1, 1, 18, 12, rampcolour(BLUE, 9));
        card.fill(1, 4, 18, 6, BLACK);
        card.fill(3, 8, 8, 10, rampcolour(YELLOW, 13));
        card.outline(rampcolour(GREY, 14));
        t[60] = card.tile();
    }
    static constexpr struct {
        int16_t tile;
        const char* label;
        int8_t ramp;
    } inventory[] = {{55, "ST", LIME}, {56, "AIR", SKY}, {57, "JET", ORANGE}, {59, "NV", GREEN}, {61, "BT", BROWN},
                     {1348, "HO", VIOLET}};
    for (const auto& i : inventory) t[i.tile] = iconbox(18, 18, i.ramp, i.label, 0);
    // The status bar's inventory icons, its key and frag pieces.
    static constexpr struct {
        int16_t tile;
        const char* label;
        int8_t ramp;
    } icons[] = {{2460, "ST", LIME}, {2461, "HO", VIOLET}, {2463, "NV", GREEN}, {2467, "AIR", SKY}, {2468, "BT", BROWN},
                 {2469, "", GREY}, {2470, "JET", ORANGE}, {2458, "KILL", RED}, {2465, "", GREY}};
    // An icon with text gets no picture, and one whose label ends at its first character gets the
    // cross.
    for (const auto& i : icons) t[i.tile] = iconbox(22, 16, i.ramp, i.label, i.label[0] ? 0 : 1);
    {
        Canvas key(10, 7);
        key.disc(2, 3, 2, rampcolour(BLUE, 12));
        key.fill(4, 3, 9, 4, rampcolour(BLUE, 12));
        key.fill(7, 5, 8, 6, rampcolour(BLUE, 12));
        key.outline(BLACK);
        t[2471] = key.tile();
    }
    t[9412] = iconbox(320, 8, GREY, "", 0);

    // Fonts.
    for (int32_t ch = 33; ch <= 126; ch++) {
        t[2789 + ch] = gamefontglyph(uint8_t(ch));
        // Small letters are drawn with the shapes of the capitals but still fill tiles of their
        // own.
        t[3039 + ch] = minifontglyph(uint8_t(std::toupper(ch)));
    }
    for (int32_t d = 0; d < 10; d++) {
        // These digits are indexed by character code, so 0 lands on 2424 + 48 = 2472. The menu
        // digits below count from 0 instead and start at 2930.
        t[2424 + '0' + d] = bigdigit(d);
        t[2962 + '0' + d] = smallglyph(char('0' + d), GREY);
        t[2930 + d] = menufontglyph(char('0' + d));
    }
    t[2962 + ':'] = smallglyph(':', GREY);
    t[2962 + '/'] = smallglyph('/', GREY);
    t[2424 + '-'] = smallglyph('-', RED);
    // The capitals take 2940 to 2965, right after the menu digits, which end at 2939. The signs do
    // not follow a base and need the table below.
    for (char ch = 'A'; ch <= 'Z'; ch++) t[2875 + ch] = menufontglyph(ch);
    static constexpr struct {
        int16_t tile;
        char ch;
    } menusigns[] = {{3004, '!'}, {3022, '\''}, {3003, ','}, {2929, '-'}, {3002, '.'}, {3007, ':'}, {3006, ';'}, {3005, '?'}};
    for (const auto& m : menusigns) t[m.tile] = menufontglyph(m.ch);
    // The text cursor's seven frames.
    for (int32_t f = 0; f < 7; f++) {
        Canvas cur(8, 12);
        // The brightness climbs from level 8 to 14 over the frames, so the cursor glows when they
        // run in turn.
        cur.fill(0, 0, 5, 10, rampcolour(YELLOW, 8 + f));
        cur.outline(BLACK);
        t[2813 + f] = cur.tile();
    }

    // The status bar, view border, crosshair and screens.
    t[2462] = statusbar();
    // The bar is drawn once and the result copied to both numbers.
    t[9401] = t[9410] = statusbar();  // the other edition's bars, single and team play
    t[1141] = panels(GREY, 16, 13, false);
    {
        Canvas edge(4, 4, rampcolour(GREY, 2));
        edge.fill(0, 0, 3, 0, rampcolour(GREY, 12));
        t[3250] = edge.tile();
        Canvas corner(4, 4, rampcolour(GREY, 2));
        // The corner has light lines on two sides, where the edge piece has one; both share the
        // same base colour so that they join.
        corner.fill(0, 0, 3, 0, rampcolour(GREY, 12));
        corner.fill(0, 0, 0, 3, rampcolour(GREY, 12));
        t[3251] = corner.tile();
        Canvas cross(11, 11);
        // The four arms stop at 3 and start again at 7, so the middle three rows and columns stay
        // clear around the aiming point at (5, 5).
        cross.fill(5, 0, 5, 3, rampcolour(GREEN, 14));
        cross.fill(5, 7, 5, 10, rampcolour(GREEN, 14));
        cross.fill(0, 5, 3, 5, rampcolour(GREEN, 14));
        cross.fill(7, 5, 10, 5, rampcolour(GREEN, 14));
        t[2523] = cross.tile();
    }
    // Stands in for the drawing step of screens that have nothing beyond background, frame and
    // title.
    auto plain = [](Canvas&) {};
    t[3281] = screen(320, 200, BLUE, "KOVO TARSK 3D", [](Canvas& c) {
        c.text(96, 170, "LOADING...", rampcolour(GREY, 14));
        // The ramp steps by two, so the five discs use ramps 2, 4, 6, 8 and 10 and each has its
        // own colour.
        for (int32_t i = 0; i < 5; i++) c.disc(60 + i * 50, 100, 14, rampcolour(2 + i * 2, 10));
    });
    t[3280] = screen(320, 200, GREEN, "HELP", [](Canvas& c) {
        const char* lines[] = {"W S ARROWS  MOVE", "MOUSE 1     FIRE", "E           OPEN", "SPACE CTRL  JUMP CROUCH",
                               "1-0         WEAPONS"};
        for (int32_t i = 0; i < 5; i++) c.text(40, 50 + i * 20, lines[i], rampcolour(GREY, 14));
    });
    // Adding a key to a std::map leaves references to other elements valid, so this copy reads the
    // help screen correctly even when 2445 is new.
    t[2445] = t[3280];
    t[3245] = screen(320, 200, TEAL, "LEVEL COMPLETE", plain);
    // Frames 1 and 3 use pose 7, with raised arms, and the other two use poses 0 and 2, so the
    // arms go up and down in the sequence.
    for (int32_t f = 0; f < 4; f++) t[3246 + f] = figure({SKIN, BROWN, SKIN, false, 40, 56}, f == 1 || f == 3 ? 7 : f);
    t[3260] = screen(320, 150, VIOLET, "EPISODE COMPLETE", plain);
    for (int32_t f = 0; f < 8; f++) badged(3261 + f, badge::effect);
    t[3292] = screen(320, 200, VIOLET, "THE END", [](Canvas& c) { c.text(64, 100, "THANKS FOR PLAYING", rampcolour(GREY, 14)); });
    t[3293] = screen(320, 200, VIOLET, "THE END", plain);
    t[2456] = screen(320, 200, RED, "", plain);
    {
        // The title logo: the name on an amber plate in the left two thirds;
        // the menus set the "3D" emblem beside it, over the clear right part.
        Canvas logo(192, 40);
        // The plate covers columns 0 to 125 of 192; the rest stays unset and therefore clear.
        logo.fill(0, 0, 125, 39, rampcolour(ORANGE, 5));
        logo.frame(0, 0, 125, 39, rampcolour(ORANGE, 12));
        logo.text(10, 4, "KOVO", BLACK, 2);
        logo.text(8, 2, "KOVO", rampcolour(YELLOW, 14), 2);
        logo.text(34, 22, "TARSK", BLACK, 2);
        logo.text(32, 20, "TARSK", rampcolour(YELLOW, 14), 2);
        t[2499] = logo.tile();
        Canvas emblem(48, 24);
        emblem.text(9, 5, "3D", BLACK, 2);
        emblem.text(8, 4, "3D", rampcolour(RED, 13), 2);
        emblem.outline(BLACK);
        t[2503] = emblem.tile();
    }
    t[9411] = screen(320, 200, RED, "GAME OVER", plain);

    // The weapons and hands at the bottom of the view.
    for (int32_t k : {2521, 2522}) t[k] = hand(40, 56, true);  // the kicking foot reads as a fist-like boot
    t[1640] = hand(48, 64, false);
    // Each frame is two rows taller than the last, from 56 to 62, and the hand's proportions grow
    // with it.
    for (int32_t f = 0; f < 4; f++) t[2324 + f] = hand(48, 56 + f * 2, false);
    t[2576] = hand(48, 64, false);
    t[2577] = hand(48, 60, true);
    t[2568] = hand(40, 56, false);
    static constexpr struct {
        int16_t first, last;
        int8_t ramp;
        int16_t w, h;
    } held[] = {{2510, 2511, ORANGE, 80, 72}, {2524, 2532, GREY, 64, 72}, {2536, 2540, SKY, 96, 64},
                {2544, 2547, GREEN, 72, 72}, {2548, 2548, BLUE, 72, 64}, {2550, 2550, BLUE, 72, 64},
                {2554, 2557, CYAN, 80, 64}, {2563, 2567, VIOLET, 48, 56}, {2570, 2572, RED, 48, 56},
                {2573, 2575, BROWN, 64, 64}, {2613, 2613, BROWN, 72, 72}, {2616, 2619, BROWN, 72, 72}};
    // The frame number restarts at 0 for each row of the table, so the first tile of a weapon is
    // at rest and later ones sit lower. The nine tiles from 2524 reach a kick of 24 rows.
    for (const auto& h : held)
        for (int32_t k = h.first; k <= h.last; k++) t[k] = heldweapon(h.ramp, k - h.first, h.w, h.h, false);
    // The flashes are tiles of their own, apart from the guns above, which are all drawn without
    // one.
    for (int32_t k : {2541, 2542, 2543, 2615}) t[k] = flashtile(24, ORANGE);
    for (int32_t k : {2551, 2552, 2553}) t[k] = flashtile(32, SKY);
    for (int32_t k = 2558; k <= 2562; k++) t[k] = flashtile(20, CYAN);
    {
        Canvas mask(64, 100);
        mask.ring(48, 50, 46, 8, rampcolour(GREY, 3));
        mask.outline(BLACK);
        t[2581] = mask.tile();
    }

    // The player: stand, walk, aim, fire, pain, and the falling frames.
    // The player's sprite must reach above the eye (9728 above the feet at
    // its scale of 36), or its own top would hold the player up as a floor.
    const figurelook player{GREEN, BROWN, SKIN, false, 32, 72};
    // The pose is added to the base tile, so a figure occupies 13 consecutive numbers. Another
    // tile placed among them would replace one of its poses.
    for (int32_t pose = 0; pose <= 12; pose++) t[GAMETILE_PLAYER + pose] = figure(player, pose);
    // The enemies in the same thirteen poses.
    const figurelook trooper{LIME, GREEN, LIME, false, 32, 60};
    const figurelook brute{PINK, BLUE, PINK, true, 40, 64};
    const figurelook crawler{ORANGE, BROWN, YELLOW, true, 36, 44};
    // The bases must lie at least 13 apart, or the figure drawn later would overwrite poses of an
    // earlier one.
    for (int32_t pose = 0; pose <= 12; pose++) {
        t[GAMETILE_TROOPER + pose] = figure(trooper, pose);
        t[GAMETILE_BRUTE + pose] = figure(brute, pose);
        t[GAMETILE_CRAWLER + pose] = figure(crawler, pose);
    }
    // The numbered badges that no picture above replaced.
    for (const auto& [n, kind] : badgekinds)
        if (numbered(kind) && t[n].pixels == badgetile(n, kind).pixels) numberedtiles().insert(n);
    return t;
}

std::vector<GroupEntry> sampleartfiles(const std::map<int32_t, ArtTile>& tiles) {
    std::vector<GroupEntry> files;
    // Without this check the line below would read the last element of an empty map, which is
    // undefined.
    if (tiles.empty()) return files;
    // A file holds 256 tiles. If the highest tile is 9412, the last file is 36 and the tile is
    // number 196 within it.
    int32_t lastfile = tiles.rbegin()->first / 256;
    // Files are made for each block from 0 up, also where a block has no tiles, so the numbering
    // has no gaps.
    for (int32_t f = 0; f <= lastfile; f++) {
        // Numbers missing from the map keep a default tile, so the position within the file still
        // gives the tile number.
        std::vector<ArtTile> range(256);
        // The map is sorted, so the search jumps to the first tile of the block and the walk ends
        // at the first one beyond it.
        for (auto it = tiles.lower_bound(f * 256); it != tiles.end() && it->first < (f + 1) * 256; ++it)
            range[size_t(it->first - f * 256)] = it->second;
        char name[32];
        // Three digits with leading zeros: block 36 becomes tiles036.art.
        std::snprintf(name, sizeof name, "tiles%03d.art", int(f));
        files.push_back({name, artfile(f * 256, range)});
    }
    return files;
}

}  // namespace support
