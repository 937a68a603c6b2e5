// Elements of a document tree: attributes, classes, inline properties, children,
// events, focus, box data and program data attached to an element.
#pragma once
#include <memory>

#include "rocket/Property.h"
#include "rocket/Types.h"

namespace Rocket {
namespace Core {

class Context;
class Element;
class RenderInterface;
class ElementDocument;
class EventListener;
class Decorator;
class FontFaceHandle;

// The box of an element: content size and the padding, border and margin edges
// around it. Layout fills it; the element's offset places its border box.
class Box {
public:
    enum Area { MARGIN = 0, BORDER = 1, PADDING = 2, CONTENT = 3, NUM_AREAS = 3 };
    enum Edge { TOP = 0, RIGHT = 1, BOTTOM = 2, LEFT = 3, NUM_EDGES = 4 };

    Box() = default;
    explicit Box(const Vector2f& content_) : content(content_) {}

    // The top-left of an area, relative to the top-left of the border area.
    Vector2f GetPosition(Area area = CONTENT) const;
    // The size of an area: the content plus the edges outside it up to that area.
    Vector2f GetSize(Area area = CONTENT) const;
    void SetContent(const Vector2f& content_) { content = content_; }
    void SetEdge(Area area, Edge edge, float size) { edges[area][edge] = size; }
    float GetEdge(Area area, Edge edge) const { return edges[area][edge]; }
    // The sum of the edges from an area inwards to the content.
    float GetCumulativeEdge(Area area, Edge edge) const;
    bool operator==(const Box& o) const;

private:
    Vector2f content;
    float edges[NUM_AREAS][NUM_EDGES] = {};
};

class Event {
public:
    enum EventPhase { PHASE_UNKNOWN = 0, PHASE_CAPTURE = 1, PHASE_TARGET = 2, PHASE_BUBBLE = 4 };

    Event(Element* target, const String& type, const Dictionary& parameters, bool interruptible);

    const String& GetType() const { return type; }
    Element* GetTargetElement() const { return target_element; }
    Element* GetCurrentElement() const { return current_element; }
    EventPhase GetPhase() const { return phase; }
    const Dictionary* GetParameters() const { return &parameters; }
    template <class T>
    T GetParameter(const String& key, const T& default_value) const { return parameters.Get(key, default_value); }
    // Stops the event going to further elements (only for interruptible events).
    void StopPropagation() { if (interruptible) interrupted = true; }
    bool IsPropagating() const { return !interrupted; }
    bool IsInterruptible() const { return interruptible; }

    void SetCurrentElement(Element* e) { current_element = e; }
    void SetPhase(EventPhase p) { phase = p; }

private:
    String type;
    Element* target_element;
    Element* current_element;
    EventPhase phase = PHASE_UNKNOWN;
    Dictionary parameters;
    bool interruptible;
    bool interrupted = false;
};

class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void ProcessEvent(Event& event) = 0;
    virtual void OnAttach(Element* /*element*/) {}
    virtual void OnDetach(Element* /*element*/) {}
};

class ElementStyle;

class Element {
public:
    explicit Element(const String& tag);
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // Reference counting as callers of the library expect it. Elements in a
    // tree belong to it and these change nothing; an element that was never
    // put into a tree goes away with its last reference.
    void AddReference();
    void RemoveReference();

    const String& GetTagName() const { return tag; }
    const String& GetId() const { return id; }
    void SetId(const String& id);

    // Attributes. A valueless attribute holds the empty string.
    Variant* GetAttribute(const String& name);
    const Variant* GetAttribute(const String& name) const;
    template <class T>
    T GetAttribute(const String& name, const T& default_value) const {
        return attributes.Get(name, default_value);
    }
    bool HasAttribute(const String& name) const { return attributes.Get(name) != nullptr; }
    template <class T>
    void SetAttribute(const String& name, const T& value) { SetAttributeVariant(name, Variant(value)); }
    void SetAttribute(const String& name, const char* value) { SetAttributeVariant(name, Variant(String(value))); }
    void RemoveAttribute(const String& name);
    void SetAttributes(const XMLAttributes* attributes);
    int GetNumAttributes() const { return attributes.Size(); }
    bool IterateAttributes(int& index, String& name, String& value) const;
    const Dictionary& GetAttributes() const { return attributes; }

