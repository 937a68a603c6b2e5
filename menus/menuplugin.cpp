// The navigation plugin: pages, highlight, item actions and widget steps.
#include "menus/menuplugin.h"

#include <cmath>
#include <cstdio>

#include "menus/animation.h"
#include "rocket/Controls.h"

using Rocket::Core::Context;
using Rocket::Core::Element;
using Rocket::Core::ElementDocument;
using Rocket::Core::Event;
using Rocket::Core::String;

namespace {

// The highlight: white to amber and back, 0.3 seconds each way.
ColorTween& highlighttween() {
    // Built on first use and kept for the rest of the run, so the address that HighlightElement
    // hands to StartAnimation stays valid and the items share one tween.
    static ColorTween tween = ColorTween::FromBytes(255, 255, 255, 235, 156, 9);
    return tween;
}

ElementDocument* documentof(Element* element) { return element ? element->GetOwnerDocument() : nullptr; }

// Menu state belongs to the document, so an item reaches its highlight, arrows and key column
// through its owner document. Null means a page without a menu, and the callers test for it.
MenuDocumentData* pagedata(Element* element) { return GetDocumentData(documentof(element)); }

// A missing attribute reads as an empty string, the same as one set to "". Code that must tell the
// two apart asks HasAttribute first.
String attribute(Element* element, const char* name) { return element->GetAttribute<String>(name, ""); }

}  // namespace

// ---- Plugin callbacks -------------------------------------------------------

void RocketMenuPlugin::OnContextCreate(Context* context) { SetContextData(context, new MenuContextData); }

void RocketMenuPlugin::OnContextDestroy(Context* context) {
    // Frees what OnContextCreate allocated, then clears the pointer so that GetContextData does
    // not hand out freed memory.
    delete GetContextData(context);
    SetContextData(context, nullptr);
}

void RocketMenuPlugin::OnDocumentLoad(ElementDocument* document) {
    // The element with id "menu" wins; failing that, the first direct child of class "game-menu"
    // serves. A document with neither gets no data, and the methods below treat it as having no
    // menu.
    Element* menu = document->GetElementById("menu");
    if (!menu) {
        for (int i = 0; i < document->GetNumChildren() && !menu; i++) {
            Element* child = document->GetChild(i);
            if (child->IsClassSet("game-menu")) menu = child;
        }
    }
    if (!menu) return;
    // The document keeps this until OnDocumentUnload deletes it. Both cursor elements are
    // optional: PlaceArrows skips one that is null.
    auto* data = new MenuDocumentData;
    data->menu = menu;
    data->cursorleft = document->GetElementById("cursor-left");
    data->cursorright = document->GetElementById("cursor-right");
    SetDocumentData(document, data);
    // The menu's direct children are its items, the same set that GetMenuItemCount and GetMenuItem
    // work on.
    for (int i = 0; i < menu->GetNumChildren(); i++) SetupElement(menu->GetChild(i));
}

void RocketMenuPlugin::OnDocumentUnload(ElementDocument* document) {
    // Deleting a null pointer does nothing, which covers documents that OnDocumentLoad left
    // without data.
    delete GetDocumentData(document);
    SetDocumentData(document, nullptr);
}

// Widget data hangs on the item's element and has to be freed with it. The three kinds are tested
// independently, not as alternatives.
void RocketMenuPlugin::OnElementDestroy(Element* element) {
    if (MenuOptionsData* o = GetOptionsData(element)) {
        delete o;
        SetOptionsData(element, nullptr);
    }
    if (MenuRangeData* r = GetRangeData(element)) {
        delete r;
        SetRangeData(element, nullptr);
    }
    if (MenuKeyData* k = GetKeyData(element)) {
        delete k;
        SetKeyData(element, nullptr);
    }
}

// ---- Pages ----------------------------------------------------------------

