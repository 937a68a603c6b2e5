// The user-map page and the multiplayer map list, the user map's CRC and
// the workshop item record.
#include "menus/usermaps.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "game/menuentry.h"
#include "game/menuhelpers.h"
#include "game/scriptwords.h"
#include "menus/lobbypages.h"
#include "menus/menushell.h"
#include "platform/dirlist.h"
#include "platform/crc.h"
#include "platform/groupfile.h"
#include "platform/util.h"
#include "rocket/Factory.h"
#include "rocket/Property.h"

using Rocket::Core::Element;
using Rocket::Core::ElementDocument;
using Rocket::Core::String;

// Computes the CRC of a user map, compares workshop item records, and fills two menu pages with
// map entries. Both fill methods follow one path: register the item properties, empty the page's
// menu element, build items with newitem, and pass them to additem, which attaches them and gives
// them to the plugin. User maps come from a fresh folder scan, whose linked list is shared global
// state. Last, one item is highlighted by its id.
uint32_t GetUserMapHash(const char* name) {
    // The name is checked before it becomes part of a path; 0 is the answer for every failure
    // here.
    if (!name || !IsMapBaseName(name)) return 0;
    char path[512];
    std::snprintf(path, sizeof path, "%s/%s", "maps", name);
    FILE* file = std::fopen(path, "rb");
    if (!file) return 0;
    crc32maketable();
    // The register starts at all ones, crc32file updates it through the pointer, and the return
    // inverts it, as is usual for CRC-32.
    uint32_t crc = 0xFFFFFFFFu;
    crc32file(file, &crc);
    std::fclose(file);
    return ~crc;
}

namespace {

// A zero-terminated comparison that stops at the end of either field.
template <size_t N>
bool sametext(const char (&a)[N], const char (&b)[N]) {
    // Both fields must have the same size N. Bytes after the terminator do not count, and a field
    // without a terminator is compared over its N characters.
    return std::strncmp(a, b, N) == 0;
}

}  // namespace

bool WorkshopItemCompare(const WorkshopItem& a, const WorkshopItem& b) {
    // The number is compared first, so records of different items are told apart without reading
    // the long texts.
    return a.item == b.item && sametext(a.description, b.description) && sametext(a.filename, b.filename) &&
           sametext(a.extra, b.extra) && sametext(a.text, b.text) && sametext(a.title, b.title);
}

bool WorkshopItemEquals(const WorkshopItem& a, const WorkshopItem& b) { return WorkshopItemCompare(a, b); }

void RegisterMapItemProperties() {
    using Rocket::Core::StyleSheetProperties;
    // Both page fills call this each time, so a name that is already known is skipped. The default
    // is empty and the value is not inherited by child elements.
    for (const char* name : {"map-name", "item-id"})
        if (!StyleSheetProperties::GetProperty(name)) StyleSheetProperties::RegisterProperty(name, "", false).AddParser("string");
}

// ---- Pages ----------------------------------------------------------------------

