// The element and decorator factory, with the built-in element kinds and the image decorator.
#include <map>

#include "rocket/Core.h"
#include "rocket/internal.h"

namespace Rocket {
namespace Core {

namespace {

// Maps names to instancers and turns tags and decorator types into objects. Registration fills two
// maps that hold a reference to their instancers; the instancing calls look a name up there and
// hand the work to the instancer found. Initialise adds the built-in kinds where a name is still
// free, and Shutdown empties both maps and gives the references back. For an image decorator,
// InstanceDecorator completes the properties with defaults, the instancer loads the texture, and
// the decorator later draws it as one textured quad.
std::map<String, ElementInstancer*> elementinstancers;
std::map<String, DecoratorInstancer*> decoratorinstancers;

class DocumentInstancer : public ElementInstancer {
public:
    Element* InstanceElement(Element*, const String& tag, const XMLAttributes&) override { return new ElementDocument(tag); }
};

// Draws one texture over the element's padding box.
class ImageDecorator : public Decorator {
public:
    int Load(const String& name, const String& sheet_path) { return LoadTexture(name, sheet_path); }
    DecoratorDataHandle GenerateElementData(Element*) override { return 0; }
    void ReleaseElementData(DecoratorDataHandle) override {}
    void RenderElement(Element* element, DecoratorDataHandle) override {
        RenderInterface* render = GetRenderInterface();
        const Texture* texture = GetTexture(0);
        if (!render || !texture) return;
        Vector2f at = element->GetAbsoluteOffset(Box::PADDING);
        Vector2f size = element->GetBox().GetSize(Box::PADDING);
        Vertex v[4];
        // The unit-square corners serve both as texture coordinates and as factors for the
        // position. With an offset of (10, 20) and a size of (100, 50), corner {1, 1} lands at
        // (110, 70).
        const Vector2f corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int n = 0; n < 4; n++) {
            v[n].position = Vector2f(at.x + size.x * corners[n].x, at.y + size.y * corners[n].y);
            v[n].colour = Colourb(255, 255, 255, 255);
            v[n].tex_coord = corners[n];
        }
        // Both triangles share the diagonal from corner 0 to corner 2, so four vertices are
        // enough.
        int indices[6] = {0, 1, 2, 0, 2, 3};
        render->RenderGeometry(v, 4, indices, 6, texture->GetHandle(render), Vector2f());
    }
};

class ImageDecoratorInstancer : public DecoratorInstancer {
public:
    ImageDecoratorInstancer() { RegisterProperty("image-src", "").AddParser("string"); }
    Decorator* InstanceDecorator(const String&, const PropertyDictionary& properties) override {
        const Property* src = properties.GetProperty("image-src");
        if (!src) return nullptr;
        auto* decorator = new ImageDecorator();
        // A negative result counts as a failed load; the caller then gets null instead of a
        // decorator without its texture.
        if (decorator->Load(src->Get<String>(), src->source) < 0) {
            decorator->RemoveReference();
            return nullptr;
        }
        return decorator;
    }
    void ReleaseDecorator(Decorator* decorator) override { delete decorator; }
    void Release() override { delete this; }
};

}  // namespace

Element* Factory::InstanceElement(Element* parent, const String& instancer_name, const String& tag,
                                  const XMLAttributes& attributes) {
    auto it = elementinstancers.find(instancer_name);
    // The lookup falls back from the instancer name to the tag and then to the "*" entry. A plain
    // Element is made when even that is absent, as after Shutdown.
    if (it == elementinstancers.end()) it = elementinstancers.find(tag);
    if (it == elementinstancers.end()) it = elementinstancers.find("*");
    Element* element = nullptr;
    if (it != elementinstancers.end())
        element = it->second->InstanceElement(parent, tag, attributes);
    else
        element = new Element(tag);
    if (!element) return nullptr;
    // Attributes are set before the plugins are notified, so a plugin finds them in place on the
    // new element.
    element->SetAttributes(&attributes);
    PluginRegistry::NotifyElementCreate(element);
    return element;
}

Element* Factory::InstanceElementText(Element*, const String& text) {
    auto* element = new ElementText();
    String translated;
    if (SystemInterface* system = GetSystemInterface())
        system->TranslateString(translated, text);
    else
        translated = text;
    element->SetText(translated);
    PluginRegistry::NotifyElementCreate(element);
    return element;
}

ElementInstancer* Factory::RegisterElementInstancer(const String& name, ElementInstancer* instancer) {
    if (!instancer) return nullptr;
    // The new reference is taken before the old entry's is dropped. Registering the same instancer
    // twice under one name could otherwise release its last reference in between.
    instancer->AddReference();
    auto& slot = elementinstancers[name.ToLower()];
    if (slot) slot->RemoveReference();
    slot = instancer;
    return instancer;
}

DecoratorInstancer* Factory::RegisterDecoratorInstancer(const String& name, DecoratorInstancer* instancer) {
    if (!instancer) return nullptr;
    instancer->AddReference();
    // A new name gets a null slot from operator[], hence the test before the old reference is
    // dropped.
    auto& slot = decoratorinstancers[name.ToLower()];
    if (slot) slot->RemoveReference();
    slot = instancer;
    return instancer;
}

DecoratorInstancer* Factory::GetDecoratorInstancer(const String& name) {
    auto it = decoratorinstancers.find(name.ToLower());
    return it == decoratorinstancers.end() ? nullptr : it->second;
}

Decorator* Factory::InstanceDecorator(const String& type, const PropertyDictionary& properties) {
    DecoratorInstancer* instancer = GetDecoratorInstancer(type);
    if (!instancer) return nullptr;
    // The defaults go into a copy because the caller's dictionary is const and must stay as it
    // was.
    PropertyDictionary complete = properties;
    instancer->GetPropertyRegistry().SetPropertyDefaults(complete);
    Decorator* decorator = instancer->InstanceDecorator(type, complete);
    if (decorator) decorator->SetInstancer(instancer);
    return decorator;
}

void Factory::Initialise() {
    auto add = [](const String& name, ElementInstancer* instancer) {
        RegisterElementInstancer(name, instancer);
        // Registration took a reference for the map, so the one held since creation is given up
        // here and the map keeps the instancer.
        instancer->RemoveReference();
    };
    if (!elementinstancers.count("*")) add("*", new ElementInstancerGeneric<Element>());
    if (!elementinstancers.count("body")) add("body", new DocumentInstancer());
    if (!elementinstancers.count("img")) add("img", new ElementInstancerGeneric<ElementImage>());
    if (!decoratorinstancers.count("image")) {
        auto* image = new ImageDecoratorInstancer();
        RegisterDecoratorInstancer("image", image);
        image->RemoveReference();
    }
}

void Factory::Shutdown() {
    // The entries move to a local map first, so code that runs while an instancer is released and
    // looks into the factory finds an empty map, not a half-released one.
    auto elements = std::move(elementinstancers);
    elementinstancers.clear();
    for (auto& e : elements) e.second->RemoveReference();
    auto decorators = std::move(decoratorinstancers);
    decoratorinstancers.clear();
    for (auto& d : decorators) d.second->RemoveReference();
}

}  // namespace Core
}  // namespace Rocket