void RocketMenuPlugin::HighlightDefault(ElementDocument* page) {
    MenuDocumentData* data = GetDocumentData(page);
    // A page with "default-item" goes back to that item when it is brought up again. Without the
    // attribute the earlier highlight is kept, and the first child is tried when there is none
    // yet. An id that matches nothing gives null, which HighlightElement ignores.
    if (page->HasAttribute("default-item")) {
        HighlightElement(page->GetElementById(attribute(page, "default-item")));
    } else if (data && !data->highlighted && data->menu) {
        HighlightElement(data->menu->GetFirstChild());
    }
}

void RocketMenuPlugin::ShowDocument(Context* context, const String& id, bool setparent) {
    MenuContextData* cd = GetContextData(context);
    if (!cd) return;
    // Closing the modal page first makes the page under it current again, so that one is hidden
    // below and recorded as the parent.
    if (cd->modal) CloseModal(context);
    ElementDocument* page = context->GetDocument(id);
    if (!page) {
        std::printf("[ROCK] unable to show document with id: %s\n", id.c_str());
        return;
    }
    // Asking for the current page changes nothing. Without this test setparent could make a page
    // its own parent, and GoBack could then not leave it.
    if (page == cd->current) return;
    if (ElementDocument* old = cd->current) {
        if (old->IsVisible()) {
            old->Hide();
            if (handler) handler->OnDocumentHide(old);
        }
        // The parent is kept as an id for GoBack to read later. A page reachable from several
        // places goes back to the one that last opened it with setparent.
        if (setparent) page->SetAttribute("parent", old->GetId());
    }
    // Has to come before HighlightDefault: highlighting ends in RestoreFocus, which works on the
    // current page and would otherwise act on the old one.
    cd->current = page;
    HighlightDefault(page);
    if (!page->IsVisible()) {
        page->Show();
        if (handler) handler->OnDocumentShow(page);
    }
}

// Runs a page's "closecmd" with the attribute taken off for the call, so a
// command that leaves the page does not run it again; the handler's answer.
bool RocketMenuPlugin::RunCloseCommand(ElementDocument* page) {
    String command = attribute(page, "closecmd");
    page->RemoveAttribute("closecmd");
    // Without a handler the answer is false, which GoBack takes as a refusal to leave the page.
    bool handled = handler && handler->OnCommand(page, command);
    page->SetAttribute("closecmd", command);
    return handled;
}

bool RocketMenuPlugin::GoBack(Context* context, bool runclosecommand) {
    MenuContextData* cd = GetContextData(context);
    if (!cd || !cd->current) return false;
    // With a modal page open, going back means closing it. The result is false because no parent
    // page was shown.
    if (cd->modal) {
        CloseModal(context);
        return false;
    }
    ElementDocument* page = cd->current;
    String parent = attribute(page, "parent");
    if (parent.empty()) return false;
    // The handler's answer to the close command decides whether the parent is shown. With
    // runclosecommand false the page is left without asking.
    if (page->HasAttribute("closecmd") && runclosecommand) {
        if (RunCloseCommand(page)) ShowDocument(context, parent, false);
        return true;
    }
    // setparent is false so that the parent does not record this page as its own parent. Otherwise
    // going back from B to A would make B the parent of A, and the next step back would lead to B
    // again.
    ShowDocument(context, parent, false);
    return true;
}

void RocketMenuPlugin::OpenModal(Context* context, const String& id) {
    MenuContextData* cd = GetContextData(context);
    if (!cd) return;
    // There is room for a single page underneath, so a second modal page is refused until
    // CloseModal has run.
    if (cd->modal) {
        std::printf("[ROCK] Trying to open modal when modal is active\n");
        return;
    }
    if (ElementDocument* page = context->GetDocument(id)) {
        // "modal" holds the page underneath and "current" the modal page itself, so a non-null
        // "modal" is the sign that one is open. The page underneath is not hidden, which is why
        // CloseModal does not need to show it again.
        cd->modal = cd->current;
        cd->current = page;
    }
    ElementDocument* page = cd->current;
    if (!page) return;
    HighlightDefault(page);
    if (!page->IsVisible()) {
        page->Show();
        if (handler) handler->OnDocumentShow(page);
    }
}

