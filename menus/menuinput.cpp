// Menu input: what the menus do with each event, the virtual mouse cursor,
// key capture for the key-binding page, and showing or hiding the menus.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/gamerecords.h"
#include "game/menuentry.h"
#include "game/settings.h"
#include "menus/menushell.h"
#include "platform/control.h"
#include "platform/events.h"
#include "platform/osd.h"

using Rocket::Core::Element;
using Rocket::Core::ElementDocument;
using Rocket::Core::Input::KeyIdentifier;
using Rocket::Core::String;

namespace {

// SDL 1.2 event kinds the menus read.
constexpr uint8_t kKeyDown = SDL_KEYDOWN, kKeyUp = SDL_KEYUP, kMotion = SDL_MOUSEMOTION;
constexpr uint8_t kButtonDown = SDL_MOUSEBUTTONDOWN, kButtonUp = SDL_MOUSEBUTTONUP, kUserEvent = SDL_USEREVENT;
// Holds the build to SDL 1.2's event numbers; SDL 2 numbers its events differently, so a build
// against it stops here.
static_assert(kKeyDown == 2 && kKeyUp == 3 && kMotion == 4 && kButtonDown == 5 && kButtonUp == 6 && kUserEvent == 24);

struct keytranslation {
    int32_t sdlkey;
    int32_t rocketkey;
};
// SDL key codes on the left, Rocket's on the right. SdlKeyToRocketKey scans the rows in order, and
// a key without a row becomes 0.
constexpr keytranslation kKeyTable[] = {
    {301, 74}, {9, 70}, {278, 89}, {279, 88}, {276, 90}, {275, 92}, {8, 69},
};

KeyIdentifier rocketkey(int32_t key) { return KeyIdentifier(key); }

uint8_t localmodeflags() { return gameplayers[localplayer].modeflags; }

}  // namespace

// Makes the ring's read and write positions equal, which empties it, and drops held keys, function
// bits and gathered mouse movement. SetVisible calls it when showing and when hiding, so input
// from one side does not carry over to the other.
void menuclearinput() {
    charringread = 0;
    charringwrite = 0;
    lastscan = 0;
    std::memset(keystate, 0, sizeof keystate);
    functionbits[0] = functionbits[1] = 0;
    mouseaimx = mouseaimy = 0;
}

namespace {

// Ends a menu visit: back to the game, the in-game page ready for next time.
void resume(RocketMenuShell* shell) {
    // SetVisible opens pendingPage while a game is running, so the page is set before the game
    // resumes.
    shell->pendingPage = "menu-ingame";
    menuresumegame();
}

}  // namespace

int32_t SdlKeyToRocketKey(int32_t sdlkey) {
    for (const keytranslation& row : kKeyTable)
        if (row.sdlkey == sdlkey) return row.rocketkey;
    return 0;
}

uint32_t PushMenuUserEvent1() {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = 1;
    SDL_PushEvent(&event);
    return 0;
}

// Has the signature of an SDL timer callback, where returning 0 stops the timer after this call.
// SDL copies the event into its queue, so the local may go out of scope.
uint32_t PushMenuUserEvent2(uint32_t, void*) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = 2;
    SDL_PushEvent(&event);
    return 0;
}

// Works in surface pixels: 1920x1080 gives 960,540. Without a surface the cursor goes to 0,0.
void RocketMenuShell::CentreCursor() {
    SDL_Surface* surface = SDL_GetVideoSurface();
    cursorX = surface ? surface->w / 2 : 0;
    cursorY = surface ? surface->h / 2 : 0;
}

