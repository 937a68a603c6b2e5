// Making elements and decorators by name, plugins, and tree searches.
#pragma once
#include "rocket/Context.h"

namespace Rocket {
namespace Core {

// Makes the elements of one or more tags.
class ElementInstancer : public ReferenceCountable {
public:
    ~ElementInstancer() override = default;
    virtual Element* InstanceElement(Element* parent, const String& tag, const XMLAttributes& attributes) = 0;
    virtual void ReleaseElement(Element* element) { delete element; }
    virtual void Release() { delete this; }

protected:
    void OnReferenceDeactivate() override { Release(); }
};

// Makes elements of one class for any tag.
template <class T>
class ElementInstancerGeneric : public ElementInstancer {
public:
    Element* InstanceElement(Element*, const String& tag, const XMLAttributes&) override { return new T(tag); }
};

class Factory {
public:
    // A new element for the tag, made by the instancer registered under
    // instancer_name (then under tag, then the plain element) with the
    // attributes set. It belongs to the caller until it is put into a tree.
    static Element* InstanceElement(Element* parent, const String& instancer_name, const String& tag,
                                    const XMLAttributes& attributes);
    // A text node holding the text as it is.
    static Element* InstanceElementText(Element* parent, const String& text);
    // Registers an instancer for a tag (taking a reference); returns it.
    static ElementInstancer* RegisterElementInstancer(const String& name, ElementInstancer* instancer);
    static DecoratorInstancer* RegisterDecoratorInstancer(const String& name, DecoratorInstancer* instancer);
    static DecoratorInstancer* GetDecoratorInstancer(const String& name);
    // A decorator of the named kind from the declarations the style sheet
    // gave it (names without the decorator's prefix); null when the kind is
    // unknown or the instancer refuses.
    static Decorator* InstanceDecorator(const String& type, const PropertyDictionary& properties);

    static void Initialise();
    static void Shutdown();
};

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual void OnInitialise() {}
    virtual void OnShutdown() {}
    virtual void OnContextCreate(Context* /*context*/) {}
    virtual void OnContextDestroy(Context* /*context*/) {}
    virtual void OnDocumentOpen(Context* /*context*/, const String& /*document_path*/) {}
    virtual void OnDocumentLoad(ElementDocument* /*document*/) {}
    virtual void OnDocumentUnload(ElementDocument* /*document*/) {}
    virtual void OnElementCreate(Element* /*element*/) {}
    virtual void OnElementDestroy(Element* /*element*/) {}
};

// Registers a plugin (not owned); it hears of everything from then on, and
// of OnInitialise when the library is initialised later.
void RegisterPlugin(Plugin* plugin);

// The registered plugins, told in the order they were registered.
struct PluginRegistry {
    static void NotifyInitialise();
    static void NotifyShutdown();
    static void NotifyContextCreate(Context* context);
    static void NotifyContextDestroy(Context* context);
    static void NotifyDocumentOpen(Context* context, const String& document_path);
    static void NotifyDocumentLoad(ElementDocument* document);
    static void NotifyDocumentUnload(ElementDocument* document);
    static void NotifyElementCreate(Element* element);
    static void NotifyElementDestroy(Element* element);
};

class ElementUtilities {
public:
    // The first element with the id under root (root included), breadth-first.
    static Element* GetElementById(Element* root, const String& id);
    // Every element of the tag under root (root excluded), breadth-first.
    static void GetElementsByTagName(ElementList& elements, Element* root, const String& tag);
};

}  // namespace Core
}  // namespace Rocket
