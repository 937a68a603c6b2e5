// Text-script tokenizer and the defined symbols.
#include "platform/deftok.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/groupfile.h"
#include "platform/osd.h"

namespace {

// Defined symbols: records of a NUL-terminated name and a 4-byte value.
char* symbols = nullptr;
size_t symbolcapacity = 0;
size_t symbolsused = 0;

constexpr size_t kSymbolStart = 256;

enum Comment { kNoComment, kLineComment, kBlockComment };

bool isbreak(char c) { return c == '\r' || c == '\n'; }
bool isdigit10(char c) { return c >= '0' && c <= '9'; }

int hexdigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char* tokname(const deftokenizer* tok) { return tok->filename ? tok->filename : ""; }

// Bytes of the text before its end (its length or its first NUL).
size_t textextent(const char* text, size_t length) {
    const void* nul = std::memchr(text, 0, length);
    return nul ? size_t(static_cast<const char*>(nul) - text) : length;
}

// Pre-parses buf in place. buf holds n bytes of text followed by two NULs.
// Every written byte is paid for by a consumed one, so writing never
// overtakes reading.
bool preparse(deftokenizer* tok, char* buf, size_t n) {
    int32_t lines = 1;
    for (size_t i = 0; i < n; i++) {
        if (!isbreak(buf[i])) continue;
        lines++;
        if (isbreak(buf[i + 1]) && buf[i + 1] != buf[i]) i++;
    }
    tok->linestarts = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(lines)));
    if (!tok->linestarts) return false;
    tok->linecount = lines;

    int32_t nextline = 0;
    size_t r = 0, w = 0;
    bool separate = false, quoted = false;
    Comment comment = kNoComment;
    while (r < n) {
        char c = buf[r];
        if (isbreak(c)) {
            char d = buf[r + 1];
            r += isbreak(d) && d != c ? 2 : 1;
            if (nextline < lines - 1) tok->linestarts[nextline++] = int32_t(w);
            separate = true;
            if (comment == kLineComment) comment = kNoComment;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) {
            separate = true;
            r++;
            continue;
        }
        if (comment == kLineComment) {
            r++;
            continue;
        }
        if (comment == kBlockComment) {
            if (c == '*' && buf[r + 1] == '/') {
                comment = kNoComment;
                r += 2;
            } else {
                r++;
            }
            continue;
        }
        if (c == '/' && (buf[r + 1] == '/' || buf[r + 1] == '*')) {
            comment = buf[r + 1] == '/' ? kLineComment : kBlockComment;
            r += 2;
            continue;
        }
        if (separate) {
            buf[w++] = 0;
            separate = false;
        }
        if (c == '\\' && buf[r + 1] == '"') {
            buf[w++] = '"';
            r += 2;
        } else if (c == '"') {
            quoted = !quoted;
            r++;
        } else {
            buf[w++] = c;
            r++;
        }
    }
    buf[w] = 0;
    while (nextline < lines) tok->linestarts[nextline++] = int32_t(w);
    buf[w + 1] = 0;
    tok->text = buf;
    tok->length = int32_t(w + 2);
    tok->end = buf + w;
    tok->current = buf;
    tok->last = buf;
    return true;
}

// Takes ownership of buf (n bytes of text, room for two more).
deftokenizer* maketokenizer(char* buf, size_t n, const char* filename) {
    buf[n] = 0;
    buf[n + 1] = 0;
    n = textextent(buf, n);
    auto* tok = static_cast<deftokenizer*>(std::calloc(1, sizeof(deftokenizer)));
    if (!tok) {
        std::free(buf);
        return nullptr;
    }
    if (filename && !(tok->filename = strdup(filename))) {
        std::free(buf);
        std::free(tok);
        return nullptr;
    }
    if (!preparse(tok, buf, n)) {
        std::free(buf);
        deftokclose(tok);
        return nullptr;
    }
    return tok;
}

// Starts a reader: skips a separator; false (with tok->current at the end)
// when no token is left.
bool starttoken(deftokenizer* tok) {
    deftokskipseparator(tok);
    return tok->current < tok->end;
}

// Takes the token at the read position.
char* taketoken(deftokenizer* tok) {
    char* t = tok->current;
    tok->last = t;
    tok->current = t + std::strlen(t);
    return t;
}

void reporteof(const deftokenizer* tok) {
    logprintf("Error on line %s:%d: unexpected eof\n", tokname(tok), int(deftoklinenum(tok, tok->current)));
}