namespace {

Element* newitem(Element* menu) {
    // The new element carries one reference that belongs to the caller; additem gives it up.
    return Rocket::Core::Factory::InstanceElement(menu, "div", "div", Rocket::Core::XMLAttributes());
}

// Appends the item to the menu and makes it a menu item.
void additem(RocketMenuPlugin* plugin, Element* menu, Element* item) {
    menu->AppendChild(item);
    // The menu holds its own reference after AppendChild. Releasing ours before that would destroy
    // the item.
    item->RemoveReference();
    plugin->SetupElement(item);
}

void addheader(RocketMenuPlugin* plugin, Element* menu, const String& text) {
    Element* header = newitem(menu);
    header->SetInnerText(text);
    header->SetClass("listhdr", true);
    header->SetAttribute("noanim", "");
    additem(plugin, menu, header);
}

String lowercase(const char* name) {
    String lower(name);
    // The cast matters for file names with bytes above 127: a negative char is not a valid
    // argument for tolower.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The user-map list, fresh from the "maps" folder as named.
filelistentry_t* scanmaps() {
    // Set before the scan and left at 1 afterwards. The result is the global list itself, not a
    // copy, and null is taken by the callers as "no maps".
    literalpaths = 1;
    scanusermaps();
    return usermapfiles;
}

}  // namespace

void RocketMenuShell::FillUserMaps() {
    RegisterMapItemProperties();
    ElementDocument* page = context->GetDocument("menu-usermaps");
    filelistentry_t* maps = scanmaps();
    menucloseusergroup();
    Element* menu = page ? page->GetElementById("menu") : nullptr;
    if (!menu) return;
    // The highlighted item is one of the elements the next line destroys, so the pointer is
    // dropped first.
    if (MenuDocumentData* data = GetDocumentData(page)) data->highlighted = nullptr;
    menu->SetInnerRML("");

    if (!maps) {
        Element* empty = newitem(menu);
        empty->SetInnerText("No maps found");
        empty->SetId("emptyhdr");
        empty->SetClass("empty", true);
        empty->SetAttribute("noanim", "");
        additem(plugin.get(), menu, empty);
        plugin->HighlightItem(page, "emptyhdr");
        return;
    }
    addheader(plugin.get(), menu, "USER MAPS");
    String first;
    for (filelistentry_t* entry = maps; entry; entry = entry->next) {
        Element* item = newitem(menu);
        // The name as listed goes in as a property; the id and the label are
        // lower case. The property is a plain string, so any file name fits.
        Rocket::Core::Property name(String(entry->name), Rocket::Core::Property::STRING);
        item->SetProperty("map-name", name);
        // A file "MyMap.map" keeps that spelling in map-name, while its id and label become
        // "mymap.map".
        String lower = lowercase(entry->name);
        item->SetId(lower);
        item->SetInnerText(lower);
        item->SetAttribute("command", "load-usermap");
        // Remembers the id in the same lower-case form given to SetId, so that HighlightItem can
        // find it.
        if (first.empty()) first = lower;
        additem(plugin.get(), menu, item);
    }
    plugin->HighlightItem(page, first);
}

void RocketMenuShell::FillMapList(ElementDocument* document) {
    RegisterMapItemProperties();
    menucloseusergroup();
    Element* menu = document ? document->GetElementById("menu") : nullptr;
    if (!menu) return;
    if (MenuDocumentData* data = GetDocumentData(document)) data->highlighted = nullptr;
    menu->SetInnerRML("");

    // The list ends at the first episode without a name, even if a later one has one.
    for (int32_t e = 0; e < 4 && e < MAXEPISODES && episodenames[e][0]; e++) {
        addheader(plugin.get(), menu, String(128, "EPISODE %d: %s", int(e + 1), episodenames[e]));
        // The first episode offers at most seven levels here; the others go up to the array's
        // limit. An empty level name ends an episode early.
        int32_t levels = e == 0 ? 7 : MAXLEVELSPEREPISODE;
        for (int32_t l = 0; l < levels && levelnames[e][l][0]; l++) {
            Element* item = newitem(menu);
            item->SetInnerText(String(128, "E%dM%d - %s", int(e + 1), int(l + 1), levelnames[e][l]));
            item->SetId(String(32, "level-e%dm%d", int(e + 1), int(l + 1)));
            item->SetClass("builtin", true);
            // Built-in levels and user maps share the command "choose-mp-level" and the attribute
            // "mapname": "E1M3" for the one kind, the file name as listed for the other.
            item->SetAttribute("mapname", String(32, "E%dM%d", int(e + 1), int(l + 1)));
            item->SetAttribute("command", "choose-mp-level");
            additem(plugin.get(), menu, item);
        }
    }

    filelistentry_t* maps = scanmaps();
    if (maps) {
        addheader(plugin.get(), menu, "USER MAPS");
        for (filelistentry_t* entry = maps; entry; entry = entry->next) {
            Element* item = newitem(menu);
            item->SetInnerText(lowercase(entry->name));
            item->SetClass("usermap", true);
            item->SetAttribute("mapname", String(entry->name));
            item->SetAttribute("command", "choose-mp-level");
            additem(plugin.get(), menu, item);
        }
    }
    // This is the id the loop above builds for e = 0 and l = 0, so the two spellings must stay
    // alike.
    plugin->HighlightItem(document, "level-e1m1");
}
