// Elements: attributes, classes, inline style, the tree, events, focus and box data.
#include <algorithm>
#include <cctype>
#include <deque>
#include <set>

#include "rocket/Core.h"
#include "rocket/internal.h"

namespace Rocket {
namespace Core {

namespace {

// Elements created but not yet placed in a tree. An element leaves this set when a tree adopts it,
// when its reference is dropped or when it is destroyed.
std::set<Element*> orphans;
// Elements taken out of a tree and waiting to be destroyed. Until FlushReleased runs, pointers to
// them stay valid and Adopt can put them back into a tree.
std::vector<std::unique_ptr<Element>> released;
// Number of DispatchEvent calls in progress, nested ones included. While it is above zero,
// FlushReleased destroys nothing.
int dispatchdepth = 0;

StringList splitclasses(const String& text) {
    StringList out;
    String word;
    for (char c : text) {
        // The cast matters for bytes above 127, as isspace is undefined for negative values. Runs
        // of white space give no empty names, so "  a  b" yields a and b.
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

}  // namespace

void ElementInternals::RegisterOrphan(Element* element) {
    orphans.insert(element);
    element->in_tree_owned = false;
}

void ElementInternals::ForgetOrphan(Element* element) { orphans.erase(element); }

// Hands ownership to the caller from whichever list holds the element. Null means that neither
// does, so something else owns it and it must not be taken.
std::unique_ptr<Element> ElementInternals::Adopt(Element* element) {
    if (orphans.erase(element)) {
        element->in_tree_owned = true;
        return std::unique_ptr<Element>(element);
    }
    for (size_t n = 0; n < released.size(); n++) {
        if (released[n].get() == element) {
            std::unique_ptr<Element> e = std::move(released[n]);
            released.erase(released.begin() + long(n));
            return e;
        }
    }
    return nullptr;
}

void ElementInternals::ReleaseLater(std::unique_ptr<Element> element) {
    // Destruction is put off because callers further up, above all a running dispatch, may still
    // hold plain pointers to the element.
    if (element) released.push_back(std::move(element));
}

void ElementInternals::FlushReleased() {
    if (dispatchdepth > 0) return;
    // Destroying may release further elements (a plugin removing children).
    while (!released.empty()) {
        // The batch is moved to a local vector so that destructors releasing more elements add to
        // a fresh list and not to the one being emptied. The loop then picks those up.
        std::vector<std::unique_ptr<Element>> batch = std::move(released);
        released.clear();
        batch.clear();
    }
}

void ElementInternals::DestroyAll() {
    int depth = dispatchdepth;
    // Shut-down may be called from an event handler, where a depth above zero would make
    // FlushReleased do nothing. The old depth is put back at the end so that the pending
    // EndDispatch calls still balance.
    dispatchdepth = 0;
    FlushReleased();
    while (!orphans.empty()) {
        // The first entry is fetched anew on each pass, since a destructor may change the set and
        // make a kept iterator invalid.
        Element* e = *orphans.begin();
        orphans.erase(orphans.begin());
        delete e;
    }
    FlushReleased();
    dispatchdepth = depth;
}

void ElementInternals::BeginDispatch() { dispatchdepth++; }
void ElementInternals::EndDispatch() { dispatchdepth--; }

void ParseInlineStyle(PropertyDictionary& properties, const String& style, const String& source) {
    // Declarations end at every semicolon, so no value read here holds one.
    size_t start = 0;
    // The bound includes the size, and the last declaration moves start past it to end the loop.
    // "a: 1; b: 2" has 10 characters: start goes 0, 5, 11. A trailing semicolon adds one empty
    // declaration, which has no colon and is skipped.
    while (start <= style.size()) {
        size_t end = style.find(';', start);
        if (end == String::npos) end = style.size();
        String declaration = style.Substring(start, end - start);
        // Splits at the first colon, so a value may contain further ones.
        size_t colon = declaration.find(':');
        if (colon != String::npos)
            StyleSheetProperties::ParsePropertyDeclaration(properties, declaration.Substring(0, colon),
                                                              declaration.Substring(colon + 1), source, 0);
        start = end + 1;
    }
}

// Box.

Vector2f Box::GetPosition(Area area) const {
    Vector2f p;
    // Positions are measured from the corner of the border area, so the margin lies at negative
    // coordinates. With a left border of 2 and padding of 5, the border area is at x 0, padding at
    // 2 and content at 7.
    if (area == MARGIN) return Vector2f(-edges[MARGIN][LEFT], -edges[MARGIN][TOP]);
    for (int a = BORDER; a < area; a++) {
        p.x += edges[a][LEFT];
        p.y += edges[a][TOP];
    }
    return p;
}

Vector2f Box::GetSize(Area area) const {
    Vector2f s = content;
    // Grows outwards from the content. A content width of 100 with 5 of padding and 2 of border on
    // both sides gives 114 for the border area; for the content area the loop does not run.
    for (int a = PADDING; a >= int(area); a--) {
        s.x += edges[a][LEFT] + edges[a][RIGHT];
        s.y += edges[a][TOP] + edges[a][BOTTOM];
    }
    return s;
}

float Box::GetCumulativeEdge(Area area, Edge edge) const {
    float size = 0;
    // Sums one side from the given area inwards to the content: a left border of 2 and padding of
    // 5 give 7 for BORDER.
    for (int a = area; a <= PADDING; a++) size += edges[a][edge];
    return size;
}

bool Box::operator==(const Box& o) const {
    if (content != o.content) return false;
    for (int a = 0; a < NUM_AREAS; a++)
        for (int e = 0; e < NUM_EDGES; e++)
            if (edges[a][e] != o.edges[a][e]) return false;
    return true;
}

// The current element starts as the target; DispatchEvent then moves it along the path while the
// target stays the same.
Event::Event(Element* target, const String& type_, const Dictionary& parameters_, bool interruptible_)
    : type(type_), target_element(target), current_element(target), parameters(parameters_),
      interruptible(interruptible_) {}

// Element.

Element::Element(const String& tag_) : tag(tag_), style(std::make_unique<ElementStyle>(this)) {
    // A new element has no owner until InsertBefore adopts it; registering it lets DestroyAll find
    // it if that does not happen.
    ElementInternals::RegisterOrphan(this);
}

Element::~Element() {
    // Without this, DestroyAll could delete the element a second time.
    ElementInternals::ForgetOrphan(this);
    // Derived parts are already gone at this point, so plugins see a plain Element whose listeners
    // and children are still in place.
    PluginRegistry::NotifyElementDestroy(this);
    // The list is emptied before the callbacks, so a listener that removes itself in OnDetach
    // finds no entry and is not detached twice.
    std::vector<Listener> gone = std::move(listeners);
    listeners.clear();
    for (auto& l : gone) l.listener->OnDetach(this);
    // Children go after the element itself was announced, first to last.
    std::vector<std::unique_ptr<Element>> kids = std::move(children);
    for (auto& child : kids) {
        // Cut before the child goes, so that its own callbacks cannot walk up into this
        // half-destroyed element. The explicit loop fixes the order, which vector destruction does
        // not promise.
        child->parent = nullptr;
        child.reset();
    }
}

// References are not counted: ownership lies with the tree or the lists above, and taking a
// reference does not keep an element alive.
void Element::AddReference() {}

void Element::RemoveReference() {
    // Only an element nobody owns goes with its reference.
    if (orphans.count(this)) {
        orphans.erase(this);
        // Code can create an element, append it and then drop its reference: the append took it
        // out of orphans, so nothing happens here. An unplaced element is queued and destroyed at
        // a later flush.
        ElementInternals::ReleaseLater(std::unique_ptr<Element>(this));
    }
}

// Goes through the attribute, and OnAttributeChange copies it back into id, so the two agree.
void Element::SetId(const String& id_) { SetAttribute("id", id_); }

Variant* Element::GetAttribute(const String& name) { return attributes.Get(name); }
const Variant* Element::GetAttribute(const String& name) const { return attributes.Get(name); }

void Element::SetAttributeVariant(const String& name, const Variant& value) {
    DirtyLayout();
    attributes.Set(name, value);
    // Runs after the value is stored, since overrides read it back from the attributes. It runs
    // even if the new value equals the old one.
    OnAttributeChange({name});
}

void Element::RemoveAttribute(const String& name) {
    DirtyLayout();
    // Removing an attribute that was not there gives no notification.
    if (attributes.Remove(name)) OnAttributeChange({name});
}

void Element::SetAttributes(const XMLAttributes* new_attributes) {
    DirtyLayout();
    if (!new_attributes) return;
    AttributeNameList names;
    int pos = 0;
    String key;
    const Variant* value;
    // Stores the whole set before one notification with the names together. A range input given
    // value, min and max at once thus snaps against the new limits. Attributes that are not named
    // keep their values.
    while (new_attributes->Iterate(pos, key, value)) {
        attributes.Set(key, *value);
        names.insert(key);
    }
    if (!names.empty()) OnAttributeChange(names);
}

bool Element::IterateAttributes(int& index, String& name, String& value) const {
    const Variant* v;
    if (!attributes.Iterate(index, name, v)) return false;
    value = v->Get<String>();
    return true;
}

void Element::OnAttributeChange(const AttributeNameList& changed) {
    if (changed.count("id")) id = GetAttribute<String>("id", "");
    if (changed.count("class")) classes = splitclasses(GetAttribute<String>("class", ""));
    // WriteStyleAttribute ends up here too; writing_style keeps its own write from being parsed
    // again, which would recurse.
    if (changed.count("style") && !writing_style) {
        PropertyDictionary parsed;
        ParseInlineStyle(parsed, GetAttribute<String>("style", ""), "");
        // The attribute replaces the inline style as a whole, so properties missing from the new
        // text are dropped. The text is then rewritten from what was accepted.
        style->ClearLocalProperties();
        for (auto& p : parsed.GetProperties()) style->SetProperty(p.first, p.second);
        WriteStyleAttribute();
    }
}

// The "style" attribute always shows the inline properties as they stand.
void Element::WriteStyleAttribute() {
    String text;
    for (auto& p : style->GetLocalProperties().GetProperties()) {
        if (!text.empty()) text += ' ';
        text += p.first + ": " + p.second.ToString() + ";";
    }
    writing_style = true;
    // An empty inline style removes the attribute instead of leaving it blank, and notifies only
    // if there was one.
    if (text.empty()) {
        if (attributes.Remove("style")) OnAttributeChange({"style"});
    } else {
        attributes.Set("style", text);
        OnAttributeChange({"style"});
    }
    writing_style = false;
}

void Element::SetClass(const String& class_name, bool activate) {
    DirtyLayout();
    auto it = std::find(classes.begin(), classes.end(), class_name);
    // Nothing to do when the class is already in the wanted state. When it passes this test for
    // removal, the iterator is known to point at an entry.
    if (activate == (it != classes.end()) || class_name.empty()) return;
    if (activate)
        classes.push_back(class_name);
    else
        classes.erase(it);
    // The list is already right, so the attribute is written directly, without OnAttributeChange
    // splitting it again.
    String joined = GetClassNames();
    if (joined.empty())
        attributes.Remove("class");
    else
        attributes.Set("class", joined);
}

bool Element::IsClassSet(const String& class_name) const {
    return std::find(classes.begin(), classes.end(), class_name) != classes.end();
}

void Element::SetClassNames(const String& class_names) { SetAttribute("class", class_names); }

String Element::GetClassNames() const {
    String out;
    for (auto& c : classes) {
        if (!out.empty()) out += ' ';
        out += c;
    }
    return out;
}

// Pseudo-classes live in this list alone; they do not show in the attributes or in the output of
// GetRML.
void Element::SetPseudoClass(const String& pseudo_class, bool activate) {
    auto it = std::find(pseudo_classes.begin(), pseudo_classes.end(), pseudo_class);
    if (activate && it == pseudo_classes.end()) pseudo_classes.push_back(pseudo_class);
    if (!activate && it != pseudo_classes.end()) pseudo_classes.erase(it);
}

bool Element::IsPseudoClassSet(const String& pseudo_class) const {
    return std::find(pseudo_classes.begin(), pseudo_classes.end(), pseudo_class) != pseudo_classes.end();
}

bool Element::SetProperty(const String& name, const String& value) {
    DirtyLayout();
    // A rejected declaration leaves the inline style and its attribute as they were.
    if (!style->SetProperty(name, value)) return false;
    WriteStyleAttribute();
    return true;
}

bool Element::SetProperty(const String& name, const Property& property) {
    DirtyLayout();
    if (!style->SetProperty(name, property)) return false;
    WriteStyleAttribute();
    return true;
}

void Element::RemoveProperty(const String& name) {
    DirtyLayout();
    style->RemoveProperty(name);
    WriteStyleAttribute();
}

const Property* Element::GetProperty(const String& name) { return style->GetProperty(name); }
const Property* Element::GetLocalProperty(const String& name) const { return style->GetLocalProperty(name); }
const PropertyDictionary& Element::GetLocalProperties() const { return style->GetLocalProperties(); }

const Property* ElementStyle::GetProperty(const String& name) {
    // Inline values win over those of the definition; next comes the parent for inherited
    // properties, then the default. The parent repeats the same search, so an inherited value can
    // come from any ancestor. An unknown name that neither dictionary holds gives null.
    if (const Property* p = local.GetProperty(name)) return p;
    if (const Property* p = definition.GetProperty(name)) return p;
    const PropertyDefinition* def = StyleSheetProperties::GetProperty(name);
    if (!def) return nullptr;
    if (def->IsInherited() && element->GetParentNode()) return element->GetParentNode()->GetProperty(name);
    return def->GetDefaultValue();
}

bool ElementStyle::SetProperty(const String& name, const String& value) {
    // Parsed into a separate dictionary so that a failure changes nothing, and because one
    // declaration can yield several properties when it is a shorthand.
    PropertyDictionary parsed;
    if (!StyleSheetProperties::ParsePropertyDeclaration(parsed, name, value)) return false;
    for (auto& p : parsed.GetProperties()) local.SetProperty(p.first, p.second);
    return true;
}

bool ElementStyle::SetProperty(const String& name, const Property& property) {
    const PropertyDefinition* def = StyleSheetProperties::GetProperty(name);
    if (!def) return false;
    Property p = property;
    // The copy is tied to the definition registered under this name, whichever one the given
    // property carried.
    p.definition = def;
    local.SetProperty(name.ToLower(), p);
    return true;
}

void ElementStyle::RemoveProperty(const String& name) {
    const PropertyRegistry& spec = StyleSheetProperties::GetRegistry();
    // A shorthand removes what it would set.
    for (const String& member : spec.GetShorthandMembers(name.ToLower())) local.RemoveProperty(member);
    // Covers ordinary properties, which have no shorthand members for the loop above to remove.
    local.RemoveProperty(name.ToLower());
}

String Element::GetInnerRML() const {
    String out;
    for (auto& child : children) child->GetRML(out);
    return out;
}

void Element::GetRML(String& content) const {
    content += "<" + tag;
    int pos = 0;
    String key;
    const Variant* value;
    while (attributes.Iterate(pos, key, value))
        content += " " + key + "=\"" + XMLParser::EscapeText(value->Get<String>()) + "\"";
    // An element without children is written in the closed form, such as <p class="a"/>.
    if (children.empty()) {
        content += "/>";
        return;
    }
    content += ">";
    for (auto& child : children) child->GetRML(content);
    content += "</" + tag + ">";
}

// Escaped so that markup characters in the text are not read as tags when the output is parsed
// again.
void ElementText::GetRML(String& content) const { content += XMLParser::EscapeText(text); }

void Element::SetInnerRML(const String& rml) {
    DirtyLayout();
    while (!children.empty()) RemoveChild(children.back().get());
    XMLParser::ParseFragment(this, rml);
}

void Element::SetInnerText(const String& text) {
    DirtyLayout();
    while (!children.empty()) RemoveChild(children.back().get());
    // The new text element starts as an orphan and AppendChild adopts it. Empty text leaves the
    // element without children.
    if (!text.empty()) AppendChild(Factory::InstanceElementText(this, text));
}

// Tree.

Context* Element::GetContext() const {
    // The context is stored at the top of a tree alone, so the walk goes all the way up. A
    // detached tree gives null.
    const Element* top = this;
    while (top->parent) top = top->parent;
    return top->root_context;
}

RenderInterface* Element::GetRenderInterface() const {
    Context* context = GetContext();
    if (context && context->GetRenderInterface()) return context->GetRenderInterface();
    return Rocket::Core::GetRenderInterface();
}

ElementDocument* Element::GetOwnerDocument() {
    // Starts with the element itself, so a document is its own owner.
    for (Element* e = this; e; e = e->parent)
        if (e->is_document) return static_cast<ElementDocument*>(e);
    return nullptr;
}

Element* Element::GetChild(int index) const {
    // The sibling functions rely on this range check: the index after the last child gives null.
    if (index < 0 || index >= int(children.size())) return nullptr;
    return children[size_t(index)].get();
}

static int indexof(const std::vector<std::unique_ptr<Element>>& list, const Element* e) {
    for (size_t n = 0; n < list.size(); n++)
        if (list[n].get() == e) return int(n);
    return -1;
}

Element* Element::GetNextSibling() const {
    if (!parent) return nullptr;
    return parent->GetChild(indexof(parent->children, this) + 1);
}

Element* Element::GetPreviousSibling() const {
    if (!parent) return nullptr;
    int n = indexof(parent->children, this);
    return n > 0 ? parent->GetChild(n - 1) : nullptr;
}

// Takes the child out of this element's children into out, leaving the
// focus and hover of the context clear of it.
void Element::Detach(std::unique_ptr<Element>& out, Element* child, bool leaving_context) {
    // An element that is not a child leaves out empty, which is how RemoveChild and InsertBefore
    // detect it.
    int n = indexof(children, child);
    if (n < 0) return;
    // The context is told while the parent link is still in place, so it can still trace the
    // child's position in the tree.
    if (Context* context = GetContext(); context && leaving_context) context->OnElementDetach(child);
    if (focus_child == child) focus_child = nullptr;
    out = std::move(children[size_t(n)]);
    children.erase(children.begin() + n);
    child->parent = nullptr;
}

// Counts an element as its own ancestor, which lets InsertBefore refuse putting an element into
// itself with the same test.
static bool isancestor(const Element* maybe_ancestor, const Element* e) {
    for (; e; e = e->GetParentNode())
        if (e == maybe_ancestor) return true;
    return false;
}

void Element::InsertBefore(Element* element, Element* adjacent_element) {
    DirtyLayout();
    // Accepting an ancestor would close the tree into a loop that owns itself and has no top.
    if (!element || isancestor(element, this)) {
        Log::Message(Log::LT_WARNING, "Cannot insert an element into itself.");
        return;
    }
    std::unique_ptr<Element> owned;
    if (element->parent) {
        if (element == adjacent_element) return;
        // Moved within its context, it keeps the focus and the hover.
        element->parent->Detach(owned, element, element->GetContext() != GetContext());
    } else {
        // An element without a parent is either new or was removed and not yet destroyed; in both
        // cases ownership passes to this tree.
        owned = ElementInternals::Adopt(element);
    }
    if (!owned) {
        Log::Message(Log::LT_WARNING, "Cannot insert an element that another tree owns.");
        return;
    }
    owned->parent = this;
    // Looked up after the detach, which may have shifted positions. Moving a before c in a, b, c
    // leaves b, c, so the index is 1 and the result b, a, c; the earlier index of 2 would put a
    // last. An adjacent element that is not a child means appending.
    int n = adjacent_element ? indexof(children, adjacent_element) : -1;
    if (n < 0)
        children.push_back(std::move(owned));
    else
        children.insert(children.begin() + n, std::move(owned));
}

void Element::AppendChild(Element* element) { InsertBefore(element, nullptr); }

bool Element::ReplaceChild(Element* inserted_element, Element* replaced_element) {
    if (indexof(children, replaced_element) < 0) return false;
    if (inserted_element == replaced_element) return true;
    // Inserted while the old child is still there, because that child marks the position.
    InsertBefore(inserted_element, replaced_element);
    return RemoveChild(replaced_element);
}

bool Element::RemoveChild(Element* element) {
    DirtyLayout();
    std::unique_ptr<Element> owned;
    Detach(owned, element);
    if (!owned) return false;
    // The removed element stays valid until the next flush outside a dispatch, so a listener may
    // remove the very element it is running on.
    ElementInternals::ReleaseLater(std::move(owned));
    return true;
}

Element* Element::GetElementById(const String& id_) { return ElementUtilities::GetElementById(this, id_); }

void Element::GetElementsByTagName(ElementList& elements, const String& tag_) {
    ElementUtilities::GetElementsByTagName(elements, this, tag_);
}

Element* ElementUtilities::GetElementById(Element* root, const String& id) {
    if (!root) return nullptr;
    // Searches level by level, starting with the root itself, so the match nearest to the root
    // wins when an id occurs more than once.
    std::deque<Element*> queue{root};
    while (!queue.empty()) {
        Element* e = queue.front();
        queue.pop_front();
        if (e->GetId() == id) return e;
        for (int n = 0; n < e->GetNumChildren(); n++) queue.push_back(e->GetChild(n));
    }
    return nullptr;
}

void ElementUtilities::GetElementsByTagName(ElementList& elements, Element* root, const String& tag) {
    if (!root) return;
    std::deque<Element*> queue;
    // Starts from the children, so the root is not a candidate. Matches are added level by level
    // to whatever the list already holds.
    for (int n = 0; n < root->GetNumChildren(); n++) queue.push_back(root->GetChild(n));
    while (!queue.empty()) {
        Element* e = queue.front();
        queue.pop_front();
        if (e->GetTagName() == tag) elements.push_back(e);
        for (int n = 0; n < e->GetNumChildren(); n++) queue.push_back(e->GetChild(n));
    }
}

// Events.

void Element::AddEventListener(const String& event, EventListener* listener, bool in_capture_phase) {
    if (!listener) return;
    // No check for duplicates: a listener added twice is called twice and has to be removed twice.
    listeners.push_back({event, listener, in_capture_phase});
    listener->OnAttach(this);
}

void Element::RemoveEventListener(const String& event, EventListener* listener, bool in_capture_phase) {
    for (size_t n = 0; n < listeners.size(); n++) {
        const Listener& l = listeners[n];
        if (l.event == event && l.listener == listener && l.capture == in_capture_phase) {
            listeners.erase(listeners.begin() + long(n));
            // The parameter is used because l refers to an erased slot by now. The entry goes
            // first, so a callback that changes the listeners meets a consistent list.
            listener->OnDetach(this);
            return;
        }
    }
}

bool Element::DispatchEvent(const String& type, const Dictionary& parameters, bool interruptible) {
    Event event(this, type, parameters, interruptible);
    // The route is fixed before any listener runs; moving or removing elements during the dispatch
    // does not change who is visited.
    ElementList path;  // parent .. root
    for (Element* e = parent; e; e = e->parent) path.push_back(e);
    // Keeps elements removed by listeners alive until the end, as path and this are plain
    // pointers.
    ElementInternals::BeginDispatch();
    auto call = [&](Element* e, bool capture, bool bubble) {
        // Listeners may add or remove others while they run, which would upset a loop over the
        // live list. Ones added during this call wait for a later one.
        std::vector<Listener> snapshot = e->listeners;
        for (const Listener& l : snapshot) {
            if (!event.IsPropagating()) return;
            if (l.event != type || !((l.capture && capture) || (!l.capture && bubble))) continue;
            // An entry removed by an earlier listener is still in the snapshot, but its listener
            // may no longer exist, so the live list is checked before the call.
            bool present = false;
            for (const Listener& live : e->listeners)
                present = present || (live.listener == l.listener && live.event == l.event && live.capture == l.capture);
            if (!present) continue;
            event.SetCurrentElement(e);
            l.listener->ProcessEvent(event);
        }
    };
    event.SetPhase(Event::PHASE_CAPTURE);
    // Walks from the root down to the parent; the path is stored the other way round.
    for (size_t n = path.size(); n-- > 0 && event.IsPropagating();) call(path[n], true, false);
    if (event.IsPropagating()) {
        event.SetPhase(Event::PHASE_TARGET);
        // At the target both capture and bubble listeners run, in the order they were added. The
        // element's own ProcessEvent follows, so a listener that stops the event also prevents the
        // built-in reaction.
        call(this, true, true);
        if (event.IsPropagating()) {
            event.SetCurrentElement(this);
            ProcessEvent(event);
        }
    }
    event.SetPhase(Event::PHASE_BUBBLE);
    for (size_t n = 0; n < path.size() && event.IsPropagating(); n++) {
        call(path[n], false, true);
        if (event.IsPropagating()) {
            event.SetCurrentElement(path[n]);
            path[n]->ProcessEvent(event);
        }
    }
    ElementInternals::EndDispatch();
    // True means that nobody stopped the event. Elements released meanwhile are not destroyed here
    // but wait for FlushReleased.
    return event.IsPropagating();
}

void Element::ProcessEvent(Event&) {}

// Focus.

bool Element::Focus() {
    Context* context = GetContext();
    if (!context) return false;
    return context->OnFocusChange(this);
}

void Element::Blur() {
    Context* context = GetContext();
    if (context && context->GetFocusElement() == this) {
        // Losing the focus hands it to the parent. An element that is merely remembered as its
        // parent's focus child is forgotten instead.
        if (parent) parent->Focus();
    } else if (parent && parent->focus_child == this) {
        parent->focus_child = nullptr;
    }
}

void Element::Click() {
    Dictionary parameters;
    DispatchEvent("click", parameters, true);
}

Element* Element::GetFocusLeafNode() {
    // Follows the remembered focus children down to the deepest one; without any, the element
    // itself is the leaf.
    Element* e = this;
    while (e->focus_child) e = e->focus_child;
    return e;
}

bool Element::IsVisible() {
    const Property* visibility = GetProperty("visibility");
    if (visibility && visibility->unit == Property::KEYWORD && visibility->Get<int>() == VISIBILITY_HIDDEN) return false;
    // display is checked on the whole chain, because an ancestor that is not displayed takes its
    // content with it. visibility is read once, for the element itself.
    for (Element* e = this; e; e = e->parent) {
        const Property* display = e->GetProperty("display");
        if (display && display->unit == Property::KEYWORD && display->Get<int>() == DISPLAY_NONE) return false;
    }
    return true;
}

float Element::GetZIndex() {
    const Property* z = GetProperty("z-index");
    // A keyword has no number to read and counts as 0.
    if (!z || z->unit == Property::KEYWORD) return 0;
    return z->Get<float>();
}

// Box data.

void Element::SetOffset(const Vector2f& offset, Element* offset_parent_, bool offset_fixed_) {
    relative_offset = offset;
    offset_parent = offset_parent_;
    offset_fixed = offset_fixed_;
}

Vector2f Element::GetRelativeOffset(Box::Area area) const {
    // Brings a changed document's layout up to date first, as the offset below may otherwise be
    // from before the change.
    EnsureLayout();
    return relative_offset + box.GetPosition(area);
}

Vector2f Element::GetAbsoluteOffset(Box::Area area) const {
    EnsureLayout();
    Vector2f base = relative_offset;
    if (offset_parent && offset_parent != this) {
        // Offsets add up through the offset parents. An element at 10 in a parent whose border
        // area starts at 100 and which is scrolled by 30 ends up at 80.
        base += offset_parent->GetAbsoluteOffset(Box::BORDER);
        // Scrolling of the ancestors up to and including the offset parent moves the element,
        // unless its offset is fixed.
        if (!offset_fixed) {
            for (Element* s = parent; s; s = s->parent) {
                base -= s->scroll_offset;
                if (s == offset_parent) break;
            }
        }
    }
    return base + box.GetPosition(area);
}

void Element::SetContentBox(const Vector2f& offset, const Vector2f& size) {
    content_offset = offset;
    content_size = size;
    // Setting the present scroll position again clamps it to the new content, which may have
    // become smaller.
    SetScrollLeft(scroll_offset.x);
    SetScrollTop(scroll_offset.y);
}

// At least the client width, so content that fits leaves a scroll range of zero.
float Element::GetScrollWidth() const { return std::max(GetClientWidth(), content_offset.x + content_size.x); }
float Element::GetScrollHeight() const { return std::max(GetClientHeight(), content_offset.y + content_size.y); }

void Element::SetScrollLeft(float scroll_left) {
    // With 500 of content in a client width of 200 the position is kept within 0 to 300.
    scroll_offset.x = std::clamp(scroll_left, 0.0f, std::max(0.0f, GetScrollWidth() - GetClientWidth()));
}

void Element::SetScrollTop(float scroll_top) {
    scroll_offset.y = std::clamp(scroll_top, 0.0f, std::max(0.0f, GetScrollHeight() - GetClientHeight()));
}

namespace {
bool layout_pending = false;  // some document was changed since it was laid out
// Above zero while EnsureLayout is running a layout, so that offsets read by the layout itself do
// not start another one.
int layout_busy = 0;
}  // namespace

void Element::DirtyLayout() {
    // Set even when there is no document above, as for a detached element; the walk marks just the
    // nearest document.
    layout_pending = true;
    for (Element* e = this; e; e = e->parent) {
        if (e->is_document) {
            e->layout_dirty = true;
            break;
        }
    }
}

void Element::EnsureLayout() const {
    if (!layout_pending || layout_busy) return;
    for (const Element* e = this; e; e = e->parent) {
        if (!e->is_document) continue;
        // A document outside a context is not laid out and keeps its flag for when it has one.
        if (e->layout_dirty && e->GetContext()) {
            layout_busy++;
            // The getters that lead here are const, while updating the layout changes the
            // document, hence the cast.
            const_cast<ElementDocument*>(static_cast<const ElementDocument*>(e))->UpdateLayout();
            layout_busy--;
        }
        break;
    }
}

Element* Element::GetElementAtPoint(const Vector2f& point) {
    if (IsText() || !IsVisible()) return nullptr;
    // Children come before the element and later ones before earlier ones, so the last match among
    // overlapping siblings wins. They are asked even when the point is outside this box, since
    // they may extend beyond it.
    for (size_t n = children.size(); n-- > 0;)
        if (Element* hit = children[n]->GetElementAtPoint(point)) return hit;
    Vector2f at = GetAbsoluteOffset(Box::BORDER);
    Vector2f size = box.GetSize(Box::BORDER);
    // The right and bottom edges are excluded: a box at 10 and 20 wide covers 10 up to but not
    // including 30, so two touching boxes do not both claim a point.
    if (point.x >= at.x && point.y >= at.y && point.x < at.x + size.x && point.y < at.y + size.y) return this;
    return nullptr;
}

// Program data.

void Element::SetDataSlot(const String& name, const void* type, void* data) {
    for (size_t n = 0; n < data_slots.size(); n++) {
        if (data_slots[n].name == name) {
            // A name has at most one slot. Null data removes it, and the pointer is just
            // forgotten, so freeing the data remains with the caller.
            if (data)
                data_slots[n] = {name, type, data};
            else
                data_slots.erase(data_slots.begin() + long(n));
            return;
        }
    }
    if (data) data_slots.push_back({name, type, data});
}

void* Element::GetDataSlot(const String& name, const void* type) const {
    // The type has to match the one stored; a different one gives null instead of a pointer that
    // the caller would misread.
    for (const DataSlot& slot : data_slots)
        if (slot.name == name) return slot.type == type ? slot.data : nullptr;
    return nullptr;
}

}  // namespace Core
}  // namespace Rocket

namespace Rocket {
namespace Core {

ElementImage::~ElementImage() { ReleaseTexture(); }

void ElementImage::ReleaseTexture() {
    if (texture) texture->RemoveReference();
    texture = nullptr;
    // Cleared so that the next GetTextureHandle fetches again, with the src of that moment.
    loaded = false;
}

void ElementImage::OnAttributeChange(const AttributeNameList& changed) {
    Element::OnAttributeChange(changed);
    // Lets go of the old texture without loading the new one, which waits until a handle is asked
    // for.
    if (changed.count("src")) ReleaseTexture();
}

TextureHandle ElementImage::GetTextureHandle(Vector2i* dimensions) {
    if (!loaded) {
        // Set before the outcome is known, so a missing or failed image is not fetched again on
        // each call until src changes.
        loaded = true;
        String source = GetAttribute<String>("src", "");
        ElementDocument* document = GetOwnerDocument();
        // The document's URL is passed along with the source; an image outside a document passes
        // an empty one.
        if (!source.empty()) texture = Texture::Fetch(source, document ? document->GetSourceURL() : String());
    }
    if (dimensions) *dimensions = texture ? texture->GetDimensions() : Vector2i();
    return texture ? texture->GetHandle() : 0;
}

}  // namespace Core
}  // namespace Rocket