// Integer text with automatic base (decimal, or hexadecimal after "0x"),
// wrapping to 32 bits. Zeros before another digit are skipped, so the
// number is never octal. *stop is where reading ended (text itself when no
// digit was read).
int32_t readinteger(const char* text, bool hexallowed, const char** stop) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    while (p[0] == '0' && isdigit10(p[1])) p++;
    uint32_t v = 0;
    const char* digits = p;
    if (hexallowed && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexdigit(p[2]) >= 0) {
        for (p += 2; hexdigit(*p) >= 0; p++) v = v << 4 | uint32_t(hexdigit(*p));
    } else {
        for (; isdigit10(*p); p++) v = v * 10 + uint32_t(*p - '0');
    }
    *stop = p == digits ? text : p;
    return int32_t(negative ? 0u - v : v);
}

// Real number text: sign, digits, one ".", fraction digits, then "e" or
// "E", a sign and exponent digits. *stop as above.
double readreal(const char* text, const char** stop) {
    const char* p = text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    constexpr uint64_t kMantissaLimit = 100000000000000000ULL;  // 10^17
    uint64_t mantissa = 0;
    int64_t exponent = 0;
    int64_t digits = 0;
    for (; isdigit10(*p); p++, digits++) {
        if (mantissa < kMantissaLimit) mantissa = mantissa * 10 + uint64_t(*p - '0');
        else exponent++;
    }
    if (*p == '.') {
        for (p++; isdigit10(*p); p++, digits++) {
            if (mantissa < kMantissaLimit) {
                mantissa = mantissa * 10 + uint64_t(*p - '0');
                exponent--;
            }
        }
    }
    if (digits == 0) {
        *stop = text;
        return 0;
    }
    // An exponent letter belongs to the number only with digits after it.
    const char* q = p;
    if (*q == 'e' || *q == 'E') q++;
    if (q != p && (*q == '-' || *q == '+')) q++;
    if (q != p && isdigit10(*q)) {
        bool negexp = p[1] == '-';
        int64_t e = 0;
        for (p = q; isdigit10(*p); p++) e = e < 100000 ? e * 10 + (*p - '0') : e;
        exponent += negexp ? -e : e;
    }
    *stop = p;
    double v = 0;
    if (mantissa) {
        if (exponent > 1000) exponent = 1000;
        if (exponent < -1000) exponent = -1000;
        v = exponent >= 0 ? double(mantissa) * std::pow(10.0, double(exponent))
                          : double(mantissa) / std::pow(10.0, double(-exponent));
    }
    return negative ? -v : v;
}

// The value bytes of the symbol record named name, or null.
char* findsymbolrecord(const char* name) {
    size_t at = 0;
    while (at < symbolsused) {
        char* record = symbols + at;
        size_t len = std::strlen(record);
        if (strcasecmp(record, name) == 0) return record + len + 1;
        at += len + 1 + sizeof(int32_t);
    }
    return nullptr;
}

}  // namespace

deftokenizer* deftokopenfile(const char* filename) {
    if (!filename) return nullptr;
    int32_t handle = grpopen(filename, 0);
    if (handle < 0) return nullptr;
    int32_t length = grplength(handle);
    char* buf = length >= 0 ? static_cast<char*>(std::malloc(size_t(length) + 2)) : nullptr;
    int32_t got = 0;
    while (buf && got < length) {
        int32_t n = grpread(handle, buf + got, length - got);
        if (n <= 0) break;
        got += n;
    }
    grpclose(handle);
    if (!buf || got < length) {
        std::free(buf);
        return nullptr;
    }
    return maketokenizer(buf, size_t(length), filename);
}

deftokenizer* deftokopenstring(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    if (n > size_t(INT32_MAX) - 2) return nullptr;
    char* buf = static_cast<char*>(std::malloc(n + 2));
    if (!buf) return nullptr;
    std::memcpy(buf, text, n);
    return maketokenizer(buf, n, nullptr);
}

void deftokclose(deftokenizer* tok) {
    if (!tok) return;
    std::free(tok->linestarts);
    std::free(tok->text);
    std::free(tok->filename);
    std::free(tok);
}

void deftokskipseparator(deftokenizer* tok) {
    // The text ends with two NULs: the read position never passes the second.
    if (tok->current <= tok->end && *tok->current == 0) tok->current++;
}

void deftokskiptoken(deftokenizer* tok) { tok->current += std::strlen(tok->current); }

int deftokeof(deftokenizer* tok) {
    const char* p = tok->current;
    if (p <= tok->end && *p == 0) p++;
    return p >= tok->end ? 1 : 0;
}

