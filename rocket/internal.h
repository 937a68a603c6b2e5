// Bookkeeping shared by the library's own modules: who owns an element that
// is in no tree, and when elements taken out of a tree are destroyed.
#pragma once
#include <map>
#include <memory>

#include "rocket/Context.h"

namespace Rocket {
namespace Core {

struct ElementInternals {
    // A new element belongs to nobody until a tree takes it.
    static void RegisterOrphan(Element* element);
    static void ForgetOrphan(Element* element);
    // Ownership of an element about to enter a tree: from the orphans or from
    // those waiting for destruction; null when something else owns it.
    static std::unique_ptr<Element> Adopt(Element* element);
    // Keeps an element taken out of a tree until nothing can be using it.
    static void ReleaseLater(std::unique_ptr<Element> element);
    // Destroys the elements waiting, unless an event is being dispatched.
    static void FlushReleased();
    // Destroys everything waiting and every orphan (at shut-down).
    static void DestroyAll();
    static void BeginDispatch();
    static void EndDispatch();
    static bool IsOwnedByTree(const Element* element) { return element->in_tree_owned; }
    static void SetRootContext(Element* element, Context* context) { element->root_context = context; }
};

// One compound selector ("div#menu.item:hover") and how it joins the one
// before it in a selector (' ' for a descendant, '>' for a child).
struct SimpleSelector {
    String tag;  // empty for any
    String id;
    StringList classes;
    StringList pseudo_classes;
    char combinator = ' ';
};

struct CompiledSelector {
    std::vector<SimpleSelector> parts;  // left to right
    int specificity = 0;
    int rule = 0;  // index in the sheet's rules
};

// A sheet's selectors by what their last part needs: an id, a class, a tag, or nothing.
struct StyleSheetIndex {
    std::vector<CompiledSelector> selectors;
    std::map<String, std::vector<int>> by_id, by_class, by_tag;
    std::vector<int> universal;
};

// Lays out a document in a containing block of the given size (the context's).
void LayoutDocument(ElementDocument* document, const Vector2f& containing_block);
// Draws a document's visible elements through the render interface.
void RenderDocument(ElementDocument* document, RenderInterface* render_interface);

// Properties from a "style" attribute's text ("a: b; c: d"); declarations
// that do not parse are skipped.
void ParseInlineStyle(PropertyDictionary& properties, const String& style, const String& source);

}  // namespace Core
}  // namespace Rocket
