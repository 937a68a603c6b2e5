// Strings, variants and dictionaries.
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "rocket/Types.h"

namespace Rocket {
namespace Core {

// Provides string formatting and editing, a variant that converts its value when read, and a
// dictionary kept as a list of pairs. Formatting goes through one bounded helper, and variant
// reads build on a few conversions: double goes through float, unsigned and bool through int. A
// read that fails returns false and leaves the caller's value as it was. Dictionary lookups scan
// the list for an exact key, and Set overwrites a key it finds, so a merge replaces values instead
// of adding duplicates.
static std::string vformat(int max_length, const char* format, va_list args) {
    if (max_length <= 0) return {};
    std::string out(size_t(max_length) + 1, '\0');
    int n = std::vsnprintf(out.data(), out.size(), format, args);
    if (n < 0) n = 0;
    // vsnprintf returns the length the full text would have had, so it is capped: "12345" with a
    // limit of 3 gives n = 5 and the result "123". This also drops the spare terminator byte.
    out.resize(size_t(n < max_length ? n : max_length));
    return out;
}

String::String(int max_length, const char* format, ...) {
    va_list args;
    va_start(args, format);
    assign(vformat(max_length, format, args));
    va_end(args);
}

// Returns the length after any cut. The text is built apart and assigned afterwards, so an
// argument may point into this string.
int String::FormatString(int max_length, const char* format, ...) {
    va_list args;
    va_start(args, format);
    assign(vformat(max_length, format, args));
    va_end(args);
    return int(size());
}

String String::Substring(size_t start, size_t length) const {
    // std::string::substr throws when start is past the end; here that gives an empty string.
    if (start >= size()) return String();
    return String(substr(start, length));
}

String String::Replace(const String& find_text, const String& replace_text) const {
    // An empty search text would match without moving pos, and the loop would not end.
    if (find_text.empty()) return *this;
    String out;
    size_t pos = 0;
    for (;;) {
        size_t hit = find(find_text, pos);
        if (hit == npos) break;
        out.append(*this, pos, hit - pos);
        out += replace_text;
        // Continues behind the hit in the source, so replaced text is not searched again: "a" to
        // "aa" turns "aba" into "aabaa".
        pos = hit + find_text.size();
    }
    out.append(*this, pos, npos);
    return out;
}

String String::ToLower() const {
    String out(*this);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

String String::ToUpper() const {
    String out(*this);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Numbers read from text take the whole text (leading and trailing blanks aside).
static bool parsefloat(const String& s, float& out) {
    const char* begin = s.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    if (end == begin) return false;
    while (*end && std::isspace(static_cast<unsigned char>(*end))) end++;
    // Refuses trailing text, so "12px" is not a number.
    if (*end) return false;
    // strtod accepts "inf" and "nan" and returns infinity on overflow; all of these are refused.
    if (!std::isfinite(v)) return false;
    out = float(v);
    return true;
}

bool Variant::GetInto(float& value) const {
    switch (type) {
    case INT: value = float(i); return true;
    case FLOAT: value = f; return true;
    case STRING: return parsefloat(s, value);
    default: return false;
    }
}

bool Variant::GetInto(double& value) const {
    float v;
    if (!GetInto(v)) return false;
    value = v;
    return true;
}

bool Variant::GetInto(int& value) const {
    switch (type) {
    case INT: value = i; return true;
    case FLOAT:
        // Casting a float outside the range of int is undefined. The test is written as a negated
        // range so that NaN fails it too.
        if (!(f > -2147483648.0f && f < 2147483648.0f)) return false;
        value = int(f);
        return true;
    case STRING: {
        float v;
        if (!parsefloat(s, v) || !(v > -2147483648.0f && v < 2147483648.0f)) return false;
        // Drops the fraction, so "2.9" gives 2. Text passes through float, so "16777217" comes out
        // as 16777216.
        value = int(v);
        return true;
    }
    default: return false;
    }
}

bool Variant::GetInto(unsigned int& value) const {
    int v;
    if (!GetInto(v)) return false;
    // Negative values wrap: -1 becomes the largest unsigned value.
    value = unsigned(v);
    return true;
}

// Only the exact words "true" and "false" are known; other text must be a number. It is cut to an
// int first, so "0.5" reads as false.
bool Variant::GetInto(bool& value) const {
    if (type == STRING) {
        if (s == "true") { value = true; return true; }
        if (s == "false") { value = false; return true; }
    }
    int v;
    if (!GetInto(v)) return false;
    value = v != 0;
    return true;
}

static String formatnumber(float f) {
    char buffer[64];
    // %g keeps six significant digits: 1234567 becomes "1.23457e+06".
    std::snprintf(buffer, sizeof buffer, "%g", double(f));
    return buffer;
}

bool Variant::GetInto(String& value) const {
    switch (type) {
    case INT: value = String(32, "%d", i); return true;
    case FLOAT: value = formatnumber(f); return true;
    case STRING: value = s; return true;
    case VECTOR2: value = formatnumber(v2.x) + ", " + formatnumber(v2.y); return true;
    case COLOURB: value = String(64, "%d, %d, %d, %d", c.red, c.green, c.blue, c.alpha); return true;
    default: return false;
    }
}

bool Variant::GetInto(Vector2f& value) const {
    if (type != VECTOR2) return false;
    value = v2;
    return true;
}

bool Variant::GetInto(Colourb& value) const {
    if (type != COLOURB) return false;
    value = c;
    return true;
}

bool Variant::GetInto(void*& value) const {
    if (type != VOIDPTR) return false;
    value = p;
    return true;
}

bool Variant::operator==(const Variant& o) const {
    // No conversion takes place here: an INT 1 and a FLOAT 1 are different.
    if (type != o.type) return false;
    switch (type) {
    case NONE: return true;
    case INT: return i == o.i;
    case FLOAT: return f == o.f;
    case STRING: return s == o.s;
    case VECTOR2: return v2 == o.v2;
    case COLOURB: return c == o.c;
    case VOIDPTR: return p == o.p;
    }
    return false;
}

void Dictionary::Set(const String& key, const Variant& value) {
    for (auto& item : items) {
        if (item.first == key) {
            item.second = value;
            return;
        }
    }
    items.emplace_back(key, value);
}

// The pointer holds only until a key is added or removed, since either may move the items.
Variant* Dictionary::Get(const String& key) {
    for (auto& item : items)
        if (item.first == key) return &item.second;
    return nullptr;
}

const Variant* Dictionary::Get(const String& key) const {
    for (auto& item : items)
        if (item.first == key) return &item.second;
    return nullptr;
}

bool Dictionary::Remove(const String& key) {
    for (size_t n = 0; n < items.size(); n++) {
        if (items[n].first == key) {
            items.erase(items.begin() + long(n));
            return true;
        }
    }
    return false;
}

// Start with pos at 0. Removing the entry just returned moves the next one into its place, so pos
// must then go back by one or that entry is skipped.
bool Dictionary::Iterate(int& pos, String& key, Variant*& value) {
    if (pos < 0 || pos >= int(items.size())) return false;
    key = items[size_t(pos)].first;
    value = &items[size_t(pos)].second;
    pos++;
    return true;
}

bool Dictionary::Iterate(int& pos, String& key, const Variant*& value) const {
    if (pos < 0 || pos >= int(items.size())) return false;
    key = items[size_t(pos)].first;
    value = &items[size_t(pos)].second;
    pos++;
    return true;
}

void Dictionary::Merge(const Dictionary& other) {
    for (auto& item : other.items) Set(item.first, item.second);
}

}  // namespace Core
}  // namespace Rocket
