// Documents and the contexts that hold them: loading, showing, z-order, focus,
// the mouse cursor and the input a program feeds in.
#pragma once
#include <memory>

#include "rocket/Element.h"
#include "rocket/Input.h"
#include "rocket/StyleSheet.h"

namespace Rocket {
namespace Core {

class RenderInterface;

class ElementDocument : public Element {
public:
    enum FocusFlags { NONE = 0, FOCUS = 1 << 0, MODAL = 1 << 1 };

    explicit ElementDocument(const String& tag);
    ~ElementDocument() override;

    Context* GetContext() const { return Element::GetContext(); }
    const String& GetTitle() const { return title; }
    void SetTitle(const String& title_) { title = title_; }
    const String& GetSourceURL() const { return source_url; }
    void SetSourceURL(const String& url) { source_url = url; }

    // Makes the document visible and lays it out; with FOCUS (or MODAL) it
    // takes the focus, which also brings it to the front when its z-index is auto.
    void Show(int focus_flags = FOCUS);
    // Hides the document; focus inside it goes back to the context's root.
    void Hide();
    // Unloads the document from its context.
    void Close();
    bool IsModal() { return modal && IsVisible(); }
    // Moves the document in front of (or behind) every other document of its context.
    void PullToFront();
    void PushToBack();

    StyleSheet* GetStyleSheet() const { return style_sheet.get(); }
    // Applies the style sheets and lays the document out now (the context's
    // Update does this for visible documents, and once for hidden ones).
    void UpdateLayout();
    void SetStyleSheet(std::unique_ptr<StyleSheet> sheet) { style_sheet = std::move(sheet); }

private:
    friend class Context;
    String title;
    String source_url;
    bool modal = false;
    bool laid_out = false;
    std::unique_ptr<StyleSheet> style_sheet;
};

class Context {
public:
    Context(const String& name, const Vector2i& dimensions, RenderInterface* render_interface);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The context is destroyed with its last reference (or at shut-down).
    void AddReference() { ++references; }
    void RemoveReference();

    const String& GetName() const { return name; }
    const Vector2i& GetDimensions() const { return dimensions; }
    void SetDimensions(const Vector2i& dimensions_) { dimensions = dimensions_; }
    RenderInterface* GetRenderInterface() const { return render_interface; }

    // Destroys what was taken out of the tree, then lays out (when layout exists).
    bool Update();
    // Draws the visible documents in z-order, then the mouse cursor.
    bool Render();

    // Loads a document file (hidden) through the file interface; null when it
    // cannot be opened. The context keeps the document.
    ElementDocument* LoadDocument(const String& document_path);
    // Loads a document from markup text; the path names where relative names resolve.
    ElementDocument* LoadDocumentFromMemory(const String& rml, const String& source_path = "[from memory]");
    ElementDocument* CreateDocument(const String& tag = "body");
    void UnloadDocument(ElementDocument* document);
    void UnloadAllDocuments();
    // Documents (not the mouse cursors), in z-order from the back.
    int GetNumDocuments() const;
    ElementDocument* GetDocument(int index) const;
    ElementDocument* GetDocument(const String& id) const;
    Element* GetRootElement() const { return root.get(); }

    // Mouse cursors are documents drawn at the mouse position above everything.
    ElementDocument* LoadMouseCursor(const String& cursor_document_path);
    void SetMouseCursor(const String& cursor_name);
    void ShowMouseCursor(bool show) { show_cursor = show; }
    bool IsMouseCursorShown() const { return show_cursor; }
    ElementDocument* GetMouseCursor() const { return active_cursor; }
    void UnloadAllMouseCursors();

    Element* GetFocusElement() const { return focus; }
    Element* GetHoverElement() const { return hover; }
    Vector2i GetMousePosition() const { return mouse_position; }

    // Input. Key, text and wheel events go to the focused element; mouse
    // events to the element under the mouse. Each returns true when no
    // listener stopped the event.
    bool ProcessKeyDown(Input::KeyIdentifier key_identifier, int key_modifier_state);
    bool ProcessKeyUp(Input::KeyIdentifier key_identifier, int key_modifier_state);
    bool ProcessTextInput(word character);
    bool ProcessTextInput(const String& string);
    void ProcessMouseMove(int x, int y, int key_modifier_state);
    void ProcessMouseButtonDown(int button_index, int key_modifier_state);
    void ProcessMouseButtonUp(int button_index, int key_modifier_state);
    bool ProcessMouseWheel(int wheel_delta, int key_modifier_state);

    // Called by elements: focus moves, and a subtree leaves the tree.
    bool OnFocusChange(Element* new_focus);
    void OnElementDetach(Element* element);

private:
    ElementDocument* FinishLoad(std::unique_ptr<ElementDocument> document, bool cursor);
    void UpdateHover(int modifiers);
    Dictionary MouseParameters(int button, int modifiers) const;

    String name;
    Vector2i dimensions;
    RenderInterface* render_interface;
    std::unique_ptr<Element> root;
    std::vector<std::unique_ptr<ElementDocument>> cursors;
    ElementDocument* active_cursor = nullptr;
    bool show_cursor = true;
    Element* focus = nullptr;
    Element* hover = nullptr;
    Element* active = nullptr;
    Vector2i mouse_position;
    int references = 1;
};

}  // namespace Core
}  // namespace Rocket
