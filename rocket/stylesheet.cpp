// Style sheet text into rules, the decorators rules name, and shared textures.
#include <cctype>
#include <map>

#include "rocket/Core.h"
#include "rocket/internal.h"

namespace Rocket {
namespace Core {

namespace {

// Turns style sheet text into rules, builds the decorators those rules name, and shares textures
// through one table keyed by path or generated name. Loading strips comments, cuts the text into
// brace-matched blocks and offers each declaration to the property parser; what the parser refuses
// is then searched for decorators and their parameters. A rule holds one reference on each of its
// decorators, and a decorator holds one for each texture it loaded. The texture table holds bare
// pointers without a reference of its own, so the last release of a texture must also erase its
// entry.
std::map<String, Texture*> textures;

// The casts matter because isspace is undefined for negative char values. Text of blanks alone
// ends with b equal to the size, for which Substring gives an empty string.
String trim(const String& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) b++;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) e--;
    return s.Substring(b, e - b);
}

// Collapses runs of blanks into one space.
String collapse(const String& s) {
    String out;
    bool blank = false;
    for (char c : trim(s)) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = true;
            continue;
        }
        // The space is written only once a further character arrives, and the text was trimmed
        // first, so none appears at either end.
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

}  // namespace

// Hands the caller one reference: a texture already in the table gains a user, a new one starts
// with one. A failed load is not recorded, so the next call tries again.
Texture* Texture::Fetch(const String& source, const String& source_path) {
    String path = source;
    // The joined path is both the table key and what the renderer loads; without a system
    // interface the source serves unchanged.
    if (SystemInterface* system = GetSystemInterface()) system->JoinPath(path, source_path, source);
    auto it = textures.find(path);
    if (it != textures.end()) {
        it->second->AddReference();
        return it->second;
    }
    RenderInterface* render = GetRenderInterface();
    if (!render) return nullptr;
    TextureHandle handle = 0;
    Vector2i dimensions;
    if (!render->LoadTexture(handle, dimensions, path)) {
        Log::Message(Log::LT_WARNING, "Failed to load texture from %s.", path.c_str());
        return nullptr;
    }
    return Adopt(path, handle, dimensions);
}

// A name already in the table is refused rather than shared, since Adopt would replace the entry.
// Names and file paths live in the same table.
Texture* Texture::Generate(const String& name, const byte* rgba, const Vector2i& dimensions) {
    RenderInterface* render = GetRenderInterface();
    if (!render || textures.count(name)) return nullptr;
    TextureHandle handle = 0;
    if (!render->GenerateTexture(handle, rgba, dimensions)) return nullptr;
    return Adopt(name, handle, dimensions);
}

// Takes over a handle the renderer has already made. The name must not be in the table yet; the
// single user counted here belongs to whoever receives the pointer.
Texture* Texture::Adopt(const String& name, TextureHandle handle, const Vector2i& dimensions) {
    auto* texture = new Texture();
    texture->source = name;
    texture->handle = handle;
    texture->dimensions = dimensions;
    texture->users = 1;
    textures[name] = texture;
    return texture;
}

void Texture::RemoveReference() {
    if (--users > 0) return;
    if (RenderInterface* render = GetRenderInterface()) render->ReleaseTexture(handle);
    // Erased before the delete, because the key is read from this object and the entry would
    // otherwise dangle.
    textures.erase(source);
    delete this;
}

// Frees the textures whatever their user counts, so pointers still held elsewhere must not be
// followed afterwards.
void Texture::ReleaseAll() {
    auto all = std::move(textures);
    textures.clear();
    RenderInterface* render = GetRenderInterface();
    for (auto& t : all) {
        if (render) render->ReleaseTexture(t.second->handle);
        delete t.second;
    }
}

Decorator::Decorator() = default;

Decorator::~Decorator() {
    // Textures still registered go with the decorator; ReleaseAll may have taken them.
    for (Texture* t : textures) {
        bool live = false;
        // Only pointer values are compared, because t may already have been deleted. The full
        // qualification is needed since the member list of the same name hides the table.
        for (auto& entry : Rocket::Core::textures) live = live || entry.second == t;
        if (live) t->RemoveReference();
    }
}