    // Classes.
    void SetClass(const String& class_name, bool activate);
    bool IsClassSet(const String& class_name) const;
    void SetClassNames(const String& class_names);
    String GetClassNames() const;
    // Pseudo-classes (hover, focus, active) the context keeps.
    void SetPseudoClass(const String& pseudo_class, bool activate);
    bool IsPseudoClassSet(const String& pseudo_class) const;

    // Inline properties. SetProperty parses the value and is false (setting
    // nothing) for an unknown property or an invalid value.
    bool SetProperty(const String& name, const String& value);
    bool SetProperty(const String& name, const Property& property);
    void RemoveProperty(const String& name);
    // The property's value for this element: inline, then the style sheets',
    // then the parent's for inherited properties, then the default; null
    // when none applies.
    const Property* GetProperty(const String& name);
    template <class T>
    T GetProperty(const String& name) {
        const Property* p = GetProperty(name);
        return p ? p->Get<T>() : T{};
    }
    const Property* GetLocalProperty(const String& name) const;
    const PropertyDictionary& GetLocalProperties() const;
    ElementStyle* GetStyle() { return style.get(); }

    // Markup of the children, and replacing them by parsed markup.
    String GetInnerRML() const;
    void GetInnerRML(String& content) const { content = GetInnerRML(); }
    void SetInnerRML(const String& rml);
    // Replaces the children by one text node holding the text as it is: no
    // markup or entity in it is read.
    void SetInnerText(const String& text);

    // Tree.
    Element* GetParentNode() const { return parent; }
    Context* GetContext() const;
    // The render interface of the element's context (the installed one outside a context).
    RenderInterface* GetRenderInterface() const;
    ElementDocument* GetOwnerDocument();
    int GetNumChildren() const { return int(children.size()); }
    Element* GetChild(int index) const;
    Element* GetFirstChild() const { return GetChild(0); }
    Element* GetLastChild() const { return GetChild(GetNumChildren() - 1); }
    Element* GetNextSibling() const;
    Element* GetPreviousSibling() const;
    bool HasChildNodes() const { return !children.empty(); }
    // Moves element (out of any tree it is in) to the end of the children.
    void AppendChild(Element* element);
    // Inserts before adjacent_element, or appends when that is no child.
    void InsertBefore(Element* element, Element* adjacent_element);
    // Puts inserted where replaced was; replaced is removed. False when replaced is no child.
    bool ReplaceChild(Element* inserted_element, Element* replaced_element);
    // Takes the child out of the tree; it is destroyed once nothing can be
    // using it (at the context's next update). False when it is no child.
    bool RemoveChild(Element* element);
    // The first element with the id, breadth-first, this element included.
    Element* GetElementById(const String& id);
    void GetElementsByTagName(ElementList& elements, const String& tag);

    // Events. Listeners are not owned.
    void AddEventListener(const String& event, EventListener* listener, bool in_capture_phase = false);
    void RemoveEventListener(const String& event, EventListener* listener, bool in_capture_phase = false);
    // Sends an event through capture, target and bubble; true when no listener stopped it.
    bool DispatchEvent(const String& event, const Dictionary& parameters, bool interruptible = false);
    // Called for every event that reaches this element in the target and bubble phases.
    virtual void ProcessEvent(Event& event);

    // Focus.
    bool Focus();
    void Blur();
    void Click();
    // The element's innermost focused descendant (itself when none).
    Element* GetFocusLeafNode();
    Element* GetFocusChild() const { return focus_child; }