void RocketMenuPlugin::CloseModal(Context* context) {
    MenuContextData* cd = GetContextData(context);
    if (!cd || !cd->current || !cd->modal) return;
    ElementDocument* page = cd->current;
    page->Hide();
    if (page->HasAttribute("closecmd")) RunCloseCommand(page);
    cd->current = cd->modal;
    cd->modal = nullptr;
}

ElementDocument* RocketMenuPlugin::GetCurrentDocument(Context* context) {
    MenuContextData* cd = GetContextData(context);
    return cd ? cd->current : nullptr;
}

// ---- Highlight --------------------------------------------------------------

void RocketMenuPlugin::HighlightElement(Element* element) {
    if (!element) return;
    MenuDocumentData* data = pagedata(element);
    // Mouse moves call this repeatedly for the item under the pointer. Returning early for the
    // same item keeps them from restarting the animation and calling the handler again. Disabled
    // items are refused here whoever the caller is.
    if (!data || data->highlighted == element || element->IsClassSet("disabled")) return;
    Element* previous = data->highlighted;
    // Takes back from the old item what the code further down gives the new one. A new kind of
    // highlight mark needs both halves, or it stays on the item that was left.
    if (previous) {
        if (animationPlugin) animationPlugin->StopAnimation(previous, true);
        if (MenuOptionsData* o = GetOptionsData(previous)) {
            SetElementDisplay(o->hdr, false, "");
            SetElementDisplay(o->ftr, false, "");
        }
        if (MenuRangeData* r = GetRangeData(previous)) {
            SetElementDisplay(r->hdr, false, "");
            SetElementDisplay(r->ftr, false, "");
        }
        if (MenuKeyData* k = GetKeyData(previous)) ShowKeyColumn(k, data->keycolumn, false);
    }
    Element* parent = element->GetParentNode();
    // The "scroll" attribute sits on the item's parent, but the element that scrolls is one level
    // further up. This comes before PlaceArrows, which reads the item's position after scrolling.
    if (parent && parent->HasAttribute("scroll")) ScrollToElement(previous, element, parent->GetParentNode());
    if (!element->HasAttribute("noanim") && animationPlugin)
        animationPlugin->StartAnimation(element, kAnimationBackAndForth, 0.3f, &highlighttween());
    PlaceArrows(element, data->cursorleft, data->cursorright);
    if (MenuOptionsData* o = GetOptionsData(element)) {
        SetElementDisplay(o->hdr, true, "inline");
        SetElementDisplay(o->ftr, true, "inline");
    }
    if (MenuRangeData* r = GetRangeData(element)) {
        SetElementDisplay(r->hdr, true, "inline");
        SetElementDisplay(r->ftr, true, "inline");
    }
    // The column is kept by the document, so moving up or down through key rows stays in the same
    // column.
    if (MenuKeyData* k = GetKeyData(element)) ShowKeyColumn(k, data->keycolumn, true);
    // The old item is still stored as highlighted during this call, so a handler that asks
    // GetHighlightedItem gets the previous one; the new one is the argument.
    if (handler) handler->OnItemHighlight(element);
    // Stored before RestoreFocus, which looks up the highlighted item to find the field to focus.
    data->highlighted = element;
    if (Context* context = element->GetContext()) RestoreFocus(context);
}

void RocketMenuPlugin::HighlightItem(ElementDocument* document, const String& id) {
    Element* element = document->GetElementById(id);
    if (!element) {
        std::printf("[ROCK] RocketMenuPlugin::HighlightItem: unable to find element with id='%s'\n", id.c_str());
        return;
    }
    HighlightElement(element);
}

void RocketMenuPlugin::HighlightItem(Context* context, const String& documentid, const String& id) {
    ElementDocument* document = context->GetDocument(documentid);
    if (!document) {
        std::printf("[ROCK] RocketMenuPlugin::HighlightItem: unable to find document with id='%s'\n",
                    documentid.c_str());
        return;
    }
    HighlightItem(document, id);
}

void RocketMenuPlugin::HighlightItem(Context* context, const String& id) {
    if (ElementDocument* page = GetCurrentDocument(context)) HighlightItem(page, id);
}

