// Style properties: values with units, their definitions and parsers, and the
// registry of every property and shorthand the style system accepts.
#pragma once
#include <map>
#include <memory>

#include "rocket/Types.h"

namespace Rocket {
namespace Core {

class PropertyDefinition;

struct Property {
    enum Unit {
        UNKNOWN = 1 << 0,
        KEYWORD = 1 << 1,
        STRING = 1 << 2,
        NUMBER = 1 << 3,
        PX = 1 << 4,
        COLOUR = 1 << 5,
        EM = 1 << 6,
        PERCENT = 1 << 7,
        INCH = 1 << 8,
        CM = 1 << 9,
        MM = 1 << 10,
        PT = 1 << 11,
        PC = 1 << 12,
        ABSOLUTE_UNIT = NUMBER | PX | INCH | CM | MM | PT | PC,
        RELATIVE_UNIT = EM | PERCENT,
        LENGTH = PX | EM | INCH | CM | MM | PT | PC,
        LENGTH_PERCENT = LENGTH | PERCENT,
        NUMBER_LENGTH_PERCENT = NUMBER | LENGTH | PERCENT,
    };

    Property() = default;
    template <class T>
    Property(const T& v, Unit u) : value(v), unit(u) {}

    // The value as the style text would write it ("452px", "rgba(255,0,0,255)", "block").
    String ToString() const;
    template <class T>
    T Get() const { return value.Get<T>(); }

    Variant value;
    Unit unit = UNKNOWN;
    const PropertyDefinition* definition = nullptr;
    int specificity = -1;
    String source;        // the style sheet (or document) the value came from
    int source_line_number = 0;
};

// Properties by name, in the order they were set.
class PropertyDictionary {
public:
    void SetProperty(const String& name, const Property& property);
    void RemoveProperty(const String& name);
    const Property* GetProperty(const String& name) const;
    int GetNumProperties() const { return int(properties.size()); }
    const std::vector<std::pair<String, Property>>& GetProperties() const { return properties; }
    // Takes over other's properties where they are at least as specific as ours.
    void Merge(const PropertyDictionary& other, int specificity_offset = 0);

private:
    std::vector<std::pair<String, Property>> properties;
};

// Turns a value's text into a property, or refuses it.
class PropertyParser {
public:
    virtual ~PropertyParser() = default;
    virtual bool ParseValue(Property& property, const String& value, const std::map<String, int>& parameters) const = 0;
};

class PropertyDefinition {
public:
    PropertyDefinition(const String& default_value, bool inherited, bool forces_layout);
    // Adds a parser (by its registered name, with parameters such as the keyword
    // list "none, block"); the default value is parsed again with all parsers so far.
    PropertyDefinition& AddParser(const String& parser_name, const String& parser_parameters = "");
    bool ParseValue(Property& property, const String& value) const;
    // The default value, or null for a property registered without one.
    const Property* GetDefaultValue() const { return has_default ? &default_value : nullptr; }
    bool IsInherited() const { return inherited; }
    bool IsLayoutForced() const { return forces_layout; }
    // The keyword name of a keyword value (the text it was written with).
    String GetKeywordName(int index) const;

private:
    struct ParserEntry {
        const PropertyParser* parser;
        String name;
        std::map<String, int> parameters;
    };
    std::vector<ParserEntry> parsers;
    String default_text;
    Property default_value;
    bool has_default = false;
    bool inherited;
    bool forces_layout;
};

// How a shorthand spreads its values over the properties it stands for.
enum ShorthandType {
    // Each value goes to the first remaining property that accepts it.
    FALL_THROUGH,
    // One value is given to every property; otherwise one value each in order.
    REPLICATE,
    // The box form of four values: top, right, bottom, left, with fewer
    // values repeating as in margins.
    BOX,
};

// A set of properties and shorthands (the style system's, or a decorator's).
class PropertyRegistry {
public:
    PropertyDefinition& RegisterProperty(const String& name, const String& default_value, bool inherited, bool forces_layout);
    const PropertyDefinition* GetProperty(const String& name) const;
    bool RegisterShorthand(const String& name, const String& property_names, ShorthandType type = FALL_THROUGH);
    bool IsShorthand(const String& name) const { return shorthands.count(name) != 0; }
    // The plain properties a shorthand sets (through nested shorthands); empty for no shorthand.
    StringList GetShorthandMembers(const String& name) const;
    // Parses one declaration into the dictionary (a shorthand sets each of its
    // properties); false when the name is unknown or the value invalid, and
    // then nothing is set.
    bool ParsePropertyDeclaration(PropertyDictionary& dictionary, const String& name, const String& value,
                                  const String& source_file = "", int source_line_number = 0) const;
    // Puts every property's default value into the dictionary where it has none.
    void SetPropertyDefaults(PropertyDictionary& dictionary) const;
    const std::map<String, std::unique_ptr<PropertyDefinition>>& GetProperties() const { return properties; }

private:
    struct Shorthand {
        StringList properties;
        ShorthandType type;
    };
    std::map<String, std::unique_ptr<PropertyDefinition>> properties;
    std::map<String, Shorthand> shorthands;
};

// Keyword values of the properties the library itself reads.
enum { DISPLAY_NONE, DISPLAY_BLOCK, DISPLAY_INLINE, DISPLAY_INLINE_BLOCK };
enum { VISIBILITY_VISIBLE, VISIBILITY_HIDDEN };
enum { POSITION_STATIC, POSITION_RELATIVE, POSITION_ABSOLUTE, POSITION_FIXED };
enum { OVERFLOW_VISIBLE, OVERFLOW_HIDDEN, OVERFLOW_AUTO, OVERFLOW_SCROLL };
enum { Z_INDEX_AUTO };

// The style system's properties and parsers.
class StyleSheetProperties {
public:
    // Registers a property of the style system; a property registered
    // without a default value (an empty text) reads as absent where unset.
    static PropertyDefinition& RegisterProperty(const String& name, const String& default_value, bool inherited,
                                                bool forces_layout = false);
    static const PropertyDefinition* GetProperty(const String& name);
    static bool RegisterShorthand(const String& name, const String& property_names, ShorthandType type = FALL_THROUGH);
    // Registers a parser under a name; the registry owns it.
    static bool RegisterParser(const String& name, PropertyParser* parser);
    static const PropertyParser* GetParser(const String& name);
    static bool ParsePropertyDeclaration(PropertyDictionary& dictionary, const String& name, const String& value,
                                         const String& source_file = "", int source_line_number = 0);
    static const PropertyRegistry& GetRegistry();

    // Made on first use with the built-in parsers and properties; dropped at shut-down.
    static void Initialise();
    static void Shutdown();
};

}  // namespace Core
}  // namespace Rocket
