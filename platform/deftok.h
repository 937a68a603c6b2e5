// Text-script tokenizer: blank-separated tokens with comments, quoted strings
// and brace blocks, typed readers, line numbers and the defined symbols.
#pragma once
#include <cstdint>

// A pre-parsed text: tokens separated by single NUL bytes, then two NULs.
struct deftokenizer {
    char* text;
    int32_t length;       // bytes of text, the two final NULs included
    char* last;           // start of the last token read (for error lines)
    char* current;        // read position
    char* end;            // the first of the two final NULs
    char* filename;       // own copy; null for a tokenizer over a string
    int32_t linecount;
    int32_t* linestarts;  // offsets in text where lines 2, 3, ... begin, then the end offset
};

// Reads a file whole through the group-file layer and pre-parses it; null
// when it cannot be opened or read, or memory runs out.
deftokenizer* deftokopenfile(const char* filename);
// Pre-parses a copy of a text; null when memory runs out.
deftokenizer* deftokopenstring(const char* text);
// Frees the tokenizer with its text, line table and name; null is ignored.
void deftokclose(deftokenizer* tok);

// The next token, or null at the end of the text.
char* deftokgettoken(deftokenizer* tok);
// The next token in *out; 0, or -2 at the end (logged).
int deftokgetstring(deftokenizer* tok, char** out);
// The next token as an integer (decimal, or hexadecimal after "0x"; leading
// zeros never make it octal); 0, -1 at the end, -2 when the token is not
// wholly a number (the value read so far is stored). Errors are logged.
int deftokgetint(deftokenizer* tok, int32_t* out);
// The next token as a real (sign, digits, fraction, exponent); 0, -1 at the
// end, -2 when the token is not wholly a number. Errors are logged.
int deftokgetdouble(deftokenizer* tok, double* out);
// The next token as a decimal integer or a defined symbol; 0, -1 at the end
// (silent), -2 when it is neither (logged).
int deftokgetsymbol(deftokenizer* tok, int32_t* out);
// Expects "{" next: moves just inside it and stores the matching "}" (or the
// end of the text) in *blockend; 0, or -1 when no "{" follows or at the end.
int deftokgetbraces(deftokenizer* tok, char** blockend);
// 1 when no token is left, else 0.
int deftokeof(deftokenizer* tok);
// Skips one NUL separator at the read position.
void deftokskipseparator(deftokenizer* tok);
// Moves the read position to the NUL that ends the current token.
void deftokskiptoken(deftokenizer* tok);
// Line number (from 1) of a position in the pre-parsed text.
int32_t deftoklinenum(const deftokenizer* tok, const char* position);

// The defined symbols, shared by all tokenizers; names ignore case.
// 1 and the value in *value when the name is defined, else 0.
int deftokfindsymbol(const char* name, int32_t* value);
// Defines or redefines a symbol; 1, or 0 when memory runs out.
int deftokaddsymbol(const char* name, int32_t value);
// Forgets every symbol and frees the table.
void deftokclearsymbols();