void RocketMenuPlugin::HighlightNextItem(ElementDocument* document) {
    MenuDocumentData* data = GetDocumentData(document);
    if (!data) {
        std::printf("[ROCK] RocketMenuPlugin::HighlightNextItem: attempt to activate next item on the document "
                    "with no menu\n");
        return;
    }
    // There must be a highlighted item to step from. If the search finds no other item it returns
    // the same one, and HighlightElement then does nothing.
    if (data->highlighted) HighlightElement(FindNextItem(data->highlighted));
}

void RocketMenuPlugin::HighlightPreviousItem(ElementDocument* document) {
    MenuDocumentData* data = GetDocumentData(document);
    if (!data) {
        std::printf("[ROCK] RocketMenuPlugin::HighlightPreviousItem: attempt to activate next item on the document "
                    "with no menu\n");
        return;
    }
    if (data->highlighted) HighlightElement(FindPreviousItem(data->highlighted));
}

void RocketMenuPlugin::HighlightNextItem(Context* context, const String& documentid) {
    ElementDocument* document = documentid.empty() ? GetCurrentDocument(context) : context->GetDocument(documentid);
    if (!document) {
        std::printf("[ROCK] RocketMenuPlugin::HighlightNextItem: document not found: %s\n", documentid.c_str());
        return;
    }
    HighlightNextItem(document);
}

void RocketMenuPlugin::HighlightPreviousItem(Context* context, const String& documentid) {
    ElementDocument* document = documentid.empty() ? GetCurrentDocument(context) : context->GetDocument(documentid);
    if (!document) {
        std::printf("[ROCK] RocketMenuPlugin::HighlightPreviousItem: document not found: %s\n", documentid.c_str());
        return;
    }
    HighlightPreviousItem(document);
}

// Walks in one direction until it meets an enabled element. With items A, B (disabled) and C,
// "next" from A passes B and gives C, and "next" from C wraps round to A. If the others are all
// disabled, the walk comes back to the starting item and returns it.
Element* RocketMenuPlugin::FindItem(Element* item, bool forward) {
    Element* parent = item->GetParentNode();
    Element* candidate = item;
    // "next" and "previous" jumps may form a loop of disabled items that
    // never comes back to the start; the highlight then stays where it is.
    constexpr int kMaxSteps = 10000;
    for (int steps = 0;; steps++) {
        if (steps > kMaxSteps) return item;
        // Read from the candidate, not from the starting item, so a disabled element that is
        // passed over still applies its own jump.
        String jump = attribute(candidate, forward ? "next" : "previous");
        Element* next = nullptr;
        if (!jump.empty()) {
            ElementDocument* page = item->GetContext() ? GetCurrentDocument(item->GetContext()) : nullptr;
            next = page ? page->GetElementById(jump) : nullptr;
            // A jump that names nothing leaves the highlight where it is.
            if (!next) return item;
        } else {
            next = forward ? candidate->GetNextSibling() : candidate->GetPreviousSibling();
            if (!next && parent) next = forward ? parent->GetFirstChild() : parent->GetLastChild();
            if (!next) return item;
        }
        candidate = next;
        if (!candidate->IsClassSet("disabled") || candidate == item) return candidate;
    }
}

Element* RocketMenuPlugin::FindNextItem(Element* item) { return FindItem(item, true); }
Element* RocketMenuPlugin::FindPreviousItem(Element* item) { return FindItem(item, false); }

Element* RocketMenuPlugin::GetHighlightedItem(ElementDocument* document) {
    MenuDocumentData* data = GetDocumentData(document);
    return data ? data->highlighted : nullptr;
}

Element* RocketMenuPlugin::GetHighlightedItem(Context* context, const String& documentid) {
    ElementDocument* document = context->GetDocument(documentid);
    return document ? GetHighlightedItem(document) : nullptr;
}

int RocketMenuPlugin::GetMenuItemCount(ElementDocument* document) {
    MenuDocumentData* data = GetDocumentData(document);
    return data && data->menu ? data->menu->GetNumChildren() : 0;
}