    // Visibility from the "visibility" property; false with display none.
    bool IsVisible();
    float GetZIndex();

    // Box data, filled by layout. Reading it lays the element's document out
    // first when the document changed since it was last laid out.
    const Box& GetBox() const { EnsureLayout(); return box; }
    void SetBox(const Box& box_) { box = box_; }
    void SetOffset(const Vector2f& offset, Element* offset_parent, bool offset_fixed = false);
    Vector2f GetRelativeOffset(Box::Area area = Box::CONTENT) const;
    Vector2f GetAbsoluteOffset(Box::Area area = Box::CONTENT) const;
    Element* GetOffsetParent() const { return offset_parent; }
    float GetAbsoluteLeft() const { return GetAbsoluteOffset(Box::BORDER).x; }
    float GetAbsoluteTop() const { return GetAbsoluteOffset(Box::BORDER).y; }
    float GetOffsetLeft() const { EnsureLayout(); return relative_offset.x; }
    float GetOffsetTop() const { EnsureLayout(); return relative_offset.y; }
    float GetOffsetWidth() const { EnsureLayout(); return box.GetSize(Box::BORDER).x; }
    float GetOffsetHeight() const { EnsureLayout(); return box.GetSize(Box::BORDER).y; }
    float GetClientLeft() const { EnsureLayout(); return box.GetEdge(Box::BORDER, Box::LEFT); }
    float GetClientTop() const { EnsureLayout(); return box.GetEdge(Box::BORDER, Box::TOP); }
    float GetClientWidth() const { EnsureLayout(); return box.GetSize(Box::PADDING).x; }
    float GetClientHeight() const { EnsureLayout(); return box.GetSize(Box::PADDING).y; }
    // The extent of the content (what layout found inside the padding box).
    void SetContentBox(const Vector2f& content_offset, const Vector2f& content_size);
    float GetScrollLeft() const { return scroll_offset.x; }
    float GetScrollTop() const { return scroll_offset.y; }
    // Scroll positions are kept within 0 .. scroll size - client size.
    void SetScrollLeft(float scroll_left);
    void SetScrollTop(float scroll_top);
    float GetScrollWidth() const;
    float GetScrollHeight() const;
    // The innermost visible element whose border box holds the point, or null.
    Element* GetElementAtPoint(const Vector2f& point);

    // Program data attached to the element under a name and read back only as
    // the type it was set with. Not owned; null removes it.
    template <class T>
    void SetData(const String& name, T* data) { SetDataSlot(name, TypeKey<T>(), data); }
    template <class T>
    T* GetData(const String& name) const { return static_cast<T*>(GetDataSlot(name, TypeKey<T>())); }

    // Lines of text layout placed for the element (a text node's words, a
    // control's value): each starts on its baseline, relative to the
    // element's content area, drawn in the font and colour given with them.
    struct TextRun {
        String text;
        Vector2f position;
        float width = 0;
    };
    const std::vector<TextRun>& GetTextRuns() const { return text_runs; }
    FontFaceHandle* GetTextFont() const { return text_font; }
    const Colourb& GetTextColour() const { return text_colour; }
    void SetTextRuns(std::vector<TextRun> runs, FontFaceHandle* font, const Colourb& colour) {
        text_runs = std::move(runs);
        text_font = font;
        text_colour = colour;
    }

    bool IsDocument() const { return is_document; }
    bool IsText() const { return tag == "#text"; }

    // Writes the element and its children as markup.
    virtual void GetRML(String& content) const;

protected:
    // Called after attributes change, with their names.
    virtual void OnAttributeChange(const AttributeNameList& changed_attributes);
    bool is_document = false;

private:
    friend class Context;
    friend class ElementDocument;
    friend class Factory;
    friend struct ElementInternals;

