// The menu library's value types: strings, vectors, colours, variants and dictionaries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Rocket {
namespace Core {

typedef unsigned char byte;
// Context::ProcessTextInput takes its characters in this type, so one text event carries a code
// point of at most 0xFFFF.
typedef uint16_t word;
// The handles are integers wide enough for a pointer, so an implementation can keep either an
// index or an address in one.
typedef uintptr_t TextureHandle;
typedef uintptr_t CompiledGeometryHandle;
typedef uintptr_t DecoratorDataHandle;
typedef uintptr_t FileHandle;

// An 8-bit string with the library's helpers over the standard one.
class String : public std::string {
public:
    String() = default;
    String(const std::string& s) : std::string(s) {}
    String(std::string&& s) : std::string(std::move(s)) {}
    // A null pointer gives an empty string, because std::string must not be built from null.
    String(const char* s) : std::string(s ? s : "") {}
    String(const char* s, size_t length) : std::string(s, length) {}
    String(size_t count, char c) : std::string(count, c) {}
    // Formats at most max_length characters with printf conventions.
    String(int max_length, const char* format, ...) __attribute__((format(printf, 3, 4)));

    const char* CString() const { return c_str(); }
    size_t Length() const { return size(); }
    bool Empty() const { return empty(); }
    void Clear() { clear(); }
    String Substring(size_t start, size_t length = npos) const;
    size_t Find(const String& s, size_t start = 0) const { return find(s, start); }
    size_t RFind(const String& s, size_t start = npos) const { return rfind(s, start); }
    String Replace(const String& find_text, const String& replace_text) const;
    String ToLower() const;
    String ToUpper() const;
    // Replaces the contents by at most max_length formatted characters; returns the length.
    int FormatString(int max_length, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

typedef std::vector<String> StringList;

template <class T>
struct Vector2 {
    T x = 0, y = 0;
    Vector2() = default;
    Vector2(T x_, T y_) : x(x_), y(y_) {}
    Vector2 operator+(const Vector2& o) const { return Vector2(x + o.x, y + o.y); }
    Vector2 operator-(const Vector2& o) const { return Vector2(x - o.x, y - o.y); }
    Vector2 operator*(T s) const { return Vector2(x * s, y * s); }
    // With an integer T this truncates towards zero, so (7, -7) / 2 is (3, -3), and s must not be
    // zero.
    Vector2 operator/(T s) const { return Vector2(x / s, y / s); }
    Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
    Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }
    // Compares exactly, floats included: positions reached by different arithmetic may differ in
    // the last bit.
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }
};
typedef Vector2<float> Vector2f;
typedef Vector2<int> Vector2i;

struct Colourb {
    byte red = 255, green = 255, blue = 255, alpha = 255;
    Colourb() = default;
    Colourb(byte r, byte g, byte b, byte a = 255) : red(r), green(g), blue(b), alpha(a) {}
    bool operator==(const Colourb& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const Colourb& o) const { return !(*this == o); }
};

// One value of a dictionary, an attribute or a property, of one of a few types;
// reads convert between numbers and text.
class Variant {
public:
    enum Type { NONE = '-', INT = 'i', FLOAT = 'f', STRING = 's', VECTOR2 = '2', COLOURB = 'g', VOIDPTR = '*' };

    Variant() = default;
    Variant(int v) { Set(v); }
    Variant(unsigned int v) { Set(v); }
    Variant(bool v) { Set(v); }
    Variant(float v) { Set(v); }
    Variant(double v) { Set(float(v)); }
    Variant(const String& v) { Set(v); }
    // Without this overload a string literal would pick the bool constructor, since a built-in
    // conversion ranks above the one to String.
    Variant(const char* v) { Set(String(v)); }
    Variant(const Vector2f& v) { Set(v); }
    Variant(const Colourb& v) { Set(v); }
    // Only the address is kept: the variant neither owns nor frees what it points to.
    Variant(void* v) { Set(v); }

