// Style sheets as read from their text (rules of selectors and declarations),
// the decorators they name, and the textures decorators and images draw with.
#pragma once
#include <map>

#include "rocket/Property.h"

namespace Rocket {
namespace Core {

class Element;
class RenderInterface;

// A texture shared by every user of one source; loaded through the render
// interface when first fetched and released with its last user.
class Texture {
public:
    // The shared texture of a source ("images/bar.tga", "tile:12"), resolved
    // against the path of the file that names it; null when it cannot be loaded.
    static Texture* Fetch(const String& source, const String& source_path = "");
    void AddReference() { ++users; }
    void RemoveReference();
    TextureHandle GetHandle(RenderInterface* render_interface = nullptr) const { (void)render_interface; return handle; }
    Vector2i GetDimensions(RenderInterface* render_interface = nullptr) const { (void)render_interface; return dimensions; }
    const String& GetSource() const { return source; }
    // Releases every texture still held (at shut-down).
    static void ReleaseAll();
    // Takes a texture made from pixels (as font glyph atlases are) into the same bookkeeping.
    static Texture* Generate(const String& name, const byte* rgba, const Vector2i& dimensions);

private:
    // Records a texture the render interface has made under the name, with one user.
    static Texture* Adopt(const String& name, TextureHandle handle, const Vector2i& dimensions);

    String source;
    TextureHandle handle = 0;
    Vector2i dimensions;
    int users = 0;
};

class DecoratorInstancer;
struct StyleSheetIndex;

// Draws part of an element (its background, an animation) as a style sheet says.
class Decorator : public ReferenceCountable {
public:
    Decorator();
    ~Decorator() override;
    // Per-element data the decorator keeps; 0 for none.
    virtual DecoratorDataHandle GenerateElementData(Element* element) = 0;
    virtual void ReleaseElementData(DecoratorDataHandle element_data) = 0;
    virtual void RenderElement(Element* element, DecoratorDataHandle element_data) = 0;

    float GetZIndex() const { return z_index; }
    void SetZIndex(float z) { z_index = z; }
    int GetSpecificity() const { return specificity; }
    void SetSpecificity(int s) { specificity = s; }
    // The instancer that made the decorator and gets it back with its last reference.
    void SetInstancer(DecoratorInstancer* instancer);

protected:
    // Loads a texture (its name resolved against rcss_path) into the decorator's
    // list; returns its index, or -1 when it could not be loaded.
    int LoadTexture(const String& texture_name, const String& rcss_path);
    const Texture* GetTexture(int index = 0) const;
    void OnReferenceDeactivate() override;

private:
    std::vector<Texture*> textures;
    DecoratorInstancer* instancer = nullptr;
    float z_index = 0;
    int specificity = -1;
};

// Makes decorators of one kind from the properties a style sheet gives it.
class DecoratorInstancer : public ReferenceCountable {
public:
    ~DecoratorInstancer() override = default;
    // A decorator for the properties, or null when they do not make one.
    virtual Decorator* InstanceDecorator(const String& name, const PropertyDictionary& properties) = 0;
    virtual void ReleaseDecorator(Decorator* decorator) = 0;
    // Frees the instancer itself, once the last reference is gone.
    virtual void Release() = 0;
    const PropertyRegistry& GetPropertyRegistry() const { return properties; }

protected:
    PropertyDefinition& RegisterProperty(const String& property_name, const String& default_value);
    void RegisterShorthand(const String& shorthand_name, const String& property_names, ShorthandType type = FALL_THROUGH);
    void OnReferenceDeactivate() override { Release(); }

private:
    PropertyRegistry properties;
};

// One rule of a style sheet: its selectors as written and its declarations.
struct StyleSheetRule {
    StringList selectors;
    PropertyDictionary properties;
    // Decorators the rule names, by decorator name (the "NAME" of "NAME-decorator");
    // null for "none", which takes the name's decorator away.
    std::vector<std::pair<String, Decorator*>> decorators;
    int order = 0;  // position among all rules of the sheet
    int line = 0;
};

// A style sheet: the rules of every linked and inline sheet of a document, in order.
class StyleSheet {
public:
    StyleSheet() = default;
    ~StyleSheet();
    StyleSheet(const StyleSheet&) = delete;
    StyleSheet& operator=(const StyleSheet&) = delete;

    // Reads style text; source_path names the file the text comes from and
    // is what relative image names are resolved against. Declarations that
    // do not parse are skipped; never fails.
    void LoadStyleSheet(const String& text, const String& source_path);
    // Appends another sheet's rules after this one's (the other is emptied).
    void MergeStyleSheet(StyleSheet& other);
    const std::vector<StyleSheetRule>& GetRules() const { return rules; }
    // Gives every element of the tree under root (root included) the
    // properties and decorators of the rules whose selectors match it: more
    // specific selectors win, and of equal ones the later rule.
    void ApplyTo(Element* root) const;

private:
    std::vector<StyleSheetRule> rules;
    // The rules' selectors compiled for matching, made when first needed.
    mutable std::unique_ptr<StyleSheetIndex> index;
};

}  // namespace Core
}  // namespace Rocket