// The result is a position in this decorator's list, or -1 on failure, which GetTexture answers
// with null. Loading one texture twice takes two positions and two references, matching the two
// releases in the destructor.
int Decorator::LoadTexture(const String& texture_name, const String& rcss_path) {
    Texture* t = Texture::Fetch(texture_name, rcss_path);
    if (!t) return -1;
    textures.push_back(t);
    return int(textures.size()) - 1;
}

const Texture* Decorator::GetTexture(int index) const {
    if (index < 0 || index >= int(textures.size())) return nullptr;
    return textures[size_t(index)];
}

void Decorator::SetInstancer(DecoratorInstancer* instancer_) {
    // The new instancer is referenced before the old one is let go, so setting the same one again
    // cannot drop its last reference in between.
    if (instancer_) instancer_->AddReference();
    if (instancer) instancer->RemoveReference();
    instancer = instancer_;
}

void Decorator::OnReferenceDeactivate() {
    // The pointer is copied out because this object may be gone after ReleaseDecorator. The
    // instancer's reference is dropped last, so it outlives that call.
    DecoratorInstancer* owner = instancer;
    instancer = nullptr;
    if (!owner) {
        delete this;
        return;
    }
    owner->ReleaseDecorator(this);
    owner->RemoveReference();
}

PropertyDefinition& DecoratorInstancer::RegisterProperty(const String& property_name, const String& default_value) {
    return properties.RegisterProperty(property_name, default_value, false, false);
}

void DecoratorInstancer::RegisterShorthand(const String& shorthand_name, const String& property_names, ShorthandType type) {
    properties.RegisterShorthand(shorthand_name, property_names, type);
}

// Gives back the reference each rule holds; an entry is null where the rule said "none".
StyleSheet::~StyleSheet() {
    index.reset();
    for (StyleSheetRule& rule : rules)
        for (auto& d : rule.decorators)
            if (d.second) d.second->RemoveReference();
}

void StyleSheet::MergeStyleSheet(StyleSheet& other) {
    index.reset();
    other.index.reset();
    int base = int(rules.size());
    for (StyleSheetRule& rule : other.rules) {
        // Shifts the incoming rules behind those already here: with three rules present, the other
        // sheet's order 0 becomes 3.
        rule.order += base;
        rules.push_back(std::move(rule));
    }
    other.rules.clear();
}