Element* RocketMenuPlugin::GetMenuItem(ElementDocument* document, int index) {
    // Without a menu the count is 0, so no index gets past this test and the unchecked pointer
    // below is not reached.
    if (index < 0 || index >= GetMenuItemCount(document)) return nullptr;
    return GetDocumentData(document)->menu->GetChild(index);
}

Element* RocketMenuPlugin::FindMenuItem(ElementDocument* document, const String& id) {
    MenuDocumentData* data = GetDocumentData(document);
    // Searches below the direct children too, so the result may be an element nested inside an
    // item, unlike with GetMenuItem.
    return data && data->menu ? data->menu->GetElementById(id) : nullptr;
}

Element* RocketMenuPlugin::GetFocusTarget(Element* item) {
    if (!item) return nullptr;
    // The "focus" attribute holds the id of an element in the same document that takes the
    // keyboard while this item is highlighted.
    String focus = attribute(item, "focus");
    ElementDocument* document = documentof(item);
    return focus.empty() || !document ? nullptr : document->GetElementById(focus);
}

void RocketMenuPlugin::RestoreFocus(Context* context) {
    ElementDocument* page = GetCurrentDocument(context);
    if (!page) return;
    Element* focused = page->GetFocusLeafNode();
    // The old focus is dropped even when the highlighted item has no focus target, so that typing
    // does not go on into a field the highlight has left.
    if (focused && focused != page) focused->Blur();
    if (Element* target = GetFocusTarget(GetHighlightedItem(page))) target->Focus();
}

// ---- Item actions -----------------------------------------------------------

void RocketMenuPlugin::DoItemAction(int action, Element* element) {
    if (!element || element->IsClassSet("disabled")) return;
    switch (action) {
    case kItemChoose:
        // The steps of a choice are not alternatives: one item may open a submenu, send a command,
        // step its option and start a key capture, in that order. "noref" leaves the opened page's
        // "parent" as it was.
        if (element->HasAttribute("submenu") && element->GetContext())
            ShowDocument(element->GetContext(), attribute(element, "submenu"), !element->HasAttribute("noref"));
        if (element->HasAttribute("command") && handler) handler->OnCommand(element, attribute(element, "command"));
        // The handler can refuse the step by answering false; with no handler it goes ahead. The
        // number tells what asked for it: 0 for a choice, -1 for a step back, 1 for a step
        // forward.
        if (element->HasAttribute("options") && (!handler || handler->OnOptionChanging(element, 0)))
            NextOption(element);
        ActivateKeyChooser(element);
        break;
    case kItemPreviousOption:
        if (element->HasAttribute("options") && (!handler || handler->OnOptionChanging(element, -1)))
            PreviousOption(element);
        break;
    case kItemNextOption:
        if (element->HasAttribute("options") && (!handler || handler->OnOptionChanging(element, 1)))
            NextOption(element);
        break;
    case kItemClear:
        ClearItem(element);
        break;
    case kItemRefresh:
        RefreshItem(element);
        break;
    default:
        break;
    }
}

void RocketMenuPlugin::DoItemAction(int action, ElementDocument* document, const String& id) {
    Element* element = document->GetElementById(id);
    if (!element) {
        std::printf("[ROCK] RocketMenuPlugin::DoItemAction: element not found: %s\n", id.c_str());
        return;
    }
    DoItemAction(action, element);
}

void RocketMenuPlugin::DoItemAction(int action, Context* context, const String& documentid, const String& id) {
    ElementDocument* document = context->GetDocument(documentid);
    if (!document) {
        std::printf("[ROCK] RocketMenuPlugin::DoItemAction: document not found: %s\n", documentid.c_str());
        return;
    }
    DoItemAction(action, document, id);
}

void RocketMenuPlugin::DoItemAction(int action, Context* context, const String& id) {
    ElementDocument* page = GetCurrentDocument(context);
    if (!page) return;
    if (id.empty()) {
        // The highlighted item is passed on as an element, so it needs no id of its own.
        if (Element* item = GetHighlightedItem(page)) DoItemAction(action, item);
        return;
    }
    DoItemAction(action, page, id);
}