// Takes an event through three steps: going back, key capture, then ordinary menu input. Going
// back does not end the call, so if the menus are still visible the same press also reaches the
// switch below. The result is false when the menus are hidden or the event kind is not handled;
// keys passed on through SdlKeyToRocketKey return Rocket's own answer.
bool RocketMenuShell::HandleEvent(const SDL_Event* event) {
    uint8_t f = localmodeflags();
    int32_t d = gamesettings.demostate;
    uint8_t type = event->type;

    // The right mouse button goes back like Escape, except during a capture, where it has to
    // remain bindable.
    bool escape = (type == kKeyDown && event->key.keysym.sym == 27) ||
                  (type == kButtonDown && event->button.button == 3 && !keyCapture);
    if (escape) {
        if (keyCapture) {
            if (ElementDocument* prompt = context->GetDocument("key-prompt")) prompt->Hide();
            keyCapture = 0;
        } else {
            questionOpen = 0;
            bool went = plugin->GoBack(context, true);
            // With the demo flag set, the game flag clear and demostate 0, the menus stay up when
            // GoBack reports false. In other states that result resumes play.
            bool plaintitle = (f & MODE_DEMO) && !(f & MODE_GAME) && d == 0;
            if (!went && !plaintitle) {
                resume(this);
            } else {
                ElementDocument* page = plugin->GetCurrentDocument(context);
                // Landing on menu-start also resumes when demostate is 2 or 4. Both f and d were
                // read before GoBack ran.
                if (page && page->GetId() == "menu-start" && (f & MODE_DEMO) && !(f & MODE_GAME) &&
                    (d == 2 || d == 4))
                    resume(this);
            }
        }
    }

    // Tested after the step above, so a resume that hides the menus ends the event here.
    if (!visible) return false;

    // A press records its code and the release of that same code binds it; with two keys down, the
    // later press wins. OnKeyCapture zeroes capturedKey, so releasing a key pressed before the
    // capture began does not bind it.
    if (keyCapture) {
        if (type == kKeyDown) {
            capturedKey = event->key.keysym.sym;
        } else if (type == kButtonDown) {
            capturedKey = kMouseKeyBase + event->button.button;
        } else if ((type == kKeyUp && int32_t(event->key.keysym.sym) == capturedKey) ||
                   (type == kButtonUp && kMouseKeyBase + event->button.button == capturedKey)) {
            // Clears keyCapture but leaves capturedKey, captureElement and captureColumn, which
            // the next statements still read.
            EndKeyCapture();
            const char* name =
                capturedKey >= 0 && capturedKey < kNumKeyCodes ? sdlkeynames[capturedKey] : nullptr;
            BindKeyByName(captureElement ? captureElement->GetId() : String(), name && *name ? name : "Undef",
                          captureColumn);
            // Refilled from the stored bindings, so the page shows what the input layer now holds.
            FillKeyBindings(context->GetDocument("menu-keys-setup"));
        }
        return true;
    }

    switch (type) {
    case kKeyDown: {
        int32_t key = event->key.keysym.sym;
        Element* item = plugin->GetHighlightedItem(plugin->GetCurrentDocument(context));
        // With a focus target in the highlighted item, keys edit its text; otherwise they work the
        // menu. Backspace, for instance, deletes a character in the first case and clears the item
        // in the second.
        bool typing = plugin->GetFocusTarget(item) != nullptr;
        switch (key) {
        case 276:
            if (!typing) plugin->MoveLeft(context);
            context->ProcessKeyDown(rocketkey(90), 0);
            return true;
        case 275:
            if (!typing) plugin->MoveRight(context);
            context->ProcessKeyDown(rocketkey(92), 0);
            return true;
        case 278:
            context->ProcessKeyDown(rocketkey(89), 0);
            return true;
        case 279:
            context->ProcessKeyDown(rocketkey(88), 0);
            return true;
        case 13:
            plugin->DoItemAction(kItemChoose, context, "");
            return true;
        case 127:
            if (typing)
                context->ProcessKeyDown(rocketkey(99), 0);
            else
                plugin->DoItemAction(kItemClear, context, "");
            return true;
        case 8:
            if (typing)
                context->ProcessKeyDown(rocketkey(69), 0);
            else
                plugin->DoItemAction(kItemClear, context, "");
            return true;
        case 32:
            if (typing)
                context->ProcessTextInput(Rocket::Core::word(32));
            else
                plugin->DoItemAction(kItemRefresh, context, "");
            return true;
        case 274:
            plugin->HighlightNextItem(context, "");
            return true;
        case 273:
            plugin->HighlightPreviousItem(context, "");
            return true;
        default:
            if (typing) {
                // Focus returns to the highlighted item first, so the character lands in its
                // field. SDL 1.2 fills keysym.unicode only while SDL_EnableUNICODE is on.
                plugin->RestoreFocus(context);
                context->ProcessTextInput(Rocket::Core::word(event->key.keysym.unicode));
                return true;
            }
            {
                bool result = context->ProcessKeyDown(rocketkey(SdlKeyToRocketKey(key)), 0);
                plugin->RestoreFocus(context);
                return result;
            }
        }
    }
    case kKeyUp:
        return context->ProcessKeyUp(rocketkey(SdlKeyToRocketKey(event->key.keysym.sym)), 0);
    case kMotion: {
        context->ShowMouseCursor(true);
        int32_t dx = event->motion.xrel, dy = event->motion.yrel;
        // A jump this large comes from the window regaining the pointer, not from the player.
        if (std::abs(dx) >= 200 || std::abs(dy) >= 200) return true;
        // The cursor is kept in surface pixels and moved by relative motion, so it has to be
        // clamped here to stay on the surface.
        cursorX = std::clamp(cursorX + dx, 0, width);
        // On a surface 1200 high the cursor stops at 1080; other heights are used in full.
        int32_t h = height == 1200 ? 1080 : height;
        cursorY = std::clamp(cursorY + dy, 0, h);
        // Converts surface pixels to the context's units. With scale 2 and xOffset 40, cursorX 500
        // becomes 250 - 40 = 210.
        context->ProcessMouseMove(int(float(cursorX) / scale - xOffset), int(float(cursorY) / scale), 0);
        return true;
    }
    case kButtonDown: {
        int32_t button = event->button.button;
        // SDL counts buttons from 1 and Rocket from 0. SDL 1.2 reports the wheel as buttons 4 and
        // 5, which become scroll steps.
        if (button >= 1 && button <= 3) context->ProcessMouseButtonDown(button - 1, 0);
        else if (button == 4) context->ProcessMouseWheel(-2, 0);
        else if (button == 5) context->ProcessMouseWheel(2, 0);
        return true;
    }
    case kButtonUp: {
        int32_t button = event->button.button;
        if (button >= 1 && button <= 3) context->ProcessMouseButtonUp(button - 1, 0);
        return true;
    }
    case kUserEvent:
        return true;
    default:
        return false;
    }
}

