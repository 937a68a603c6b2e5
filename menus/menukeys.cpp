// The key-binding page: filled from the input layer's bindings, one column
// bound by a captured key or cleared, and the whole page written back.
#include <strings.h>

#include "game/settings.h"
#include "menus/menushell.h"
#include "platform/control.h"
#include "platform/events.h"
#include "platform/osd.h"

using Rocket::Core::Element;
using Rocket::Core::ElementDocument;
using Rocket::Core::String;

namespace {

// The function whose two keys SaveKeyBindings also copies to the console's toggle keys.
constexpr int32_t kShowConsole = 52;

// The name shown for a key code: its SDL name, "Undef" when it has none.
const char* shownname(int32_t code) {
    const char* name = code >= 0 && code < kNumKeyCodes ? sdlkeynames[code] : nullptr;
    return name && *name ? name : "Undef";
}

// The first key code whose name is this one (case-insensitive); 0 for none.
int32_t codeofname(const String& name) {
    // Code 0 doubles as "no key", so "Undef" ends up as an unbound column unless a key really has
    // that name.
    for (int32_t k = 0; k < kNumKeyCodes; k++)
        if (sdlkeynames[k] && *sdlkeynames[k] && strcasecmp(sdlkeynames[k], name.c_str()) == 0) return k;
    return 0;
}

// Returns a reference, so one helper serves reading and writing. The caller must rule out a
// negative function first; a column other than 0 means the second key.
int32_t& slotof(int32_t function, int32_t column) {
    return column == 0 ? keybindings[function].key1 : keybindings[function].key2;
}

}  // namespace

void RocketMenuShell::FillKeyBindings(ElementDocument* document) {
    if (!document) return;
    int32_t count = plugin->GetMenuItemCount(document);
    for (int32_t i = 0; i < count; i++) {
        Element* item = plugin->GetMenuItem(document, i);
        int32_t function = gamefunctionbyname(item->GetId().c_str());
        for (int32_t column = 0; column < 2; column++) {
            const char* name = function >= 0 ? shownname(slotof(function, column)) : "???";
            plugin->SetKeyName(item, column, name, name);
        }
    }
}

void RocketMenuShell::SaveKeyBindings(ElementDocument* document) {
    if (!document) return;
    // Starts from the defaults, so functions without a row on the page keep theirs, unless a row
    // below claims the key.
    CONTROL_DefaultKeys();
    int32_t count = plugin->GetMenuItemCount(document);
    for (int32_t i = 0; i < count; i++) {
        Element* item = plugin->GetMenuItem(document, i);
        int32_t function = gamefunctionbyname(item->GetId().c_str());
        for (int32_t column = 0; column < 2; column++) {
            int32_t key = codeofname(plugin->GetKeyName(item, column));
            if (function < 0) continue;
            // A key belongs to one slot: it is removed from both columns of the whole table before
            // being stored. If two rows name the same key, the later row keeps it and the earlier
            // one ends at 0.
            if (key != 0) {
                for (keybinding_t& b : keybindings) {
                    if (b.key1 == key) b.key1 = 0;
                    if (b.key2 == key) b.key2 = 0;
                }
            }
            slotof(function, column) = key;
            // Mouse buttons have no scancode: the console key is then none.
            if (function == kShowConsole)
                (column == 0 ? osdtogglekey : osdtogglekey2) = key < kSdlKeyCount ? sdlkeytoscan[key] : 0;
        }
    }
    // Runs once after the loop, when the table is complete.
    CONTROL_RefreshKeyMap();
}

// Stores where the binding goes; HandleEvent completes it when the pressed key or button is
// released.
void RocketMenuShell::OnKeyCapture(Element* chooser, int column) {
    captureElement = chooser;
    captureColumn = column;
    keyCapture = 1;
    capturedKey = 0;
    if (ElementDocument* prompt = context->GetDocument("key-prompt")) prompt->Show();
}

void RocketMenuShell::EndKeyCapture() {
    keyCapture = 0;
    if (ElementDocument* prompt = context->GetDocument("key-prompt")) prompt->Hide();
}

// An unknown function name is ignored, leaving the bindings as they were.
void RocketMenuShell::BindKeyByName(const String& function, const String& keyname, int32_t column) {
    int32_t f = gamefunctionbyname(function.c_str());
    if (f < 0) return;
    CONTROL_BindKey(f, column, CONTROL_KeyFromName(keyname.c_str()));
}

void RocketMenuShell::OnKeyChanged(Element* chooser, int column) {
    int32_t f = gamefunctionbyname(chooser->GetId().c_str());
    if (f >= 0) CONTROL_BindKey(f, column, CONTROL_KeyFromName(""));
}
