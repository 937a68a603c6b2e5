// Widget records and the making of the options, slider and key-chooser
// widgets when a page loads.
#include "menus/menuwidgets.h"

#include "menus/menuplugin.h"

using Rocket::Core::Element;
using Rocket::Core::ElementList;
using Rocket::Core::ElementUtilities;
using Rocket::Core::Factory;
using Rocket::Core::String;
using Rocket::Core::XMLAttributes;

namespace {

// Builds the working parts of menu widgets and keeps a small record for each on the element it
// belongs to. SetupElement hooks up an item's mouse events, then the item's attributes pick which
// Make methods run. Each of those allocates a record, fits the widget with arrows and stores the
// record under one of these slot names. Later code gets it back through the matching Get function,
// so a slot name must stay paired with one record type.
constexpr const char* kOptionsSlot = "__menu_options_data";
constexpr const char* kRangeSlot = "__menu_range_data";
constexpr const char* kKeySlot = "__menu_key_data";
constexpr const char* kDocumentSlot = "__menu_doc_data";
constexpr const char* kContextSlot = "__menu_context_data";

template <class T>
T* slot(Element* element, const char* name) {
    return element ? element->GetData<T>(name) : nullptr;
}

template <class T>
void setslot(Element* element, const char* name, T* data) {
    if (element) element->SetData<T>(name, data);
}

Element* firstoftag(Element* root, const char* tag) {
    ElementList found;
    ElementUtilities::GetElementsByTagName(found, root, tag);
    return found.empty() ? nullptr : found[0];
}

// A new element the caller puts into the tree.
Element* make(Element* parent, const char* tag, const XMLAttributes& attributes = {}) {
    return Factory::InstanceElement(parent, tag, tag, attributes);
}

// An arrow of a widget: hidden until its item is highlighted, clicked through the plugin.
Element* makearrow(Element* parent, const char* tag, const char* text, RocketMenuPlugin* listener) {
    // The caller still has to insert the arrow into the tree. The empty display value is not used,
    // since hiding writes "none" instead.
    Element* arrow = make(parent, tag);
    arrow->AddEventListener("click", listener);
    arrow->SetInnerRML(text);
    SetElementDisplay(arrow, false, "");
    return arrow;
}

}  // namespace

MenuOptionsData* GetOptionsData(Element* element) { return slot<MenuOptionsData>(element, kOptionsSlot); }
MenuRangeData* GetRangeData(Element* element) { return slot<MenuRangeData>(element, kRangeSlot); }
MenuKeyData* GetKeyData(Element* element) { return slot<MenuKeyData>(element, kKeySlot); }
MenuDocumentData* GetDocumentData(Element* document) { return slot<MenuDocumentData>(document, kDocumentSlot); }
MenuContextData* GetContextData(Rocket::Core::Context* context) {
    // A context's record sits on its root element, under a name apart from the page records.
    return context ? slot<MenuContextData>(context->GetRootElement(), kContextSlot) : nullptr;
}
void SetOptionsData(Element* element, MenuOptionsData* data) { setslot(element, kOptionsSlot, data); }
void SetRangeData(Element* element, MenuRangeData* data) { setslot(element, kRangeSlot, data); }
void SetKeyData(Element* element, MenuKeyData* data) { setslot(element, kKeySlot, data); }
void SetDocumentData(Element* document, MenuDocumentData* data) { setslot(document, kDocumentSlot, data); }
void SetContextData(Rocket::Core::Context* context, MenuContextData* data) {
    if (context) setslot(context->GetRootElement(), kContextSlot, data);
}

void SetElementDisplay(Element* element, bool show, const char* value) {
    if (element) element->SetProperty("display", show ? value : "none");
}

// The three attribute tests are independent, so one item can get more than one kind of record. An
// options or range attribute without an element of that tag inside the item adds nothing.
void RocketMenuPlugin::SetupElement(Element* item) {
    item->AddEventListener("click", this);
    item->AddEventListener("mousemove", this);
    item->AddEventListener("mouseout", this);
    if (item->HasAttribute("options"))
        if (Element* options = firstoftag(item, "options")) MakeOptions(item, options);
    if (item->HasAttribute("range"))
        if (Element* range = firstoftag(item, "range")) MakeRange(item, range);
    if (item->HasAttribute("key-chooser")) MakeKeyChooser(item);
}