    template <class T>
    static const void* TypeKey() {
        static const char key = 0;
        return &key;
    }
    void SetDataSlot(const String& name, const void* type, void* data);
    // Marks the element's document as needing layout; lays out a marked document.
    void DirtyLayout();
    void EnsureLayout() const;
    void* GetDataSlot(const String& name, const void* type) const;
    void SetAttributeVariant(const String& name, const Variant& value);
    void WriteStyleAttribute();
    void Detach(std::unique_ptr<Element>& out, Element* child, bool leaving_context = true);

    String tag;
    String id;
    Dictionary attributes;
    StringList classes;
    StringList pseudo_classes;
    std::unique_ptr<ElementStyle> style;
    Element* parent = nullptr;
    std::vector<std::unique_ptr<Element>> children;
    Context* root_context = nullptr;  // set on a context's root element only
    Element* focus_child = nullptr;

    struct Listener {
        String event;
        EventListener* listener;
        bool capture;
    };
    std::vector<Listener> listeners;

    struct DataSlot {
        String name;
        const void* type;
        void* data;
    };
    std::vector<DataSlot> data_slots;

    Box box;
    Vector2f relative_offset;
    Element* offset_parent = nullptr;
    bool offset_fixed = false;
    Vector2f content_offset, content_size;
    Vector2f scroll_offset;
    std::vector<TextRun> text_runs;
    FontFaceHandle* text_font = nullptr;
    Colourb text_colour;
    bool layout_dirty = false;   // on a document: changed since laid out
    bool in_tree_owned = false;  // a tree or the library holds it
    bool writing_style = false;
};

// The style of one element: its inline properties and those the style
// sheets give it, with inheritance and defaults behind them.
class ElementStyle {
public:
    explicit ElementStyle(Element* element_) : element(element_) {}
    ~ElementStyle();
    ElementStyle(const ElementStyle&) = delete;
    ElementStyle& operator=(const ElementStyle&) = delete;
    const Property* GetProperty(const String& name);
    const Property* GetLocalProperty(const String& name) const { return local.GetProperty(name); }
    bool SetProperty(const String& name, const String& value);
    bool SetProperty(const String& name, const Property& property);
    void RemoveProperty(const String& name);
    void ClearLocalProperties() { local = PropertyDictionary(); }
    const PropertyDictionary& GetLocalProperties() const { return local; }
    // The properties the style sheets give the element (filled by the cascade).
    void SetDefinitionProperties(const PropertyDictionary& properties) { definition = properties; }
    const PropertyDictionary& GetDefinitionProperties() const { return definition; }
    // The decorators the style sheets give the element, by decorator name,
    // each with the data it keeps for the element. A decorator that stays
    // keeps its data; the others' data is released.
    struct DecoratorUse {
        String name;
        Decorator* decorator;
        uintptr_t data;
    };
    void SetDecorators(const std::vector<std::pair<String, Decorator*>>& decorators);
    const std::vector<DecoratorUse>& GetDecorators() const { return decorators; }

private:
    Element* element;
    PropertyDictionary local;
    PropertyDictionary definition;
    std::vector<DecoratorUse> decorators;
};

// A text node. Its text is written escaped in markup.
class ElementText : public Element {
public:
    ElementText() : Element("#text") {}
    const String& GetText() const { return text; }
    void SetText(const String& text_) { text = text_; }
    void GetRML(String& content) const override;

private:
    String text;
};

// An image element; its texture is fetched from "src" when it is first needed.
class ElementImage : public Element {
public:
    explicit ElementImage(const String& tag) : Element(tag) {}
    ~ElementImage() override;
    // The image's texture handle and size (loaded on the first call after "src" changes); 0 when it failed.
    TextureHandle GetTextureHandle(Vector2i* dimensions = nullptr);

protected:
    void OnAttributeChange(const AttributeNameList& changed_attributes) override;

private:
    void ReleaseTexture();
    String loaded_source;
    bool loaded = false;
    class Texture* texture = nullptr;
};

}  // namespace Core
}  // namespace Rocket