    Type GetType() const { return type; }
    // Resets the value fields along with the type, so a setter leaves nothing behind from an
    // earlier value, such as a long string.
    void Clear() { *this = Variant(); }
    void Set(int v) { Clear(); type = INT; i = v; }
    // Kept as a signed int, so 4294967295 is stored as -1.
    void Set(unsigned int v) { Set(int(v)); }
    // Stored as 1 or 0 with type INT, so GetType cannot tell a bool from an int.
    void Set(bool v) { Set(int(v)); }
    void Set(float v) { Clear(); type = FLOAT; f = v; }
    void Set(double v) { Set(float(v)); }
    void Set(const String& v) { Clear(); type = STRING; s = v; }
    void Set(const char* v) { Set(String(v)); }
    void Set(const Vector2f& v) { Clear(); type = VECTOR2; v2 = v; }
    void Set(const Colourb& v) { Clear(); type = COLOURB; c = v; }
    void Set(void* v) { Clear(); type = VOIDPTR; p = v; }

    // Converts into value; false (value unchanged) when the types do not convert.
    bool GetInto(int& value) const;
    bool GetInto(unsigned int& value) const;
    bool GetInto(bool& value) const;
    bool GetInto(float& value) const;
    bool GetInto(double& value) const;
    bool GetInto(String& value) const;
    bool GetInto(Vector2f& value) const;
    bool GetInto(Colourb& value) const;
    bool GetInto(void*& value) const;

    template <class T>
    T Get() const {
        // A failed conversion leaves this default in place: 0 for an int, opaque white for a
        // Colourb. Call GetInto where failure must be told apart from such a value.
        T value{};
        GetInto(value);
        return value;
    }

    bool operator==(const Variant& o) const;

private:
    // Says which one of the fields below holds the value; the setters leave the others at their
    // defaults.
    Type type = NONE;
    int i = 0;
    float f = 0;
    String s;
    Vector2f v2;
    Colourb c;
    void* p = nullptr;
};

// Named values in insertion order (attributes keep the order they were written in).
class Dictionary {
public:
    void Set(const String& key, const Variant& value);
    // Wraps the value in a Variant. An argument that is a Variant already picks the plain overload
    // above, so the call does not come back here.
    template <class T>
    void Set(const String& key, const T& value) { Set(key, Variant(value)); }
    Variant* Get(const String& key);
    const Variant* Get(const String& key) const;
    template <class T>
    T Get(const String& key, const T& default_value) const {
        const Variant* v = Get(key);
        // Starting from the default covers both a missing key and a value that does not convert:
        // Get("size", 5) returns 5 in either case.
        T value = default_value;
        if (v) v->GetInto(value);
        return value;
    }
    bool Remove(const String& key);
    void Clear() { items.clear(); }
    int Size() const { return int(items.size()); }
    bool Empty() const { return items.empty(); }
    // Walks the entries: pass pos 0 first; false after the last one.
    bool Iterate(int& pos, String& key, Variant*& value);
    bool Iterate(int& pos, String& key, const Variant*& value) const;
    void Merge(const Dictionary& other);
    // Order counts: the same entries inserted in a different order compare unequal.
    bool operator==(const Dictionary& o) const { return items == o.items; }

private:
    std::vector<std::pair<String, Variant>> items;
};

typedef Dictionary XMLAttributes;
typedef std::set<String> AttributeNameList;
// Plain pointers: being in the list does not keep an element alive.
typedef std::vector<class Element*> ElementList;

// Objects whose lifetime follows AddReference and RemoveReference; the last
// reference runs OnReferenceDeactivate.
class ReferenceCountable {
public:
    // The count starts at 1 for the creator, who owes one RemoveReference without having called
    // AddReference.
    explicit ReferenceCountable(int initial_count = 1) : reference_count(initial_count) {}
    virtual ~ReferenceCountable() = default;
    int GetReferenceCount() const { return reference_count; }
    void AddReference() { ++reference_count; }
    // Nothing is touched after the hook, so an override may destroy the object there; a caller
    // must not use it after giving up its own reference. The count is a plain int, so calls from
    // several threads need outside locking.
    void RemoveReference() {
        if (--reference_count == 0) OnReferenceDeactivate();
    }

protected:
    // Does nothing by default: a class that should be freed with its last reference has to
    // override this.
    virtual void OnReferenceDeactivate() {}

private:
    int reference_count;
};

}  // namespace Core
}  // namespace Rocket
