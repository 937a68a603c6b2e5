/*
 * Drives the tokenizer from strings and temporary files and checks the tokens, line numbers,
 * numbers, symbols and brace blocks it hands back. A tokenizer is opened, read in text order with
 * plain or typed readers, and closed again by the test that opened it. The typed readers return 0
 * on success and a negative code on failure, and print their messages to stdout, so the tests
 * capture stdout around calls that may fail. Symbols live in a table outside the tokenizer, so the
 * tests that add symbols clear it before they end.
 */
#include "platform/deftok.h"
#include "platform/groupfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

// Reads until deftokgettoken returns null and copies each token into a std::string before the
// tokenizer is closed. ASSERT macros return without a value and can't be used in a function that
// returns a vector, hence the EXPECT followed by an early return.
std::vector<std::string> alltokens(const char* text) {
    std::vector<std::string> out;
    deftokenizer* tok = deftokopenstring(text);
    EXPECT_NE(tok, nullptr);
    if (!tok) return out;
    while (char* t = deftokgettoken(tok)) out.push_back(t);
    EXPECT_EQ(deftokeof(tok), 1);
    deftokclose(tok);
    return out;
}

using Tokens = std::vector<std::string>;

// Quotes group text but don't end a token by themselves, so pre"fix text"post is a single token,
// and an empty pair of quotes yields an empty token instead of none. A backslash before a quote
// makes it a literal character. A block comment that is never closed swallows the rest of the
// text.
TEST(DefTokenizer, SplitsTokensAsThePreParseSays) {
    struct Case {
        const char* text;
        Tokens expected;
    } cases[] = {
        {"texture \"my file.png\" // a comment\n", {"texture", "my file.png"}},
        {"a /* one\ntwo */ b", {"a", "b"}},
        {"pre\"fix text\"post", {"prefix textpost"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"\"a\nb\"", {"a", "b"}},  // a line break inside quotes still separates
        {"a \"\" b", {"a", "", "b"}},
        {"a\r\nb\tc  d", {"a", "b", "c", "d"}},
        {"x // y\nz", {"x", "z"}},
        {"{a}", {"{a}"}},
        {"", {}},
        {"  \t\r\n\n  ", {}},
        {"/* never closed", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(alltokens(c.text), c.expected) << c.text;
}

TEST(DefTokenizer, LineNumbersCountEveryBreakOnce) {
    struct Case {
        const char* text;
        const char* word;
        int32_t line;
    } cases[] = {
        {"a\n/* one\ntwo\nthree */ b", "b", 4},
        {"a\n/* one\ntwo\nthree */ b", "a", 1},
        {"a\r\nb", "b", 2},
        {"a\n\rb", "b", 2},
        {"a\r\rb", "b", 3},
        {"a\n\nb", "b", 3},
        {"\n\nfirst", "first", 3},
        {"// c\n\"x\ny\"", "x", 2},
        {"// c\n\"x\ny\"", "y", 3},
    };
    for (const auto& c : cases) {
        deftokenizer* tok = deftokopenstring(c.text);
        ASSERT_NE(tok, nullptr);
        // Stays -1 if the word never turns up, which no expected line matches.
        int32_t line = -1;
        // tok->last is looked up while the wanted token is still the latest one read; a further
        // read would move on to another token.
        while (char* t = deftokgettoken(tok))
            if (std::string(t) == c.word) line = deftoklinenum(tok, tok->last);
        EXPECT_EQ(line, c.line) << c.text << " / " << c.word;
        deftokclose(tok);
    }
}

// Leading zeros don't select octal: 010 is 10, and 00x1f is still hex 31. 4294967297 is 2^32 + 1,
// so its low 32 bits give 1. When the token has a bad tail, the value read so far is stored all
// the same and the message quotes only the tail: 12px stores 12 and reports px.
TEST(DefTokenizer, IntegersAreDecimalOrHexNeverOctal) {
    struct Case {
        const char* token;
        int rc;
        int32_t value;
        const char* message;
    } cases[] = {
        {"010", 0, 10, ""},
        {"0x1F", 0, 31, ""},
        {"00x1f", 0, 31, ""},
        {"-010", 0, -10, ""},
        {"0", 0, 0, ""},
        {"+7", 0, 7, ""},
        {"-2147483648", 0, INT32_MIN, ""},
        {"4294967297", 0, 1, ""},  // wraps to 32 bits
        {"12px", -2, 12, "Error on line :1: expecting int, got \"px\"\n"},
        {"0x", -2, 0, "Error on line :1: expecting int, got \"x\"\n"},
        {"abc", -2, 0, "Error on line :1: expecting int, got \"abc\"\n"},
    };
    for (const auto& c : cases) {
        deftokenizer* tok = deftokopenstring(c.token);
        ASSERT_NE(tok, nullptr);
        // No case expects 99, so a reader that stores nothing is noticed.
        int32_t v = 99;
        // GetCapturedStdout ends the capture, so the two calls must stay paired; Google Test
        // allows only one stdout capture at a time.
        testing::internal::CaptureStdout();
        EXPECT_EQ(deftokgetint(tok, &v), c.rc) << c.token;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.token;
        EXPECT_EQ(v, c.value) << c.token;
        deftokclose(tok);
    }
}

// An exponent counts only when it has digits: 2.5E+ stops at 2.5 and leaves E+ as the rest, and 1e
// leaves e. 1e-400 is too small for a double and gives 0 without an error. If there are no digits
// at all, as in a lone minus sign, the value is 0 and the rest is the whole token.
TEST(DefTokenizer, RealsTakeSignFractionAndExponent) {
    struct Case {
        const char* token;
        int rc;
        double value;
        const char* rest;
    } cases[] = {
        {"1e3", 0, 1000, nullptr},
        {"1.5e-2", 0, 0.015, nullptr},
        {"-.5", 0, -0.5, nullptr},
        {"2.", 0, 2, nullptr},
        {"+3.25E+1", 0, 32.5, nullptr},
        {"1e-400", 0, 0, nullptr},
        {"0.000", 0, 0, nullptr},
        {"123456789012345678901234567890", 0, 1.2345678901234568e29, nullptr},
        {"3.5x", -2, 3.5, "x"},
        {"1.2.3", -2, 1.2, ".3"},
        {".", -2, 0, "."},
        {"-", -2, 0, "-"},
        {"1e", -2, 1, "e"},
        {"2.5E+", -2, 2.5, "E+"},
        {"3e-x", -2, 3, "e-x"},
    };
    for (const auto& c : cases) {
        deftokenizer* tok = deftokopenstring(c.token);
        ASSERT_NE(tok, nullptr);
        double v = 99;
        testing::internal::CaptureStdout();
        EXPECT_EQ(deftokgetdouble(tok, &v), c.rc) << c.token;
        std::string out = testing::internal::GetCapturedStdout();
        // This comparison allows 4 units in the last place, so the parser need not round exactly
        // as the compiler does.
        EXPECT_DOUBLE_EQ(v, c.value) << c.token;
        // A null rest means that the whole token was consumed, and then nothing may be printed.
        if (c.rest)
            EXPECT_EQ(out, std::string("Error on line :1: expecting float, got \"") + c.rest + "\"\n") << c.token;
        else
            EXPECT_EQ(out, "") << c.token;
        deftokclose(tok);
    }
}

TEST(DefTokenizer, SymbolsIgnoreCaseAndNumbersPassThrough) {
    // Both spellings of wall must give 5. Floor must give 8, because FLOOR replaces the earlier 7
    // although its case differs.
    ASSERT_EQ(deftokaddsymbol("Wall", 5), 1);
    ASSERT_EQ(deftokaddsymbol("floor", 7), 1);
    ASSERT_EQ(deftokaddsymbol("FLOOR", 8), 1);  // redefines
    deftokenizer* tok = deftokopenstring("WALL wall 12 -3 Floor nope");
    ASSERT_NE(tok, nullptr);
    const int32_t expected[] = {5, 5, 12, -3, 8};
    for (int32_t e : expected) {
        int32_t v = 0;
        EXPECT_EQ(deftokgetsymbol(tok, &v), 0);
        EXPECT_EQ(v, e);
    }
    // A marker value: an unknown word must leave the caller's variable untouched.
    int32_t v = 42;
    testing::internal::CaptureStdout();
    EXPECT_EQ(deftokgetsymbol(tok, &v), -2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error on line :1: expecting symbol, got \"nope\"\n");
    EXPECT_EQ(v, 42);
    testing::internal::CaptureStdout();
    EXPECT_EQ(deftokgetsymbol(tok, &v), -1);  // the end is silent
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    deftokclose(tok);

    // The table outlives the tokenizer, so it is emptied here to keep these symbols out of later
    // tests.
    deftokclearsymbols();
    EXPECT_EQ(deftokfindsymbol("wall", &v), 0);
}

TEST(DefTokenizer, SymbolTableGrowsPastItsFirstBuffer) {
    for (int i = 0; i < 500; i++)
        ASSERT_EQ(deftokaddsymbol(("symbol_with_a_longish_name_" + std::to_string(i)).c_str(), i * 3), 1);
    // Lookups start only after all 500 adds, so early entries must have survived each growth of
    // the table. The upper-case names also test case folding, and i * 3 ties each value to its own
    // name.
    for (int i = 0; i < 500; i++) {
        int32_t v = -1;
        ASSERT_EQ(deftokfindsymbol(("SYMBOL_WITH_A_LONGISH_NAME_" + std::to_string(i)).c_str(), &v), 1);
        EXPECT_EQ(v, i * 3);
    }
    deftokclearsymbols();
}

TEST(DefTokenizer, BracesFindTheMatchingClose) {
    struct Case {
        const char* text;
        int closeindex;  // index of the closing brace among the text's "}", -1 for the end of text
    } cases[] = {
        {"{ a { b } c }", 1},
        {"{a}", 0},
        {"{ { } } }", 1},
        {"{ a { b", -1},
    };
    for (const auto& c : cases) {
        deftokenizer* tok = deftokopenstring(c.text);
        ASSERT_NE(tok, nullptr);
        char* blockend = nullptr;
        ASSERT_EQ(deftokgetbraces(tok, &blockend), 0) << c.text;
        // Finds the expected brace in tok->text, not in c.text, because blockend points into the
        // tokenizer's own text. For "{ { } } }", index 1 picks the second closing brace and the
        // third stays outside the block. With -1 the loop doesn't run and the end of the text is
        // expected.
        char* expected = tok->end;
        int seen = 0;
        for (char* p = tok->text; p < tok->end && c.closeindex >= 0; p++)
            if (*p == '}' && seen++ == c.closeindex) expected = p;
        EXPECT_EQ(blockend, expected) << c.text;
        deftokclose(tok);
    }

    // The read position is just inside the block; the tokens follow.
    deftokenizer* tok = deftokopenstring("{ a { b } c } after");
    char* blockend = nullptr;
    ASSERT_EQ(deftokgetbraces(tok, &blockend), 0);
    std::vector<std::string> inside;
    while (tok->current < blockend) inside.push_back(deftokgettoken(tok));
    // The closing brace itself is the block's last token.
    EXPECT_EQ(inside, (Tokens{"a", "{", "b", "}", "c", "}"}));
    EXPECT_STREQ(deftokgettoken(tok), "after");
    deftokclose(tok);

    // The brace has to be the very next token; the reader doesn't skip ahead to find one.
    tok = deftokopenstring("word {");
    testing::internal::CaptureStdout();
    EXPECT_EQ(deftokgetbraces(tok, &blockend), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error on line :1: expecting '{'\n");
    deftokclose(tok);
}

TEST(DefTokenizer, EmptyTextReportsTheEndAtOnce) {
    deftokenizer* tok = deftokopenstring("");
    ASSERT_NE(tok, nullptr);
    EXPECT_EQ(deftokeof(tok), 1);
    EXPECT_EQ(deftokgettoken(tok), nullptr);
    char* s = nullptr;
    int32_t i = 0;
    double d = 0;
    char* blockend = nullptr;
    testing::internal::CaptureStdout();
    // At the end of the text this reader returns -2, where the others return -1.
    EXPECT_EQ(deftokgetstring(tok, &s), -2);
    EXPECT_EQ(deftokgetint(tok, &i), -1);
    EXPECT_EQ(deftokgetdouble(tok, &d), -1);
    EXPECT_EQ(deftokgetsymbol(tok, &i), -1);
    EXPECT_EQ(deftokgetbraces(tok, &blockend), -1);
    // Five calls give four messages, because deftokgetsymbol prints nothing at the end.
    std::string eof = "Error on line :1: unexpected eof\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), eof + eof + eof + eof);
    // Readers past the end stay at the end.
    EXPECT_LE(tok->current, tok->end + 1);
    deftokclose(tok);
}

TEST(DefTokenizer, FileTokenizerNamesItsFileInMessages) {
    // Data files are found through the search paths: the root as one finds the fixtures by full path.
    addsearchpath("/");
    support::TempDir dir;
    std::string path = dir.file("sprites.mhk");
    ASSERT_TRUE(support::writefile(path, "sprite 5\r\nangoff\r\n  bad\r\n"));
    deftokenizer* tok = deftokopenfile(path.c_str());
    ASSERT_NE(tok, nullptr);
    EXPECT_STREQ(tok->filename, path.c_str());
    int32_t v = 0;
    EXPECT_STREQ(deftokgettoken(tok), "sprite");
    EXPECT_EQ(deftokgetint(tok, &v), 0);
    EXPECT_EQ(v, 5);
    EXPECT_STREQ(deftokgettoken(tok), "angoff");
    testing::internal::CaptureStdout();
    EXPECT_EQ(deftokgetint(tok, &v), -2);
    // A tokenizer opened from a string leaves the part before the colon empty; one opened from a
    // file puts its path there.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error on line " + path + ":3: expecting int, got \"bad\"\n");
    deftokclose(tok);

    EXPECT_EQ(deftokopenfile(dir.file("missing.mhk").c_str()), nullptr);
}

TEST(DefTokenizer, EmbeddedNulEndsTheText) {
    // Data files are found through the search paths: the root as one finds the fixtures by full path.
    addsearchpath("/");
    support::TempDir dir;
    std::string path = dir.file("nul.def");
    // The zero byte directly after b ends the text, so c and d must not be seen and the third read
    // is already the end.
    std::vector<uint8_t> bytes = {'a', ' ', 'b', 0, 'c', ' ', 'd'};
    ASSERT_TRUE(support::writefile(path, bytes));
    deftokenizer* tok = deftokopenfile(path.c_str());
    ASSERT_NE(tok, nullptr);
    EXPECT_STREQ(deftokgettoken(tok), "a");
    EXPECT_STREQ(deftokgettoken(tok), "b");
    EXPECT_EQ(deftokgettoken(tok), nullptr);
    deftokclose(tok);
}

}  // namespace