void RocketMenuPlugin::ClearItem(Element* item) {
    MenuDocumentData* data = pagedata(item);
    // Clearing a key row resets the column in use to "None" and reports a key change. Other items
    // are handed to the handler as a delete request.
    if (GetKeyData(item) && data) {
        SetKeyName(item, data->keycolumn, "None", "None");
        if (handler) handler->OnKeyChanged(item, data->keycolumn);
        return;
    }
    if (handler) handler->OnItemDelete(item);
}

void RocketMenuPlugin::RefreshItem(Element* item) {
    if (handler) handler->OnRefresh(item);
}

void RocketMenuPlugin::ActivateKeyChooser(Element* item) {
    MenuDocumentData* data = pagedata(item);
    if (GetKeyData(item) && data && handler) handler->OnKeyCapture(item, data->keycolumn);
}

// ---- Widget steps -----------------------------------------------------------

void RocketMenuPlugin::SelectOption(MenuOptionsData* data, int option, bool notify) {
    // An index out of range changes nothing, and neither does the option already chosen, so the
    // handler is not told of a change that did not happen.
    if (!data || option < 0 || option >= int(data->options.size()) || option == data->chosen) return;
    // A negative "chosen" means that no option is chosen yet, so there is nothing to hide.
    if (data->chosen >= 0) SetElementDisplay(data->options[data->chosen], false, "");
    data->chosen = option;
    SetElementDisplay(data->options[option], true, "inline");
    if (notify && handler) handler->OnOptionChanged(data->element, data->options[option]);
}

void RocketMenuPlugin::NextOption(Element* options) {
    MenuOptionsData* data = GetOptionsData(options);
    if (!data || data->options.empty()) return;
    // Wraps at the end: with 3 options, 2 gives (2 + 1) % 3 = 0. With none chosen, -1 gives 0. The
    // test for an empty list above also keeps the modulo from dividing by zero.
    SelectOption(data, (data->chosen + 1) % int(data->options.size()), true);
}

void RocketMenuPlugin::PreviousOption(Element* options) {
    MenuOptionsData* data = GetOptionsData(options);
    if (!data || data->options.empty()) return;
    int n = int(data->options.size());
    // Both 0 and -1 (none chosen) lead to the last option, so with 3 options either gives 2.
    SelectOption(data, data->chosen <= 0 ? n - 1 : data->chosen - 1, true);
}

Element* RocketMenuPlugin::FindOption(Element* options, const String& value) {
    MenuOptionsData* data = GetOptionsData(options);
    if (!data) return nullptr;
    // An option's value is the id of its element; on duplicates the first match is taken.
    for (Element* o : data->options)
        if (o->GetId() == value) return o;
    return nullptr;
}

void RocketMenuPlugin::SelectOptionElement(Element* options, Element* option, bool notify) {
    MenuOptionsData* data = GetOptionsData(options);
    if (!data) return;
    // Turns the element back into its index, which SelectOption needs. An element that is not in
    // the list selects nothing.
    for (size_t i = 0; i < data->options.size(); i++)
        if (data->options[i] == option) SelectOption(data, int(i), notify);
}

void RocketMenuPlugin::SelectOptionByValue(Element* options, const String& value, bool notify) {
    if (Element* option = FindOption(options, value)) SelectOptionElement(options, option, notify);
}

Element* RocketMenuPlugin::GetSelectedOption(Element* options) {
    MenuOptionsData* data = GetOptionsData(options);
    return data && data->chosen >= 0 ? data->options[data->chosen] : nullptr;
}

