// Property values, parsers, definitions and the registry of every property the style system accepts.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rocket/Property.h"

namespace Rocket {
namespace Core {

// Turns style text into typed values and holds the table that decides which text is legal. A
// declaration enters through StyleSheetProperties, which forwards to one shared registry built on
// first use, and ParsePropertyDeclaration then hands the value to a property's definition or
// splits it among a shorthand's members and recurses. A definition tries its parsers in the order
// they were added, and a parsed value points back to it, so that ToString can turn a keyword index
// into a word. Parsers must be registered before the properties that name them, and properties
// before the shorthands that list them.
static String trim(const String& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) b++;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) e--;
    return s.Substring(b, e - b);
}

// Splits at commas (or at blanks when commas is false), trimming each part and
// keeping brackets together ("rgb(1, 2, 3) 4px" is two blank-separated parts).
static StringList splitvalues(const String& s, bool commas) {
    StringList out;
    String part;
    int depth = 0;
    for (char c : s) {
        if (c == '(') depth++;
        // A stray closing bracket counts as text. Letting depth go negative would stop all later
        // splitting, because a separator needs depth 0.
        if (c == ')' && depth > 0) depth--;
        bool sep = depth == 0 && (commas ? c == ',' : std::isspace(static_cast<unsigned char>(c)) != 0);
        if (sep) {
            part = trim(part);
            // Comma mode keeps empty parts so that callers can count them: "1,,3" gives three, and
            // the colour parser refuses the empty one. In blank mode a run of blanks produces only
            // empty parts, which are dropped.
            if (!part.empty() || commas) out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    part = trim(part);
    // A trailing comma yields a last empty part, so "1,2," is three parts, while empty input gives
    // an empty list in both modes.
    if (!part.empty() || (commas && !out.empty())) out.push_back(part);
    return out;
}

static String formatnumber(float f) {
    char buffer[64];
    // %g keeps six significant digits and drops trailing zeros: 12.0 prints as "12", 1.2f as
    // "1.2", and 1234567 is rounded to "1.23457e+06".
    std::snprintf(buffer, sizeof buffer, "%g", double(f));
    return buffer;
}

String Property::ToString() const {
    switch (unit) {
    case KEYWORD:
        // The stored integer has meaning only within the keyword list of its own definition;
        // without a definition the value is read as text.
        if (definition) return definition->GetKeywordName(value.Get<int>());
        return value.Get<String>();
    case STRING: return value.Get<String>();
    case COLOUR: {
        Colourb c = value.Get<Colourb>();
        // Alpha is written on the same 0 to 255 scale that ColourParser reads, so "rgba(255, 0, 0,
        // 128)" survives being printed and parsed again.
        if (c.alpha == 255) return String(64, "rgb(%d, %d, %d)", c.red, c.green, c.blue);
        return String(64, "rgba(%d, %d, %d, %d)", c.red, c.green, c.blue, c.alpha);
    }
    case NUMBER: return formatnumber(value.Get<float>());
    case PX: return formatnumber(value.Get<float>()) + "px";
    case EM: return formatnumber(value.Get<float>()) + "em";
    case PERCENT: return formatnumber(value.Get<float>()) + "%";
    case INCH: return formatnumber(value.Get<float>()) + "in";
    case CM: return formatnumber(value.Get<float>()) + "cm";
    case MM: return formatnumber(value.Get<float>()) + "mm";
    case PT: return formatnumber(value.Get<float>()) + "pt";
    case PC: return formatnumber(value.Get<float>()) + "pc";
    default: return value.Get<String>();
    }
}

// Keeps one entry per name, and a replaced entry stays at its old position. Names are compared
// exactly, so callers must settle the case first, as ParsePropertyDeclaration does.
void PropertyDictionary::SetProperty(const String& name, const Property& property) {
    for (auto& p : properties) {
        if (p.first == name) {
            p.second = property;
            return;
        }
    }
    properties.emplace_back(name, property);
}

void PropertyDictionary::RemoveProperty(const String& name) {
    for (size_t n = 0; n < properties.size(); n++) {
        if (properties[n].first == name) {
            properties.erase(properties.begin() + long(n));
            return;
        }
    }
}

// The result points into the list itself, so a later SetProperty or RemoveProperty can invalidate
// it.
const Property* PropertyDictionary::GetProperty(const String& name) const {
    for (auto& p : properties)
        if (p.first == name) return &p.second;
    return nullptr;
}

void PropertyDictionary::Merge(const PropertyDictionary& other, int specificity_offset) {
    for (auto& p : other.properties) {
        Property merged = p.second;
        merged.specificity += specificity_offset;
        const Property* mine = GetProperty(p.first);
        // A tie goes to the incoming value: with an offset of 6, an incoming specificity of 4
        // becomes 10 and replaces an existing 10, but not an 11. The offset is applied to a copy,
        // leaving the other dictionary as it was.
        if (!mine || merged.specificity >= mine->specificity) SetProperty(p.first, merged);
    }
}

namespace {

// Numbers, with the units a parser accepts.
class NumberParser : public PropertyParser {
public:
    // The units are bit flags joined with |, tested against the unit of the suffix that was found.
    explicit NumberParser(int units_) : units(units_) {}
    bool ParseValue(Property& property, const String& value, const std::map<String, int>&) const override {
        String text = trim(value);
        if (text.empty()) return false;
        const char* begin = text.c_str();
        char* end = nullptr;
        // strtod leaves end at the first character that is not part of the number. In "2em" the e
        // has no digits after it, so it is no exponent and the suffix is "em".
        double v = std::strtod(begin, &end);
        // The limit lies just below the largest float, about 3.4e38, so the cast further down
        // cannot overflow. The first test catches text with no number, such as "px".
        if (end == begin || !std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
        // strtod reads "inf", "nan" and hexadecimal: style numbers are decimal.
        for (const char* c = begin; c < end; c++)
            if (!(std::isdigit(static_cast<unsigned char>(*c)) || *c == '.' || *c == '-' || *c == '+' || *c == 'e' || *c == 'E'))
                return false;
        // The whole remainder must match a unit, so "10PX" is accepted but "10 px" is not.
        String suffix = String(end).ToLower();
        static const struct {
            const char* name;
            Property::Unit unit;
        } suffixes[] = {
            {"", Property::NUMBER}, {"px", Property::PX}, {"em", Property::EM}, {"%", Property::PERCENT},
            {"in", Property::INCH}, {"cm", Property::CM}, {"mm", Property::MM}, {"pt", Property::PT},
            {"pc", Property::PC},
        };
        for (auto& s : suffixes) {
            if (suffix == s.name) {
                // A known unit can still be wrong for this parser: "5px" is refused by the one
                // registered as "number".
                if (!(units & s.unit)) return false;
                property.value = Variant(float(v));
                property.unit = s.unit;
                return true;
            }
        }
        return false;
    }

private:
    int units;
};

// Stores the word's position in the definition's list instead of the word. With "none, block,
// inline, inline-block", the text " Block " gives 1.
class KeywordParser : public PropertyParser {
public:
    bool ParseValue(Property& property, const String& value, const std::map<String, int>& parameters) const override {
        auto it = parameters.find(trim(value).ToLower());
        if (it == parameters.end()) return false;
        property.value = Variant(it->second);
        property.unit = Property::KEYWORD;
        return true;
    }
};

// Accepts whatever it is given, so a parser added after it to the same definition would never get
// a turn.
class StringParser : public PropertyParser {
public:
    bool ParseValue(Property& property, const String& value, const std::map<String, int>&) const override {
        property.value = Variant(value);
        property.unit = Property::STRING;
        return true;
    }
};

class ColourParser : public PropertyParser {
public:
    bool ParseValue(Property& property, const String& value, const std::map<String, int>&) const override {
        // Lower-casing here is what lets hexdigit and the name table deal with lower-case letters
        // alone.
        String text = trim(value).ToLower();
        Colourb colour;
        if (!parse(text, colour)) return false;
        property.value = Variant(colour);
        property.unit = Property::COLOUR;
        return true;
    }

private:
    static int hexdigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }
    static bool parse(const String& text, Colourb& colour) {
        if (text.empty()) return false;
        if (text[0] == '#') {
            String digits = text.Substring(1);
            int d[8];
            // The test for n comes first, so a ninth digit is refused before d is indexed with it.
            for (size_t n = 0; n < digits.size(); n++)
                if (n >= 8 || (d[n] = hexdigit(digits[n])) < 0) return false;
            switch (digits.size()) {
            // Multiplying by 17 repeats a hexadecimal digit: f becomes 15 * 17 = 255 and 8 becomes
            // 136, so "#f80" equals "#ff8800".
            case 3: colour = Colourb(byte(d[0] * 17), byte(d[1] * 17), byte(d[2] * 17)); return true;
            case 4: colour = Colourb(byte(d[0] * 17), byte(d[1] * 17), byte(d[2] * 17), byte(d[3] * 17)); return true;
            case 6: colour = Colourb(byte(d[0] * 16 + d[1]), byte(d[2] * 16 + d[3]), byte(d[4] * 16 + d[5])); return true;
            case 8:
                colour = Colourb(byte(d[0] * 16 + d[1]), byte(d[2] * 16 + d[3]), byte(d[4] * 16 + d[5]), byte(d[6] * 16 + d[7]));
                return true;
            default: return false;
            }
        }
        bool rgba = text.compare(0, 5, "rgba(") == 0;
        bool rgb = !rgba && text.compare(0, 4, "rgb(") == 0;
        if (rgb || rgba) {
            if (text.back() != ')') return false;
            size_t open = text.find('(');
            // Cuts out the text between the brackets: "rgb(1,2,3)" has size 10 and open is 3,
            // which leaves 10 - 3 - 2 = 5 characters, "1,2,3".
            StringList parts = splitvalues(text.Substring(open + 1, text.size() - open - 2), true);
            if (parts.size() != (rgba ? 4u : 3u)) return false;
            // The fourth entry makes an rgb() colour opaque, since only rgba() overwrites it.
            int v[4] = {0, 0, 0, 255};
            for (size_t n = 0; n < parts.size(); n++) {
                String p = parts[n];
                bool percent = !p.empty() && p.back() == '%';
                if (percent) p.pop_back();
                char* end = nullptr;
                double x = std::strtod(p.c_str(), &end);
                // The empty test catches a missing component as well as a lone "%", which was
                // stripped above; *end catches leftovers such as "12px".
                if (p.empty() || *end || !std::isfinite(x)) return false;
                if (percent) x = x * 255.0 / 100.0;
                // Clamping comes before rounding so that the later cast to byte cannot wrap: 300
                // becomes 255, -5 becomes 0, and 50% is 127.5, rounded to 128.
                v[n] = int(std::lround(x < 0 ? 0 : x > 255 ? 255 : x));
            }
            colour = Colourb(byte(v[0]), byte(v[1]), byte(v[2]), byte(v[3]));
            return true;
        }
        static const struct {
            const char* name;
            Colourb colour;
        } names[] = {
            {"transparent", Colourb(0, 0, 0, 0)}, {"black", Colourb(0, 0, 0)}, {"silver", Colourb(192, 192, 192)},
            {"gray", Colourb(128, 128, 128)}, {"grey", Colourb(128, 128, 128)}, {"white", Colourb(255, 255, 255)},
            {"maroon", Colourb(128, 0, 0)}, {"red", Colourb(255, 0, 0)}, {"purple", Colourb(128, 0, 128)},
            {"fuchsia", Colourb(255, 0, 255)}, {"green", Colourb(0, 128, 0)}, {"lime", Colourb(0, 255, 0)},
            {"olive", Colourb(128, 128, 0)}, {"yellow", Colourb(255, 255, 0)}, {"navy", Colourb(0, 0, 128)},
            {"blue", Colourb(0, 0, 255)}, {"teal", Colourb(0, 128, 128)}, {"aqua", Colourb(0, 255, 255)},
        };
        for (auto& n : names) {
            if (text == n.name) {
                colour = n.colour;
                return true;
            }
        }
        return false;
    }
};

// Owns both the definitions and the parsers; definitions refer to parsers by plain pointer.
struct Registry {
    PropertyRegistry properties;
    std::map<String, std::unique_ptr<PropertyParser>> parsers;
};

std::unique_ptr<Registry> registry;

// The parsers have to be in the map before the first property, because AddParser looks them up by
// name and skips a name it does not find.
void registerdefaults(Registry& spec) {
    spec.parsers["number"] = std::make_unique<NumberParser>(Property::NUMBER);
    spec.parsers["length"] = std::make_unique<NumberParser>(Property::NUMBER | Property::LENGTH);
    spec.parsers["length_percent"] = std::make_unique<NumberParser>(Property::NUMBER | Property::LENGTH_PERCENT);
    spec.parsers["number_length_percent"] = std::make_unique<NumberParser>(Property::NUMBER_LENGTH_PERCENT);
    spec.parsers["keyword"] = std::make_unique<KeywordParser>();
    spec.parsers["string"] = std::make_unique<StringParser>();
    spec.parsers["colour"] = std::make_unique<ColourParser>();
    spec.parsers["color"] = std::make_unique<ColourParser>();

    PropertyRegistry& p = spec.properties;
    // The order of the words matters: each index becomes the stored value, and the renderer
    // compares it with constants such as DISPLAY_NONE. Moving a word means changing its constant
    // too.
    p.RegisterProperty("display", "inline", false, true).AddParser("keyword", "none, block, inline, inline-block");
    p.RegisterProperty("position", "static", false, true).AddParser("keyword", "static, relative, absolute, fixed");
    for (const char* side : {"left", "top", "right", "bottom"})
        p.RegisterProperty(side, "auto", false, false).AddParser("keyword", "auto").AddParser("length_percent");
    for (const char* size : {"width", "height"})
        p.RegisterProperty(size, "auto", false, true).AddParser("keyword", "auto").AddParser("length_percent");
    p.RegisterProperty("min-width", "0px", false, true).AddParser("length_percent");
    p.RegisterProperty("min-height", "0px", false, true).AddParser("length_percent");
    p.RegisterProperty("max-width", "none", false, true).AddParser("keyword", "none").AddParser("length_percent");
    p.RegisterProperty("max-height", "none", false, true).AddParser("keyword", "none").AddParser("length_percent");
    static const char* sides[] = {"top", "right", "bottom", "left"};
    for (const char* side : sides) {
        String s(side);
        p.RegisterProperty("margin-" + s, "0px", false, true).AddParser("keyword", "auto").AddParser("length_percent");
        p.RegisterProperty("padding-" + s, "0px", false, true).AddParser("length_percent");
        p.RegisterProperty("border-" + s + "-width", "0px", false, true).AddParser("length");
        p.RegisterProperty("border-" + s + "-color", "black", false, false).AddParser("colour");
        // Registered within the loop, ahead of "border", because RegisterShorthand refuses members
        // that do not exist yet.
        p.RegisterShorthand("border-" + s, "border-" + s + "-width, border-" + s + "-color", FALL_THROUGH);
    }
    // BOX hands out values by position, so the members must be listed as top, right, bottom, left.
    p.RegisterShorthand("margin", "margin-top, margin-right, margin-bottom, margin-left", BOX);
    p.RegisterShorthand("padding", "padding-top, padding-right, padding-bottom, padding-left", BOX);
    p.RegisterShorthand("border-width", "border-top-width, border-right-width, border-bottom-width, border-left-width", BOX);
    p.RegisterShorthand("border-color", "border-top-color, border-right-color, border-bottom-color, border-left-color", BOX);
    p.RegisterShorthand("border", "border-top, border-right, border-bottom, border-left", REPLICATE);
    p.RegisterProperty("background-color", "transparent", false, false).AddParser("colour");
    p.RegisterProperty("color", "white", true, false).AddParser("colour");
    p.RegisterProperty("font-family", "", true, true).AddParser("string");
    p.RegisterProperty("font-size", "12px", true, true).AddParser("length_percent");
    p.RegisterProperty("font-weight", "normal", true, true).AddParser("keyword", "normal, bold");
    p.RegisterProperty("font-style", "normal", true, true).AddParser("keyword", "normal, italic");
    p.RegisterProperty("text-align", "left", true, true).AddParser("keyword", "left, right, center, justify");
    p.RegisterProperty("line-height", "1.2", true, true).AddParser("number_length_percent");
    p.RegisterProperty("white-space", "normal", true, true).AddParser("keyword", "normal, pre, nowrap, pre-wrap, pre-line");
    p.RegisterProperty("overflow-x", "visible", false, true).AddParser("keyword", "visible, hidden, auto, scroll");
    p.RegisterProperty("overflow-y", "visible", false, true).AddParser("keyword", "visible, hidden, auto, scroll");
    p.RegisterShorthand("overflow", "overflow-x, overflow-y", REPLICATE);
    p.RegisterProperty("z-index", "auto", false, false).AddParser("keyword", "auto").AddParser("number");
    p.RegisterProperty("visibility", "visible", true, false).AddParser("keyword", "visible, hidden");
}

Registry& spec() {
    if (!registry) {
        // The registry is stored before it is filled, because AddParser comes back here through
        // GetParser while the defaults are being registered. Filling it first would find a null
        // pointer each time and recurse without end.
        registry = std::make_unique<Registry>();
        registerdefaults(*registry);
    }
    return *registry;
}

}  // namespace

PropertyDefinition::PropertyDefinition(const String& default_value_, bool inherited_, bool forces_layout_)
    : default_text(default_value_), inherited(inherited_), forces_layout(forces_layout_) {}

PropertyDefinition& PropertyDefinition::AddParser(const String& parser_name, const String& parser_parameters) {
    const PropertyParser* parser = StyleSheetProperties::GetParser(parser_name);
    // An unknown parser name leaves the definition as it was, and the call chain goes on.
    if (!parser) return *this;
    ParserEntry entry{parser, parser_name, {}};
    // Indices count the non-empty words from 0, so "normal, bold" gives 0 and 1.
    int index = 0;
    for (const String& word : splitvalues(parser_parameters, true))
        if (!word.empty()) entry.parameters[word.ToLower()] = index++;
    parsers.push_back(entry);
    // An empty default means the property has none.
    if (!default_text.empty()) {
        Property p;
        // The default is parsed again after each added parser, since an earlier one may not
        // understand it. For "margin-top" the keyword parser fails on "0px", and adding
        // "length_percent" then makes it valid.
        has_default = ParseValue(p, default_text);
        if (has_default) default_value = p;
    }
    return *this;
}

bool PropertyDefinition::ParseValue(Property& property, const String& value) const {
    for (const ParserEntry& entry : parsers) {
        // Each attempt gets a fresh Property, so a failed one leaves no trace. Only value, unit
        // and definition are copied out, which preserves the caller's source and specificity.
        Property parsed;
        if (entry.parser->ParseValue(parsed, value, entry.parameters)) {
            property.value = parsed.value;
            property.unit = parsed.unit;
            property.definition = this;
            return true;
        }
    }
    return false;
}

// The reverse of KeywordParser. The map is ordered by word, so the index has to be searched for;
// an index without a word gives an empty string.
String PropertyDefinition::GetKeywordName(int index) const {
    for (const ParserEntry& entry : parsers) {
        if (entry.name != "keyword") continue;
        for (auto& kw : entry.parameters)
            if (kw.second == index) return kw.first;
    }
    return String();
}

// Returns the definition so that AddParser calls can be chained; until one succeeds, ParseValue
// refuses all text. Registering a name again also discards its previous parsers and default.
PropertyDefinition& PropertyRegistry::RegisterProperty(const String& name, const String& default_value,
                                                             bool inherited, bool forces_layout) {
    // Registering a name again redefines it in place: values already parsed keep a valid definition.
    auto& slot = properties[name.ToLower()];
    if (slot)
        *slot = PropertyDefinition(default_value, inherited, forces_layout);
    else
        slot = std::make_unique<PropertyDefinition>(default_value, inherited, forces_layout);
    return *slot;
}

// Keys are stored in lower case and the lookup is exact, so the caller must lower-case the name.
const PropertyDefinition* PropertyRegistry::GetProperty(const String& name) const {
    auto it = properties.find(name);
    return it == properties.end() ? nullptr : it->second.get();
}

bool PropertyRegistry::RegisterShorthand(const String& name, const String& property_names, ShorthandType type) {
    Shorthand s;
    s.type = type;
    for (const String& p : splitvalues(property_names, true)) {
        if (p.empty()) continue;
        // One unknown member rejects the whole shorthand, and an existing shorthand of that name
        // stays unchanged.
        if (!GetProperty(p) && !IsShorthand(p)) return false;
        s.properties.push_back(p.ToLower());
    }
    if (s.properties.empty()) return false;
    shorthands[name.ToLower()] = s;
    return true;
}

// Expands nested shorthands down to plain properties: "border" yields eight names, width and
// colour for each side in turn. An unknown name gives an empty list.
StringList PropertyRegistry::GetShorthandMembers(const String& name) const {
    StringList out;
    auto it = shorthands.find(name);
    if (it == shorthands.end()) return out;
    for (const String& p : it->second.properties) {
        if (IsShorthand(p)) {
            StringList inner = GetShorthandMembers(p);
            out.insert(out.end(), inner.begin(), inner.end());
        } else {
            out.push_back(p);
        }
    }
    return out;
}

// A property takes precedence over a shorthand of the same name. The dictionary is changed only
// when the entire value has parsed.
bool PropertyRegistry::ParsePropertyDeclaration(PropertyDictionary& dictionary, const String& name_,
                                                     const String& value_, const String& source_file,
                                                     int source_line_number) const {
    String name = trim(name_).ToLower();
    String value = trim(value_);
    if (const PropertyDefinition* definition = GetProperty(name)) {
        Property property;
        if (!definition->ParseValue(property, value)) return false;
        property.source = source_file;
        property.source_line_number = source_line_number;
        dictionary.SetProperty(name, property);
        return true;
    }
    auto it = shorthands.find(name);
    if (it == shorthands.end()) return false;
    const Shorthand& s = it->second;
    StringList values = splitvalues(value, false);
    // Besides refusing blank values, this keeps values.size() - 1 below from wrapping around.
    if (values.empty()) return false;
    // Members are collected here first, so a failure halfway, as in "margin: 1px oops", sets
    // nothing in the caller's dictionary.
    PropertyDictionary parsed;
    auto parseone = [&](const String& property, const String& text) {
        return ParsePropertyDeclaration(parsed, property, text, source_file, source_line_number);
    };
    switch (s.type) {
    case BOX: {
        if (s.properties.size() != 4 || values.size() > 4) return false;
        // The row is the number of values less one, the column is the side. For "1px 2px 3px" the
        // third row gives top 1px, right 2px, bottom 3px, and left 2px again.
        static const size_t pick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
        for (size_t n = 0; n < 4; n++)
            if (!parseone(s.properties[n], values[pick[values.size() - 1][n]])) return false;
        break;
    }
    case REPLICATE:
        // When the first member is itself a shorthand, every member gets the full text: "border:
        // 1px red" passes "1px red" to all four sides. "overflow: hidden scroll" is instead split,
        // one value per member.
        if (values.size() == 1 || IsShorthand(s.properties[0])) {
            for (const String& p : s.properties)
                if (!parseone(p, value)) return false;
        } else {
            if (values.size() != s.properties.size()) return false;
            for (size_t n = 0; n < values.size(); n++)
                if (!parseone(s.properties[n], values[n])) return false;
        }
        break;
    case FALL_THROUGH: {
        // Only moves forward, so a member that was refused or filled is not tried again. For
        // "border-top: red" the width refuses and the colour takes it; "red 1px" fails because no
        // member is left for the width.
        size_t next = 0;
        for (const String& v : values) {
            bool taken = false;
            while (next < s.properties.size() && !taken) taken = parseone(s.properties[next++], v);
            if (!taken) return false;
        }
        break;
    }
    }
    for (auto& p : parsed.GetProperties()) dictionary.SetProperty(p.first, p.second);
    return true;
}

// Fills gaps only: entries already in the dictionary are kept, and properties without a default
// stay absent.
void PropertyRegistry::SetPropertyDefaults(PropertyDictionary& dictionary) const {
    for (auto& p : properties) {
        const Property* d = p.second->GetDefaultValue();
        if (d && !dictionary.GetProperty(p.first)) dictionary.SetProperty(p.first, *d);
    }
}

PropertyDefinition& StyleSheetProperties::RegisterProperty(const String& name, const String& default_value,
                                                               bool inherited, bool forces_layout) {
    return spec().properties.RegisterProperty(name, default_value, inherited, forces_layout);
}

const PropertyDefinition* StyleSheetProperties::GetProperty(const String& name) {
    return spec().properties.GetProperty(name);
}

bool StyleSheetProperties::RegisterShorthand(const String& name, const String& property_names, ShorthandType type) {
    return spec().properties.RegisterShorthand(name, property_names, type);
}

// Takes ownership of the parser, which must therefore come from new; null is refused.
bool StyleSheetProperties::RegisterParser(const String& name, PropertyParser* parser) {
    if (!parser) return false;
    spec().parsers[name] = std::unique_ptr<PropertyParser>(parser);
    return true;
}

const PropertyParser* StyleSheetProperties::GetParser(const String& name) {
    auto& parsers = spec().parsers;
    auto it = parsers.find(name);
    return it == parsers.end() ? nullptr : it->second.get();
}

bool StyleSheetProperties::ParsePropertyDeclaration(PropertyDictionary& dictionary, const String& name,
                                                       const String& value, const String& source_file,
                                                       int source_line_number) {
    return spec().properties.ParsePropertyDeclaration(dictionary, name, value, source_file, source_line_number);
}

const PropertyRegistry& StyleSheetProperties::GetRegistry() { return spec().properties; }

// Builds the tables ahead of first use; calling it again changes nothing while they exist.
void StyleSheetProperties::Initialise() { spec(); }

// Custom registrations are lost too, and the next call that needs the registry rebuilds only the
// defaults. Definition pointers obtained earlier, including those inside parsed values, are no
// longer valid.
void StyleSheetProperties::Shutdown() { registry.reset(); }

}  // namespace Core
}  // namespace Rocket