char* deftokgettoken(deftokenizer* tok) {
    if (!starttoken(tok)) return nullptr;
    return taketoken(tok);
}

int deftokgetstring(deftokenizer* tok, char** out) {
    if (!starttoken(tok)) {
        reporteof(tok);
        return -2;
    }
    *out = taketoken(tok);
    return 0;
}

namespace {

// Reads the next token with parse, keeping what it read even when the token
// is not wholly a number; -1 at the end of the text, -2 (with the message,
// kind naming what was expected) when the token is not wholly a number.
template <typename T, typename Parse>
int getnumber(deftokenizer* tok, T* out, const char* kind, Parse parse) {
    if (!starttoken(tok)) {
        reporteof(tok);
        return -1;
    }
    const char* t = taketoken(tok);
    const char* stop;
    *out = parse(t, &stop);
    if (stop == t || *stop) {
        logprintf("Error on line %s:%d: expecting %s, got \"%s\"\n", tokname(tok), int(deftoklinenum(tok, t)), kind,
                  stop);
        return -2;
    }
    return 0;
}

}  // namespace

int deftokgetint(deftokenizer* tok, int32_t* out) {
    return getnumber(tok, out, "int", [](const char* t, const char** stop) { return readinteger(t, true, stop); });
}

int deftokgetdouble(deftokenizer* tok, double* out) { return getnumber(tok, out, "float", readreal); }

int deftokgetsymbol(deftokenizer* tok, int32_t* out) {
    if (!starttoken(tok)) return -1;
    const char* t = taketoken(tok);
    const char* stop;
    int32_t v = readinteger(t, false, &stop);
    if (stop != t && !*stop) {
        *out = v;
        return 0;
    }
    if (deftokfindsymbol(t, out)) return 0;
    logprintf("Error on line %s:%d: expecting symbol, got \"%s\"\n", tokname(tok), int(deftoklinenum(tok, t)), t);
    return -2;
}

int deftokgetbraces(deftokenizer* tok, char** blockend) {
    if (!starttoken(tok)) {
        reporteof(tok);
        return -1;
    }
    if (*tok->current != '{') {
        logprintf("Error on line %s:%d: expecting '{'\n", tokname(tok), int(deftoklinenum(tok, tok->current)));
        return -1;
    }
    tok->last = tok->current;
    tok->current++;
    char* p = tok->current;
    for (int32_t depth = 1; p < tok->end; p++) {
        if (*p == '{') depth++;
        else if (*p == '}' && --depth == 0) break;
    }
    *blockend = p;
    return 0;
}

int32_t deftoklinenum(const deftokenizer* tok, const char* position) {
    if (!tok || !position || tok->linecount < 1) return 1;
    std::ptrdiff_t offset = position - tok->text;
    // Count the line breaks that lie before the position.
    int32_t low = 0, high = tok->linecount - 1;
    while (low < high) {
        int32_t mid = low + (high - low) / 2;
        if (tok->linestarts[mid] < offset) low = mid + 1;
        else high = mid;
    }
    return low + 1;
}

int deftokfindsymbol(const char* name, int32_t* value) {
    if (!name) return 0;
    const char* record = findsymbolrecord(name);
    if (!record) return 0;
    if (value) std::memcpy(value, record, sizeof(int32_t));
    return 1;
}

int deftokaddsymbol(const char* name, int32_t value) {
    if (!name) return 0;
    if (char* record = findsymbolrecord(name)) {
        std::memcpy(record, &value, sizeof(int32_t));
        return 1;
    }
    size_t len = std::strlen(name);
    size_t need = len + 1 + sizeof(int32_t);
    if (need > SIZE_MAX / 4 - symbolsused) return 0;
    if (symbolsused + need > symbolcapacity) {
        size_t capacity = symbolcapacity ? symbolcapacity : kSymbolStart;
        while (capacity < symbolsused + need) capacity *= 2;
        void* grown = std::realloc(symbols, capacity);
        if (!grown) return 0;
        symbols = static_cast<char*>(grown);
        symbolcapacity = capacity;
    }
    std::memcpy(symbols + symbolsused, name, len + 1);
    std::memcpy(symbols + symbolsused + len + 1, &value, sizeof(int32_t));
    symbolsused += need;
    return 1;
}

void deftokclearsymbols() {
    std::free(symbols);
    symbols = nullptr;
    symbolcapacity = 0;
    symbolsused = 0;
}