// A step the player makes is reported to the handler here: the slider
// control fires no "change" for a value set from code.
void RocketMenuPlugin::SetRangeValue(Element* slider, float value, bool notify) {
    MenuRangeData* data = GetRangeData(slider);
    if (!data) return;
    // Keeps the value inside the range: with min 10 and max 20, 25 becomes 20.
    float v = std::fmax(data->min, std::fmin(data->max, value));
    // Has to be worked out before the stored value is overwritten. The tolerance absorbs float
    // rounding, and a step against the end of the range leaves the value as it was, so it is not
    // reported.
    bool changed = std::fabs(v - data->value) > 0.001f;
    data->value = v;
    if (data->input) {
        // The control works from 0 to 1: in a range of 10 to 20, 12.5 is written as 2.5 / 10 =
        // 0.25. A range of zero width writes 0 instead of dividing by zero.
        float span = data->max - data->min;
        data->input->SetAttribute("value", span != 0 ? (v - data->min) / span : 0.0f);
    }
    if (notify && changed && handler) handler->OnRangeChanged(slider, v);
}

float RocketMenuPlugin::GetRangeValue(Element* slider) {
    MenuRangeData* data = GetRangeData(slider);
    return data ? data->value : 0;
}

void RocketMenuPlugin::IncreaseRangeValue(Element* slider) {
    // The sum may run past the maximum; SetRangeValue clamps it.
    if (MenuRangeData* data = GetRangeData(slider)) SetRangeValue(slider, data->value + data->step, true);
}

void RocketMenuPlugin::DecreaseRangeValue(Element* slider) {
    if (MenuRangeData* data = GetRangeData(slider)) SetRangeValue(slider, data->value - data->step, true);
}

void RocketMenuPlugin::MoveRight(Element* item) {
    if (!item) return;
    // Steps at once, without the OnOptionChanging question that DoItemAction puts to the handler
    // first.
    if (GetOptionsData(item)) NextOption(item);
    if (GetRangeData(item)) IncreaseRangeValue(item);
    // There are just two columns, so moving right and moving left both come down to a switch to
    // the other one.
    if (GetKeyData(item)) ToggleKeyColumn(item);
}

void RocketMenuPlugin::MoveLeft(Element* item) {
    if (!item) return;
    if (GetOptionsData(item)) PreviousOption(item);
    if (GetRangeData(item)) DecreaseRangeValue(item);
    if (GetKeyData(item)) ToggleKeyColumn(item);
}

void RocketMenuPlugin::MoveRight(Context* context) { MoveRight(GetHighlightedItem(GetCurrentDocument(context))); }
void RocketMenuPlugin::MoveLeft(Context* context) { MoveLeft(GetHighlightedItem(GetCurrentDocument(context))); }

void RocketMenuPlugin::ShowKeyColumn(MenuKeyData* data, int column, bool show) {
    // With show false all four marks are hidden, whatever the column. With show true the other
    // column's marks are hidden in the same call, so a switch needs no separate clean-up.
    SetElementDisplay(data->hdr1, show && column == 0, "inline");
    SetElementDisplay(data->ftr1, show && column == 0, "inline");
    SetElementDisplay(data->hdr2, show && column == 1, "inline");
    SetElementDisplay(data->ftr2, show && column == 1, "inline");
}

void RocketMenuPlugin::SetKeyColumn(Element* chooser, int column) {
    MenuKeyData* key = GetKeyData(chooser);
    MenuDocumentData* data = pagedata(chooser);
    if (!key || !data) return;
    // Stored for the whole document, so the next key row to be highlighted uses this column too.
    data->keycolumn = column;
    ShowKeyColumn(key, column, true);
}

void RocketMenuPlugin::ToggleKeyColumn(Element* chooser) {
    // Columns are numbered 0 and 1, so subtracting from 1 swaps them.
    if (MenuDocumentData* data = pagedata(chooser)) SetKeyColumn(chooser, 1 - data->keycolumn);
}

void RocketMenuPlugin::SetKeyName(Element* chooser, int column, const String& text, const String& keyname) {
    MenuKeyData* key = GetKeyData(chooser);
    if (!key || !pagedata(chooser) || !handler) return;
    Element* value = column == 0 ? key->keyval1 : key->keyval2;
    if (!value) return;
    // The key name is stored as the id of the value element, where GetKeyName reads it back; the
    // inner text is for display. The name "None" stands for no key and switches the
    // "no-key-chosen" class on.
    value->SetId(keyname);
    value->SetInnerText(text);
    value->SetClass("no-key-chosen", keyname == "None");
}

