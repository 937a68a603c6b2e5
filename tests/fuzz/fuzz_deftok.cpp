// Fuzzes the text-script tokenizer: pre-parse, every reader, line numbers
// and the symbol table, with the readers chosen by the input's first bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/deftok.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// The position may be end + 1 because the text closes with two zero bytes, and end is the first of
// them. Even there the line number has to stay within 1 to linecount.
void checkposition(const deftokenizer* tok, const char* p) {
    check(p >= tok->text && p <= tok->end + 1);
    int32_t line = deftoklinenum(tok, p);
    check(line >= 1 && line <= tok->linecount);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The readers' messages would only slow the run down.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

// The text goes in as a C string, so it stops at the first zero byte of the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first four bytes choose the readers; the rest is the text.
    uint8_t ops[4] = {0, 1, 2, 3};
    size_t skip = size < 4 ? size : 4;
    for (size_t i = 0; i < skip; i++) ops[i] = data[i];
    std::string text(reinterpret_cast<const char*>(data + skip), size - skip);
    deftokenizer* tok = deftokopenstring(text.c_str());
    if (!tok) return 0;
    check(tok->end == tok->text + tok->length - 2 && tok->end[0] == 0 && tok->end[1] == 0);
    // A reader need not move forward, so the end of the text alone can't be trusted to stop the
    // loop. Ten bytes of text allow 56 rounds.
    size_t rounds = 4 * text.size() + 16;
    for (size_t i = 0; i < rounds && !deftokeof(tok); i++) {
        // Adding i / 4 moves all four choices on by one after every four rounds: ops 0 1 2 3 run
        // readers 0 1 2 3, then 1 2 3 4. A short input thus still gets to mix the readers.
        uint8_t op = uint8_t(ops[i % 4] + i / 4);
        char* s = nullptr;
        int32_t n = 0;
        double d = 0;
        char* blockend = nullptr;
        switch (op % 9) {
            case 0: s = deftokgettoken(tok); break;
            case 1: deftokgetstring(tok, &s); break;
            case 2: deftokgetint(tok, &n); break;
            case 3: deftokgetdouble(tok, &d); break;
            case 4: deftokgetsymbol(tok, &n); break;
            case 5:
                // blockend is set for use only when the call returns 0; the block is then read
                // token by token until current reaches it or no token is left.
                if (deftokgetbraces(tok, &blockend) == 0) {
                    check(blockend >= tok->current && blockend <= tok->end);
                    while (tok->current < blockend && deftokgettoken(tok)) {}
                }
                break;
            case 6:
                s = deftokgettoken(tok);
                if (s) deftokaddsymbol(s, int32_t(i));
                break;
            case 7: deftokskipseparator(tok); break;
            case 8: deftokskiptoken(tok); break;
        }
        checkposition(tok, tok->current);
        checkposition(tok, tok->last);
        // Stricter than the position check: a returned string must start before end. Readers that
        // give no string leave s null.
        if (s) check(s >= tok->text && s < tok->end);
    }
    deftokclose(tok);
    // The symbol table does not belong to a tokenizer, so names added by case 6 would otherwise
    // carry over into the next input.
    deftokclearsymbols();
    return 0;
}