// Does nothing when the state is unchanged. On showing, it picks the page in order: the pending
// page in a running game, then a waiting lobby, then the start page.
void RocketMenuShell::SetVisible(bool show) {
    if (show == bool(visible)) return;
    menuclearinput();
    visible = show;
    if (!show) {
        context->ShowMouseCursor(false);
        return;
    }
    uint8_t f = localmodeflags();
    ElementDocument* shown = nullptr;
    if (f & MODE_GAME) {
        plugin->ShowDocument(context, pendingPage, false);
        shown = plugin->GetCurrentDocument(context);
        if (pendingPage == "menu-ingame" && shown) {
            bool multi = gamesettings.playercount > 1;
            // With more than one player these items are both disabled and taken out of the layout;
            // the other branch restores them, as the document outlives a game.
            for (const char* id : {"save-game", "load-game", "quit"}) {
                if (Element* e = shown->GetElementById(id)) {
                    e->SetClass("disabled", multi);
                    e->SetProperty("display", multi ? "none" : "block");
                }
            }
            if (Element* stop = shown->GetElementById("stop"))
                stop->SetInnerText(!multi                        ? "QUIT TO TITLE"
                                   : masterplayer == localplayer ? "STOP SERVER"
                                                                 : "DISCONNECT");
        }
    } else if (hasConnectLobby) {
        // Cleared before joining, so the lobby is used once and the next showing takes the
        // ordinary path.
        hasConnectLobby = 0;
        plugin->ShowDocument(context, "menu-main", false);
        shown = plugin->GetCurrentDocument(context);
        JoinLobby(connectLobby);
    } else {
        plugin->ShowDocument(context, "menu-start", false);
        if (ElementDocument* start = context->GetDocument("menu-start"))
            if (Element* item = plugin->FindMenuItem(start, "start")) plugin->DoItemAction(kItemChoose, item);
        // Read after the start item's action, which may have moved to another page.
        shown = plugin->GetCurrentDocument(context);
        char reason[256] = "";
        takequitreason(reason, sizeof reason);
        if (reason[0]) {
            logprintf("Quit message: %s\n", reason);
            // The reason may be a peer's: it is shown as text, never read as markup.
            ShowNotice("menu-main", EscapeXml(reason));
        }
    }
    // In a game or at demostate 2 the background page is hidden. Otherwise forceShow hides the
    // page just opened.
    if ((f & MODE_GAME) || gamesettings.demostate == 2) {
        if (ElementDocument* bg = context->GetDocument("menu-bg")) bg->Hide();
    } else if (forceShow && shown) {
        shown->Hide();
    }
    CentreCursor();
}