namespace {

// A declaration the property parser turned down: name in lower case, value in its original case,
// line as counted in the source.
struct Declaration {
    String name, value;
    int line;
};

// Instances the decorators a rule names from the declarations that carry
// their prefix ("frame-decorator: x" takes "frame-delay: 0.1" as "delay").
void makedecorators(StyleSheetRule& rule, const std::vector<Declaration>& unparsed, const String& source_path) {
    for (const Declaration& d : unparsed) {
        const String suffix = "-decorator";
        // The name must be longer than the suffix, so a bare "-decorator" with no prefix is passed
        // over.
        if (d.name.size() <= suffix.size() || d.name.compare(d.name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        String prefix = d.name.Substring(0, d.name.size() - suffix.size());
        String type = d.value.ToLower();
        DecoratorInstancer* instancer = Factory::GetDecoratorInstancer(type);
        Decorator* decorator = nullptr;
        if (!instancer) {
            if (type != "none") {
                Log::Message(Log::LT_WARNING, "Unknown decorator type '%s' in %s.", type.c_str(), source_path.c_str());
                continue;
            }
        } else {
            PropertyDictionary properties;
            for (const Declaration& p : unparsed) {
                // Scans all refused declarations, so parameters may stand before or after the
                // decorator line. Prefix "frame" matches whatever starts with "frame-", so
                // "frame-top-delay" is passed on as "top-delay".
                if (p.name.size() <= prefix.size() + 1 || p.name.compare(0, prefix.size() + 1, prefix + "-") != 0) continue;
                String own = p.name.Substring(prefix.size() + 1);
                if (own == "decorator") continue;
                instancer->GetPropertyRegistry().ParsePropertyDeclaration(properties, own, p.value, source_path, p.line);
            }
            decorator = Factory::InstanceDecorator(type, properties);
            if (!decorator) continue;
        }
        // "none" is kept as an empty entry: it takes away a less specific rule's decorator of that name.
        bool replaced = false;
        for (auto& existing : rule.decorators) {
            if (existing.first == prefix) {
                // The rule gives up its reference on the decorator being replaced. None is added
                // for the new one: the rule keeps the reference it came with.
                if (existing.second) existing.second->RemoveReference();
                existing.second = decorator;
                replaced = true;
                break;
            }
        }
        if (!replaced) rule.decorators.emplace_back(prefix, decorator);
    }
}

}  // namespace

// Appends to the rules already held. Nothing is returned: text that does not form a block with a
// selector simply adds no rule.
void StyleSheet::LoadStyleSheet(const String& text, const String& source_path) {
    index.reset();
    const size_t n = text.size();
    // Text with comments removed, keeping line breaks for line numbers.
    String clean;
    clean.reserve(n);
    for (size_t k = 0; k < n; k++) {
        if (text[k] == '/' && k + 1 < n && text[k + 1] == '*') {
            size_t end = text.find("*/", k + 2);
            size_t stop = end == String::npos ? n : end + 2;
            for (size_t j = k; j < stop; j++)
                if (text[j] == '\n') clean += '\n';
            k = stop - 1;
            continue;
        }
        clean += text[k];
    }
    const String& t = clean;
    const size_t m = t.size();
    size_t pos = 0;
    int line = 1;
    // The one place where pos moves, so that line stays the line number at pos.
    auto step = [&](size_t to) {
        for (; pos < to && pos < m; pos++)
            if (t[pos] == '\n') line++;
    };
    while (pos < m) {
        size_t open = t.find('{', pos);
        if (open == String::npos) break;
        String selector_text = t.Substring(pos, open - pos);
        // Ends up as the line of the opening brace, not of the first selector.
        int rule_line = line;
        for (size_t k = pos; k < open; k++)
            if (t[k] == '\n') rule_line++;
        // The block ends at its matching brace.
        size_t close = open + 1;
        int depth = 1;
        // Leaves close just past the matching brace: for "{a{b}c}" it stops at 7 and the body is
        // "a{b}c". Inner blocks stay in the body, so an '@' block is skipped whole.
        for (; close < m && depth > 0; close++) {
            if (t[close] == '{') depth++;
            if (t[close] == '}') depth--;
        }
        size_t body_end = depth == 0 ? close - 1 : m;
        String body = t.Substring(open + 1, body_end - open - 1);
        step(open + 1);
        String selectors = trim(selector_text);
        if (!selectors.empty() && selectors[0] != '@') {
            StyleSheetRule rule;
            rule.line = rule_line;
            rule.order = int(rules.size());
            String part;
            // The added comma flushes the last selector; empty parts, as in "a,,b", are dropped.
            for (char c : selectors + ",") {
                if (c == ',') {
                    String s = collapse(part);
                    if (!s.empty()) rule.selectors.push_back(s);
                    part.clear();
                } else {
                    part += c;
                }
            }
            std::vector<Declaration> unparsed;
            int decl_line = line;
            String decl;
            // The added semicolon flushes a last declaration that lacks one. Only the first colon
            // splits name from value, so values may contain colons.
            for (char c : body + ";") {
                if (c == ';') {
                    size_t colon = decl.find(':');
                    if (colon != String::npos) {
                        String name = trim(decl.Substring(0, colon)).ToLower();
                        String value = trim(decl.Substring(colon + 1));
                        // Line breaks before the colon count towards this declaration; those of
                        // the whole text are added to decl_line afterwards, even when it had no
                        // colon.
                        int at = decl_line;
                        for (char d : decl.Substring(0, colon))
                            if (d == '\n') at++;
                        if (!name.empty() &&
                            !StyleSheetProperties::ParsePropertyDeclaration(rule.properties, name, value, source_path, at))
                            unparsed.push_back({name, value, at});
                    }
                    for (char d : decl)
                        if (d == '\n') decl_line++;
                    decl.clear();
                } else {
                    decl += c;
                }
            }
            // Runs after the whole body is read, since a decorator's parameters may follow it.
            makedecorators(rule, unparsed, source_path);
            // A selector text of commas alone yields no selectors. Such a rule is not stored, so
            // the sheet's destructor would not release its decorators; that happens here.
            if (!rule.selectors.empty()) rules.push_back(std::move(rule));
            else
                for (auto& d : rule.decorators)
                    if (d.second) d.second->RemoveReference();
        }
        step(depth == 0 ? close : m);
    }
}

}  // namespace Core
}  // namespace Rocket