String RocketMenuPlugin::GetKeyName(Element* chooser, int column) {
    MenuKeyData* key = GetKeyData(chooser);
    if (!key || !pagedata(chooser) || !handler) return "";
    Element* value = column == 0 ? key->keyval1 : key->keyval2;
    return value ? value->GetId() : String();
}

// ---- Placement ----------------------------------------------------------------

void RocketMenuPlugin::ScrollToElement(Element* previous, Element* item, Element* list) {
    if (!list) return;
    // Here b is the item's height, not its bottom edge, which is t + b.
    float t = item->GetOffsetTop(), b = item->GetOffsetHeight();
    float h = list->GetOffsetHeight(), s = list->GetScrollTop();
    // An item that is fully in view causes no scrolling.
    if (t >= s && t + b <= s + h) return;
    if (previous)
        list->SetScrollTop(t > previous->GetOffsetTop() ? t + b - h : t);
    else
        list->SetScrollTop(t + b / 2 - h / 2);
}

void RocketMenuPlugin::PlaceArrows(Element* item, Element* left, Element* right) {
    float x = item->GetAbsoluteLeft(), y = item->GetAbsoluteTop();
    float w = item->GetOffsetWidth(), h = item->GetOffsetHeight();
    auto place = [&](Element* arrow, float at) {
        if (!arrow) return;
        arrow->SetProperty("left", String(32, "%gpx", at));
        // Centres the arrow on the item's height: an item at 200 that is 40 high and an arrow 20
        // high give 200 + 20 / 2 = 210.
        arrow->SetProperty("top", String(32, "%gpx", y + (h - arrow->GetOffsetHeight()) / 2));
    };
    // Tested here as well as in the lambda, because the arrow's own width is read before the call.
    // Subtracting it makes the arrow end where the item begins.
    if (left) place(left, x - left->GetOffsetWidth());
    place(right, x + w);
}

// ---- Mouse ------------------------------------------------------------------

void RocketMenuPlugin::ProcessEvent(Event& event) {
    Element* target = event.GetTargetElement();
    if (!target) return;
    const String& type = event.GetType();
    const String& tag = target->GetTagName();
    // The hdr, ftr, key1, key2 and slider input elements are expected two levels below the item
    // they belong to.
    auto grandparent = [&]() -> Element* {
        Element* p = target->GetParentNode();
        return p ? p->GetParentNode() : nullptr;
    };
    if (type == "click") {
        if (tag == "ftr") {
            MoveRight(grandparent());
            // The target stays the same while an event bubbles, so a listener of this plugin
            // further up would make the same step a second time.
            event.StopPropagation();
        } else if (tag == "hdr") {
            MoveLeft(grandparent());
            event.StopPropagation();
        } else if (GetFocusTarget(target)) {
            target->Focus();
        } else {
            DoItemAction(kItemChoose, target);
        }
    } else if (type == "mousemove") {
        if (tag == "div") HighlightElement(target);
        else if (tag == "key1") SetKeyColumn(grandparent(), 0);
        else if (tag == "key2") SetKeyColumn(grandparent(), 1);
    } else if (type == "change") {
        Element* item = grandparent();
        MenuRangeData* data = GetRangeData(item);
        ElementDocument* document = documentof(target);
        // Ignores changes from other inputs inside the item, and those that come while the
        // document is hidden.
        if (!data || target != data->input || !handler || !document || !document->IsVisible()) return;
        // The reverse of the scaling in SetRangeValue: in a range of 10 to 20, a control value of
        // 0.25 gives 10 + 10 * 0.25 = 12.5.
        float v = data->min + (data->max - data->min) * event.GetParameter<float>("value", 0.0f);
        if (std::fabs(v - data->value) > 0.001f) {
            // Stored directly, not through SetRangeValue, because the control already stands at
            // this position and needs no writing back.
            data->value = v;
            handler->OnRangeChanged(item, v);
        }
    }
}