void RocketMenuPlugin::MakeOptions(Element* item, Element* options) {
    auto* data = new MenuOptionsData;
    data->element = item;
    // Attached before the handler runs, so OnFillOptions can already find the record through
    // GetOptionsData, though its list is still empty.
    SetOptionsData(item, data);
    ElementList found;
    ElementUtilities::GetElementsByTagName(found, options, "option");
    // Options written in the markup win; the handler is asked only when there are none. The second
    // search starts from an empty list, so no option is listed twice.
    if (found.empty() && handler) {
        handler->OnFillOptions(item, options);
        ElementUtilities::GetElementsByTagName(found, options, "option");
    }
    data->options.assign(found.begin(), found.end());
    data->hdr = makearrow(options, "hdr", "&lt;", this);
    options->InsertBefore(data->hdr, options->GetFirstChild());
    data->ftr = makearrow(options, "ftr", "&gt;", this);
    options->AppendChild(data->ftr);
    for (Element* o : data->options) SetElementDisplay(o, false, "");
    // The options were all hidden above, so just the first one shows. With an empty list chosen
    // keeps its default of -1.
    if (!data->options.empty()) {
        data->chosen = 0;
        SetElementDisplay(data->options[0], true, "inline");
    }
}

void RocketMenuPlugin::MakeRange(Element* item, Element* range) {
    auto* data = new MenuRangeData;
    data->element = item;
    SetRangeData(item, data);
    // The record's own defaults serve as fallbacks, so a range without attributes runs from 0 to 1
    // in steps of 0.1, starting at 0.
    data->min = range->GetAttribute<float>("min", data->min);
    data->max = range->GetAttribute<float>("max", data->max);
    data->value = range->GetAttribute<float>("value", data->value);
    data->step = range->GetAttribute<float>("step", data->step);
    data->hdr = makearrow(range, "hdr", "&lt;", this);
    range->AppendChild(data->hdr);
    float span = data->max - data->min;
    XMLAttributes attributes;
    attributes.Set("type", String("range"));
    attributes.Set("min", 0.0f);
    attributes.Set("max", 1.0f);
    attributes.Set("step", 0.001f);
    // The input works on a fixed 0 to 1 scale, whatever the range: min 20, max 60 and value 30
    // give (30 - 20) / 40 = 0.25. Equal ends would divide by zero, so they give 0.
    attributes.Set("value", span != 0 ? (data->value - data->min) / span : 0.0f);
    data->input = make(range, "input", attributes);
    data->input->AddEventListener("change", this);
    data->input->SetProperty("margin-top", "15px");
    range->AppendChild(data->input);
    data->ftr = makearrow(range, "ftr", "&gt;", this);
    range->AppendChild(data->ftr);
    // The start value, clamped, is shown without telling the handler.
    SetRangeValue(item, data->value, false);
}

void RocketMenuPlugin::MakeKeyChooser(Element* item) {
    // Read first, because the next call replaces everything inside the item; the old markup then
    // returns within the caption element.
    String caption = item->GetInnerRML();
    item->SetInnerRML("<caption/><keys><key1><hdr>&lt;</hdr><keyval/><ftr>&gt;</ftr></key1>"
                      "<key2><hdr>&lt;</hdr><keyval/><ftr>&gt;</ftr></key2></keys>");
    if (Element* c = firstoftag(item, "caption")) c->SetInnerRML(caption);
    Element* key1 = firstoftag(item, "key1");
    Element* key2 = firstoftag(item, "key2");
    auto* data = new MenuKeyData;
    data->element = item;
    if (key1) {
        key1->AddEventListener("mousemove", this);
        data->hdr1 = firstoftag(key1, "hdr");
        data->ftr1 = firstoftag(key1, "ftr");
        data->keyval1 = firstoftag(key1, "keyval");
    }
    if (key2) {
        key2->AddEventListener("mousemove", this);
        data->hdr2 = firstoftag(key2, "hdr");
        data->ftr2 = firstoftag(key2, "ftr");
        data->keyval2 = firstoftag(key2, "keyval");
    }
    // Both columns start without a key. The id is set to None along with the visible text, and a
    // missing keyval is skipped.
    for (Element* value : {data->keyval1, data->keyval2}) {
        if (!value) continue;
        value->SetId("None");
        value->SetInnerText("None");
        value->SetClass("no-key-chosen", true);
    }
    for (Element* arrow : {data->hdr1, data->ftr1, data->hdr2, data->ftr2}) SetElementDisplay(arrow, false, "");
    SetKeyData(item, data);
}
