// Contexts and documents: loading, z-order, focus, the mouse cursor and input.
#include <algorithm>

#include "rocket/Core.h"
#include "rocket/internal.h"

namespace Rocket {
namespace Core {

ElementDocument::ElementDocument(const String& tag) : Element(tag) {
    is_document = true;
    // Documents start hidden until shown.
    SetProperty("visibility", "hidden");
}

ElementDocument::~ElementDocument() = default;

void ElementDocument::Show(int focus_flags) {
    // Set anew by each call, so showing a modal document again without MODAL ends its modality.
    modal = (focus_flags & MODAL) != 0;
    SetProperty("visibility", "visible");
    // Laid out now, so that what reads its elements' offsets before the next update sees them placed.
    if (GetContext()) UpdateLayout();
    if (focus_flags & (FOCUS | MODAL)) {
        // Focus goes back to where it was inside the document, else to the document.
        Element* leaf = GetFocusLeafNode();
        // The remembered element may refuse the focus, in which case the document takes it.
        if (!leaf->Focus()) Focus();
        // Also when the focus was here already.
        const Property* z = GetProperty("z-index");
        // Only a keyword z-index lets showing change the stacking; a numeric one keeps the
        // document where it is.
        if (!z || z->unit == Property::KEYWORD) PullToFront();
    }
}

void ElementDocument::Hide() {
    SetProperty("visibility", "hidden");
    // Cleared before the focus moves: OnFocusChange refuses an element outside a modal document,
    // and the root is outside.
    modal = false;
    Context* context = GetContext();
    if (!context) return;
    Element* focus = context->GetFocusElement();
    // The document's own chain of focused elements stays, for its next showing.
    if (focus && focus->GetOwnerDocument() == this) context->GetRootElement()->Focus();
}

void ElementDocument::Close() {
    if (Context* context = GetContext()) context->UnloadDocument(this);
}

namespace {

// Takes the element out of a list of children to put it back elsewhere in
// the list; its parent stays. Null when it is not in the list.
std::unique_ptr<Element> takeout(std::vector<std::unique_ptr<Element>>& kids, const Element* element) {
    for (size_t n = 0; n < kids.size(); n++) {
        if (kids[n].get() == element) {
            // Ownership moves out before the erase, which would otherwise destroy the element
            // along with its slot.
            std::unique_ptr<Element> taken = std::move(kids[n]);
            kids.erase(kids.begin() + long(n));
            return taken;
        }
    }
    return nullptr;
}

}  // namespace

// Moves the document to the end of the root's children, which Render draws last and UpdateHover
// tests first. Only the owning pointer moves, so the parent, the focus and the hover are left
// alone.
void ElementDocument::PullToFront() {
    Element* root = GetParentNode();
    if (!root || !GetContext()) return;
    auto& kids = root->children;
    if (std::unique_ptr<Element> me = takeout(kids, this)) kids.push_back(std::move(me));
}

// The first child is drawn first and hit last, so the front of the list is the back of the stack.
void ElementDocument::PushToBack() {
    Element* root = GetParentNode();
    if (!root || !GetContext()) return;
    auto& kids = root->children;
    if (std::unique_ptr<Element> me = takeout(kids, this)) kids.insert(kids.begin(), std::move(me));
}

// With a null render interface, Render falls back to the one from GetRenderInterface.
Context::Context(const String& name_, const Vector2i& dimensions_, RenderInterface* render_interface_)
    : name(name_), dimensions(dimensions_), render_interface(render_interface_) {
    Element* r = Factory::InstanceElement(nullptr, "*", "#root", XMLAttributes());
    root = ElementInternals::Adopt(r);
    root->root_context = this;
    // Focus rests on the root when no document has it.
    focus = root.get();
    if (render_interface) render_interface->SetContext(this);
}

Context::~Context() {
    // Plugins hear of it first, while the documents still exist.
    PluginRegistry::NotifyContextDestroy(this);
    UnloadAllDocuments();
    UnloadAllMouseCursors();
    // Cleared after the unloads, since OnElementDetach sets the focus back to the root, which is
    // about to go.
    focus = hover = active = nullptr;
    // The root's children went with the unload; what is left waits with the
    // released elements, which need the context no more.
    root->root_context = nullptr;
    ElementInternals::ReleaseLater(std::move(root));
    ElementInternals::FlushReleased();
    // Contexts may share an interface, and the constructor of a later one takes it over; its link
    // must then stay.
    if (render_interface && render_interface->GetContext() == this) render_interface->SetContext(nullptr);
}

// Applies the style sheet before layout, which reads the resulting properties. Without a context
// the size is taken as 1920 by 1080.
void ElementDocument::UpdateLayout() {
    Context* context = GetContext();
    layout_dirty = false;  // what layout reads must not start it again
    if (style_sheet) style_sheet->ApplyTo(this);
    Vector2i size = context ? context->GetDimensions() : Vector2i(1920, 1080);
    // A mouse cursor stays where the mouse put it.
    const bool cursor = context && context->GetMouseCursor() == this;
    // Saved because LayoutDocument places the document anew; for a cursor the old offset is put
    // back afterwards.
    const Vector2f at(GetOffsetLeft(), GetOffsetTop());
    LayoutDocument(this, Vector2f(float(size.x), float(size.y)));
    if (cursor) SetOffset(at, nullptr);
    laid_out = true;
    // Cleared a second time, as styling and layout may themselves have marked the document dirty.
    layout_dirty = false;
}

bool Context::Update() {
    ElementInternals::FlushReleased();
    root->SetBox(Box(Vector2f(float(dimensions.x), float(dimensions.y))));
    for (int n = 0; n < GetNumDocuments(); n++) {
        ElementDocument* document = GetDocument(n);
        // A hidden document is laid out once, so that its elements have offsets, and after that
        // only while it is visible.
        if (document->IsVisible() || !document->laid_out) document->UpdateLayout();
    }
    // Cursors are not among the root's children, so the loop above does not reach the active one.
    if (active_cursor) active_cursor->UpdateLayout();
    return true;
}

bool Context::Render() {
    RenderInterface* render = render_interface ? render_interface : GetRenderInterface();
    for (int n = 0; n < GetNumDocuments(); n++) RenderDocument(GetDocument(n), render);
    // Drawn last, so the cursor lies over every document.
    if (show_cursor && active_cursor) RenderDocument(active_cursor, render);
    return true;
}

ElementDocument* Context::CreateDocument(const String& tag) {
    Element* made = Factory::InstanceElement(nullptr, tag, tag, XMLAttributes());
    if (!made || !made->IsDocument()) {
        Log::Message(Log::LT_ERROR, "Failed to instance document on tag '%s', instancer didn't return a document.", tag.c_str());
        // Gives back the reference that came with the new element, which nobody adopts here.
        if (made) made->RemoveReference();
        return nullptr;
    }
    // The pointer changes type by release and rewrap, without a moment in which two owners hold
    // it. The cast relies on the IsDocument check above.
    auto doc = std::unique_ptr<ElementDocument>(static_cast<ElementDocument*>(ElementInternals::Adopt(made).release()));
    return FinishLoad(std::move(doc), false);
}

// Loads linked and inline style sheets into one sheet.
static std::unique_ptr<StyleSheet> loadstylesheets(const DocumentHead& head, const String& document_path) {
    // Linked sheets are merged first, then inline ones, each group in document order. The result
    // is a sheet even when the head names none.
    auto sheet = std::make_unique<StyleSheet>();
    for (const String& href : head.style_sheet_links) {
        String path;
        // Links are resolved against the document's path, not the working directory.
        GetSystemInterface()->JoinPath(path, document_path, href);
        String text;
        if (!ReadWholeFile(path, text)) {
            Log::Message(Log::LT_ERROR, "Failed to load style sheet %s.", path.c_str());
            // A sheet that cannot be read is skipped, and the document still loads with the
            // others.
            continue;
        }
        StyleSheet linked;
        linked.LoadStyleSheet(text, path);
        sheet->MergeStyleSheet(linked);
    }
    for (const String& inline_text : head.inline_styles) {
        StyleSheet local;
        local.LoadStyleSheet(inline_text, document_path);
        sheet->MergeStyleSheet(local);
    }
    return sheet;
}

// Returns a document that belongs to no context yet, which FinishLoad attaches, or null when the
// body element could not be made.
static std::unique_ptr<ElementDocument> parsedocument(const String& rml, const String& path) {
    Element* made = Factory::InstanceElement(nullptr, "body", "body", XMLAttributes());
    if (!made || !made->IsDocument()) {
        if (made) made->RemoveReference();
        Log::Message(Log::LT_ERROR, "Failed to instance document element.");
        return nullptr;
    }
    auto doc = std::unique_ptr<ElementDocument>(static_cast<ElementDocument*>(ElementInternals::Adopt(made).release()));
    // Set before parsing, so the path is known while the content is being built.
    doc->SetSourceURL(path);
    DocumentHead head;
    XMLParser::ParseDocument(doc.get(), rml, head);
    // A style attribute on the body replaced the inline properties: a page
    // still starts hidden unless it says otherwise.
    if (!doc->GetLocalProperty("visibility")) doc->SetProperty("visibility", "hidden");
    doc->SetTitle(head.title);
    doc->SetStyleSheet(loadstylesheets(head, path));
    return doc;
}

ElementDocument* Context::LoadDocument(const String& document_path) {
    String rml;
    if (!ReadWholeFile(document_path, rml)) {
        Log::Message(Log::LT_ERROR, "Failed to load document %s, could not open file.", document_path.c_str());
        return nullptr;
    }
    // Sent once the file has been read but before parsing, so an open notice is not followed by a
    // load notice if the document cannot be made.
    PluginRegistry::NotifyDocumentOpen(this, document_path);
    return FinishLoad(parsedocument(rml, document_path), false);
}

// Nothing is read from source_path itself; it names the document and is the base for its style
// sheet links.
ElementDocument* Context::LoadDocumentFromMemory(const String& rml, const String& source_path) {
    PluginRegistry::NotifyDocumentOpen(this, source_path);
    return FinishLoad(parsedocument(rml, source_path), false);
}

// Takes ownership and passes null through, so loaders can hand over a failed parse unchecked. The
// document is attached before plugins and listeners hear of it, so they find it in its context.
ElementDocument* Context::FinishLoad(std::unique_ptr<ElementDocument> document, bool cursor) {
    if (!document) return nullptr;
    ElementDocument* doc = document.get();
    if (cursor) {
        // A cursor has no parent to lead to the context, so it carries the link itself.
        document->root_context = this;
        cursors.push_back(std::move(document));
        // The first cursor loaded becomes the active one; later ones wait for SetMouseCursor.
        if (!active_cursor) active_cursor = doc;
    } else {
        document->parent = root.get();
        root->children.push_back(std::move(document));
    }
    PluginRegistry::NotifyDocumentLoad(doc);
    doc->DispatchEvent("load", Dictionary(), false);
    return doc;
}

void Context::UnloadDocument(ElementDocument* document) {
    // Only a direct child of this root is accepted, so null, mouse cursors and documents of other
    // contexts are ignored.
    if (!document || document->GetParentNode() != root.get()) return;
    // The event and the notice go out while the document is still in the tree; removal comes last.
    document->DispatchEvent("unload", Dictionary(), false);
    PluginRegistry::NotifyDocumentUnload(document);
    root->RemoveChild(document);
}

void Context::UnloadAllDocuments() {
    // The count is read anew each time, since unload listeners can change the list. A document
    // loaded by one of them is unloaded as well.
    while (root && root->GetNumChildren() > 0) {
        Element* last = root->GetLastChild();
        if (last->IsDocument())
            UnloadDocument(static_cast<ElementDocument*>(last));
        else
            root->RemoveChild(last);
    }
}

int Context::GetNumDocuments() const { return root->GetNumChildren(); }

ElementDocument* Context::GetDocument(int index) const {
    Element* e = root->GetChild(index);
    return e && e->IsDocument() ? static_cast<ElementDocument*>(e) : nullptr;
}

ElementDocument* Context::GetDocument(const String& id) const {
    // Searches from back to front, so of two documents with the same id the one further back is
    // returned.
    for (int n = 0; n < root->GetNumChildren(); n++) {
        Element* e = root->GetChild(n);
        if (e->IsDocument() && e->GetId() == id) return static_cast<ElementDocument*>(e);
    }
    return nullptr;
}

ElementDocument* Context::LoadMouseCursor(const String& cursor_document_path) {
    String rml;
    if (!ReadWholeFile(cursor_document_path, rml)) {
        Log::Message(Log::LT_ERROR, "Failed to load mouse cursor %s, could not open file.", cursor_document_path.c_str());
        return nullptr;
    }
    PluginRegistry::NotifyDocumentOpen(this, cursor_document_path);
    ElementDocument* doc = FinishLoad(parsedocument(rml, cursor_document_path), true);
    // A cursor shows wherever the mouse goes.
    if (doc) doc->SetProperty("visibility", "visible");
    return doc;
}

// Goes by the document's title, not its path or id; the first match wins. A name that fits none
// leaves no active cursor, and Render then draws none.
void Context::SetMouseCursor(const String& cursor_name) {
    for (auto& c : cursors) {
        if (c->GetTitle() == cursor_name) {
            active_cursor = c.get();
            return;
        }
    }
    active_cursor = nullptr;
}

void Context::UnloadAllMouseCursors() {
    // Dropped first, so plugins notified below do not find an active cursor that is going away.
    active_cursor = nullptr;
    while (!cursors.empty()) {
        // Taken off the list before the notice, so the loop does not depend on what a plugin does
        // to the list.
        std::unique_ptr<ElementDocument> c = std::move(cursors.back());
        cursors.pop_back();
        PluginRegistry::NotifyDocumentUnload(c.get());
        OnElementDetach(c.get());
        // The element may outlive this step on the release list, so its link to the context is cut
        // now.
        c->root_context = nullptr;
        ElementInternals::ReleaseLater(std::move(c));
    }
}

// An element counts as within itself, and a null e is within nothing.
static bool within(const Element* e, const Element* ancestor) {
    for (; e; e = e->GetParentNode())
        if (e == ancestor) return true;
    return false;
}

// Drops the context's pointers into a subtree that is leaving. It should run while the element
// still has its parent, or the hover flag would stay on the ancestors above it.
void Context::OnElementDetach(Element* element) {
    if (within(focus, element)) {
        if (focus) focus->SetPseudoClass("focus", false);
        // Focus falls back to the root without a blur event, and the root forgets the chain that
        // led into the subtree.
        focus = root.get();
        root->focus_child = nullptr;
    }
    if (within(hover, element)) {
        // Clears the ancestors outside the subtree too; the next UpdateHover sets the flag again
        // on those under the mouse.
        for (Element* e = hover; e; e = e->GetParentNode()) e->SetPseudoClass("hover", false);
        hover = nullptr;
    }
    if (within(active, element)) active = nullptr;
}

// Moves the focus and returns false if it is refused. State changes before events go out, so
// listeners see the new focus, and a listener may move it once more.
bool Context::OnFocusChange(Element* new_focus) {
    if (!new_focus || new_focus->GetContext() != this) return false;
    // A visible modal document keeps the focus inside it.
    for (int n = GetNumDocuments(); n-- > 0;) {
        // Walks from the front, so the frontmost modal document alone decides.
        ElementDocument* doc = GetDocument(n);
        if (doc && doc->IsModal()) {
            if (new_focus->GetOwnerDocument() != doc) return false;
            break;
        }
    }
    Element* old = focus;
    // Each ancestor records the next element down. For root, document, div and button, the root
    // points to the document, the document to the div and the div to the button. The chain ends at
    // the new focus, whose own link is cleared.
    for (Element* e = new_focus; e->GetParentNode(); e = e->GetParentNode()) e->GetParentNode()->focus_child = e;
    new_focus->focus_child = nullptr;
    if (old == new_focus) return true;
    focus = new_focus;
    if (old) {
        old->SetPseudoClass("focus", false);
        old->DispatchEvent("blur", Dictionary(), false);
    }
    // The focus may have moved again from a blur listener.
    if (focus != new_focus) return true;
    new_focus->SetPseudoClass("focus", true);
    new_focus->DispatchEvent("focus", Dictionary(), false);
    // Focusing raises the document, unless its z-index is numeric. The root has no owner document
    // and skips this.
    if (ElementDocument* doc = new_focus->GetOwnerDocument()) {
        const Property* z = doc->GetProperty("z-index");
        if (!z || z->unit == Property::KEYWORD) doc->PullToFront();
    }
    return true;
}

static Dictionary keyparameters(Input::KeyIdentifier key, int modifiers) {
    Dictionary p;
    p.Set("key_identifier", int(key));
    // Each modifier bit becomes exactly 1 or 0, whatever its value in the mask.
    p.Set("ctrl_key", int((modifiers & Input::KM_CTRL) != 0));
    p.Set("shift_key", int((modifiers & Input::KM_SHIFT) != 0));
    p.Set("alt_key", int((modifiers & Input::KM_ALT) != 0));
    p.Set("meta_key", int((modifiers & Input::KM_META) != 0));
    p.Set("caps_lock_key", int((modifiers & Input::KM_CAPSLOCK) != 0));
    return p;
}

// Keys go to the focused element, or to the root without one. The result is false when a listener
// stopped the event.
bool Context::ProcessKeyDown(Input::KeyIdentifier key_identifier, int key_modifier_state) {
    Element* target = focus ? focus : root.get();
    return target->DispatchEvent("keydown", keyparameters(key_identifier, key_modifier_state), true);
}

bool Context::ProcessKeyUp(Input::KeyIdentifier key_identifier, int key_modifier_state) {
    Element* target = focus ? focus : root.get();
    return target->DispatchEvent("keyup", keyparameters(key_identifier, key_modifier_state), true);
}

bool Context::ProcessTextInput(word character) {
    Element* target = focus ? focus : root.get();
    Dictionary p;
    p.Set("data", int(character));
    return target->DispatchEvent("textinput", p, true);
}

bool Context::ProcessTextInput(const String& string) {
    bool propagated = true;
    // UTF-8 text goes in character by character.
    for (size_t n = 0; n < string.size();) {
        // The lead byte gives the length and the top bits, and each following byte adds six more.
        // For C3 A9 that is 3, then (3 << 6) | 0x29 = 0xE9. A sequence cut off by the end of the
        // string stops there.
        unsigned char c = static_cast<unsigned char>(string[n]);
        uint32_t cp = c;
        size_t len = 1;
        if (c >= 0xF0) { cp = c & 0x07; len = 4; }
        else if (c >= 0xE0) { cp = c & 0x0F; len = 3; }
        else if (c >= 0xC0) { cp = c & 0x1F; len = 2; }
        for (size_t k = 1; k < len && n + k < string.size(); k++)
            cp = (cp << 6) | (static_cast<unsigned char>(string[n + k]) & 0x3F);
        n += len;
        // Characters above 0xFFFF do not fit a word and are left out. The call stands left of &&,
        // so later characters are still sent after one was stopped.
        if (cp <= 0xFFFF) propagated = ProcessTextInput(word(cp)) && propagated;
    }
    return propagated;
}

Dictionary Context::MouseParameters(int button, int modifiers) const {
    Dictionary p = keyparameters(Input::KI_UNKNOWN, modifiers);
    // A mouse event shares the modifier entries with key events but has no key.
    p.Remove("key_identifier");
    p.Set("mouse_x", mouse_position.x);
    p.Set("mouse_y", mouse_position.y);
    // A negative button means that none is involved, as for moves and the wheel, and the entry is
    // left out.
    if (button >= 0) p.Set("button", button);
    return p;
}

// Finds the frontmost element under the stored mouse position and, if it differs from the last
// one, sends mouseout and then mouseover. The hover flag covers the element and all its ancestors.
void Context::UpdateHover(int modifiers) {
    Element* now = nullptr;
    Vector2f point(float(mouse_position.x), float(mouse_position.y));
    for (int n = GetNumDocuments(); n-- > 0 && !now;) now = GetDocument(n)->GetElementAtPoint(point);
    if (now == hover) return;
    Element* old = hover;
    // Changed before the events, so a listener that asks for the hover element gets the new one.
    hover = now;
    if (old) {
        for (Element* e = old; e; e = e->GetParentNode()) e->SetPseudoClass("hover", false);
        old->DispatchEvent("mouseout", MouseParameters(-1, modifiers), true);
    }
    // A mouseout listener may have changed the hover, for instance by removing the element, and
    // now must not be used then.
    if (hover == now && now) {
        for (Element* e = now; e; e = e->GetParentNode()) e->SetPseudoClass("hover", true);
        now->DispatchEvent("mouseover", MouseParameters(-1, modifiers), true);
    }
}

void Context::ProcessMouseMove(int x, int y, int key_modifier_state) {
    // Stored first, because UpdateHover and MouseParameters read it, and stored unclamped. Only
    // the cursor document is held inside: at width 800, x = -5 becomes 0 and x = 900 becomes 800.
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    mouse_position = Vector2i(x, y);
    // The cursor document sits at the mouse, kept inside the context.
    if (active_cursor)
        active_cursor->SetOffset(Vector2f(float(std::clamp(x, 0, std::max(0, dimensions.x))),
                                          float(std::clamp(y, 0, std::max(0, dimensions.y)))),
                                 nullptr);
    UpdateHover(key_modifier_state);
    // Tested after UpdateHover, whose listeners may have removed the element.
    if (hover) hover->DispatchEvent("mousemove", MouseParameters(-1, key_modifier_state), true);
}

void Context::ProcessMouseButtonDown(int button_index, int key_modifier_state) {
    UpdateHover(key_modifier_state);
    if (!hover) return;
    if (button_index == 0) {
        // Remembered for ProcessMouseButtonUp, which needs it to recognise a click.
        active = hover;
        if (hover != focus) hover->Focus();
    }
    // Tested again, since blur and focus listeners may have taken the element away.
    if (hover) hover->DispatchEvent("mousedown", MouseParameters(button_index, key_modifier_state), true);
}

void Context::ProcessMouseButtonUp(int button_index, int key_modifier_state) {
    UpdateHover(key_modifier_state);
    Element* pressed = active;
    // Cleared even with nothing under the mouse, so an old press cannot complete a click later.
    if (button_index == 0) active = nullptr;
    if (!hover) return;
    // The click also requires that hover is still target after mouseup. If a listener removes the
    // element, OnElementDetach has cleared hover and the click is not sent.
    Element* target = hover;
    target->DispatchEvent("mouseup", MouseParameters(button_index, key_modifier_state), true);
    // A click is a press and release over the same element.
    if (button_index == 0 && pressed && pressed == target && hover == target)
        target->DispatchEvent("click", MouseParameters(button_index, key_modifier_state), true);
}

bool Context::ProcessMouseWheel(int wheel_delta, int key_modifier_state) {
    Element* target = hover ? hover : focus ? focus : root.get();
    Dictionary p = MouseParameters(-1, key_modifier_state);
    p.Set("wheel_delta", wheel_delta);
    bool propagated = target->DispatchEvent("mousescroll", p, true);
    // A listener that stops the event also prevents the scrolling below.
    if (!propagated) return false;
    // Not stopped: the nearest element that can scroll does.
    for (Element* e = hover; e; e = e->GetParentNode()) {
        const Property* oy = e->GetProperty("overflow-y");
        bool scrolls = oy && oy->unit == Property::KEYWORD &&
                       (oy->Get<int>() == OVERFLOW_AUTO || oy->Get<int>() == OVERFLOW_SCROLL);
        // An element whose content fits is passed over, so the wheel reaches a longer one around
        // it.
        if (scrolls && e->GetScrollHeight() > e->GetClientHeight()) {
            const Property* lh = e->GetProperty("line-height");
            // One wheel step is one line: a delta of 3 scrolls by 60 at the fallback height of 20,
            // used when line-height is not in pixels.
            float line = lh && lh->unit == Property::PX ? lh->Get<float>() : 20.0f;
            e->SetScrollTop(e->GetScrollTop() + float(wheel_delta) * line);
            break;
        }
    }
    return true;
}

}  // namespace Core
}  // namespace Rocket
