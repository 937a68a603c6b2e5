/*
 * Checks how fonts are looked up, measured and turned into textured quads. A small helper fetches
 * DejaVu Sans handles, and the tests compare handles by pointer, since equal requests must give
 * the same one. The fixture behind the alias supplies the context and a render interface whose
 * lists of generated and released textures the atlas test reads. One test shuts the font database
 * down itself and then expects null handles and empty text.
 */
#include <string>

#include "tests/rocket/fixture.h"

namespace rockettest {
namespace {

using Text = Styled;

FontFaceHandle* dejavu(int size, Font::Weight weight = Font::WEIGHT_NORMAL) {
    return FontDatabase::GetFontFaceHandle("DejaVu Sans", "", Font::STYLE_NORMAL, weight, size);
}

// DejaVu Sans as FreeType measures it; another FreeType version may round a
// pixel differently, no more.
TEST_F(Text, DejaVuMetricsAreStableWithinAPixel) {
    FontFaceHandle* font = dejavu(20);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetSize(), 20);
    EXPECT_NEAR(font->GetLineHeight(), 23, 1);
    EXPECT_NEAR(font->GetBaseline(), 19, 1);
    EXPECT_NEAR(font->GetDescent(), 5, 1);
    EXPECT_NEAR(font->GetStringWidth("Kovo Tarsk"), 105, 1);
    // Kerning pulls the pair together.
    EXPECT_LT(font->GetStringWidth("AV"), font->GetStringWidth("A") + font->GetStringWidth("V"));
    EXPECT_EQ(font->GetStringWidth(""), 0);
    EXPECT_GT(dejavu(20, Font::WEIGHT_BOLD)->GetStringWidth("Kovo Tarsk"), font->GetStringWidth("Kovo Tarsk"));
    EXPECT_EQ(dejavu(20), font);  // one handle per face and size
}

TEST_F(Text, AbsentFamiliesFallBackToALoadedFace) {
    // Neither listed family is loaded, so the lookup ends at the fallback face, which has to be
    // the very handle a direct request gives. The next check puts a loaded family second in the
    // list, and the last one shows size 0 raised to 1.
    FontFaceHandle* stand_in = FontDatabase::GetFontFaceHandle("kovofont, 'Black Ops One'", "", Font::STYLE_NORMAL,
                                                               Font::WEIGHT_NORMAL, 20);
    EXPECT_EQ(stand_in, dejavu(20));
    EXPECT_EQ(FontDatabase::GetFontFaceHandle("Nothing, \"DejaVu Sans\"", "", Font::STYLE_NORMAL, Font::WEIGHT_BOLD, 20),
              dejavu(20, Font::WEIGHT_BOLD));
    EXPECT_EQ(FontDatabase::GetFontFaceHandle("DejaVu Sans", "", Font::STYLE_NORMAL, Font::WEIGHT_NORMAL, 0)->GetSize(), 1);
}

TEST_F(Text, NoFontNoTextAndNoCrash) {
    FontDatabase::Shutdown();
    EXPECT_EQ(dejavu(20), nullptr);
    // Layout runs with no face at all: the text node stays in the tree but gets no text runs, and
    // rendering still succeeds.
    ElementDocument* doc = Lay("p { display: block; }", "<p id='p'>words</p>");
    EXPECT_TRUE(doc->GetElementById("p")->GetFirstChild()->GetTextRuns().empty());
    EXPECT_TRUE(context->Render());
}

TEST_F(Text, Latin1AndBrokenUTF8) {
    EXPECT_EQ(ConvertLatin1ToUTF8("Caf\xe9 \xd7 A"), "Caf\xc3\xa9 \xc3\x97 A");
    struct Case {
        const char* text;
        std::vector<uint32_t> code_points;
    };
    const Case cases[] = {
        {"a\xc3\xa9", {'a', 0xE9}},
        {"\xe2\x82\xac", {0x20AC}},
        {"\xf0\x9f\x98\x80", {0x1F600}},
        {"caf\xe9!", {'c', 'a', 'f', 0xE9, '!'}},  // a lone Latin-1 byte
        {"\xc3", {0xC3}},                           // cut short
        {"\xc0\xaf", {0xC0, 0xAF}},                 // overlong
        {"\xed\xa0\x80", {0xED, 0xA0, 0x80}},       // a surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeUTF8(c.text), c.code_points) << c.text;
    // Either form of a name measures the same.
    FontFaceHandle* font = dejavu(16);
    EXPECT_EQ(font->GetStringWidth("Caf\xe9"), font->GetStringWidth(ConvertLatin1ToUTF8("Caf\xe9")));
}

TEST_F(Text, GlyphsComeFromOneAtlasMadeAgainWhenItGrows) {
    FontFaceHandle* font = dejavu(24);
    std::vector<Vertex> vertices;
    std::vector<int> indices;
    // Eight characters, one of them a blank, give 7 quads of 4 vertices and 6 indices each: 28 and
    // 42.
    int advance = font->GenerateString(vertices, indices, "Hi there", Vector2f(10, 30), Colourb(1, 2, 3, 4));
    EXPECT_EQ(advance, font->GetStringWidth("Hi there"));
    EXPECT_EQ(vertices.size(), 7u * 4);  // the blank has no quad
    EXPECT_EQ(indices.size(), 7u * 6);
    EXPECT_EQ(vertices[0].colour, Colourb(1, 2, 3, 4));
    // A glyph's top is above the baseline it was placed on.
    EXPECT_LT(vertices[0].position.y, 30);
    TextureHandle first = font->GetTexture(&render);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(font->GetTexture(&render), first);
    std::string many;
    // Codes from 256 up do not fit in one Latin-1 byte, so they become question marks; the
    // distinct glyphs below that are what outgrow the first atlas.
    for (int c = 0x21; c < 0x17F; c++) many += ConvertLatin1ToUTF8(std::string(1, char(c < 256 ? c : '?')));
    font->GenerateString(vertices, indices, many, Vector2f(), Colourb());
    TextureHandle second = font->GetTexture(&render);
    EXPECT_NE(second, first);
    // The old texture is released exactly once when the new one replaces it, and the newest
    // texture has the grown atlas's size.
    EXPECT_EQ(std::count(render.released.begin(), render.released.end(), first), 1);
    EXPECT_EQ(render.generated.back().x, font->GetAtlasSize().x);
    EXPECT_EQ(render.generated.back().y, font->GetAtlasSize().y);
}

}  // namespace
}  // namespace rockettest
