// The shell as the pages' handler: the item commands, the set-up of a page
// shown or left, a new single-player game, and the small text routines.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/menuentry.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "menus/menugame.h"
#include "menus/menushell.h"
#include "online/service.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/util.h"

using Rocket::Core::Element;
using Rocket::Core::ElementDocument;
using Rocket::Core::String;

namespace {

// The number in an element id of the form prefix + number; -1 when it has none.
int32_t idnumber(Element* element, const char* prefix) {
    // Gives -1 for a null element and for an id that doesn't fit, so callers need no check of
    // their own. The prefix must match from the start of the id: with "skill-" the id "skill-3"
    // gives 3, while "menu-3" gives -1. Text after the number is ignored.
    if (!element) return -1;
    int value = -1;
    String format = String(prefix) + "%d";
    return std::sscanf(element->GetId().c_str(), format.c_str(), &value) == 1 ? value : -1;
}

// Pages that keep the item their documents or the plugin chose when shown.
bool keepshighlight(ElementDocument* page) {
    const String& id = page->GetId();
    return id == "menu-main" || id == "video-confirm" || id == "yesno" || page->HasAttribute("default-item");
}

// An inline string property of an element ("map-name", "item-id"); false when unset.
bool stringproperty(Element* element, const char* name, String* value) {
    const Rocket::Core::Property* p = element ? element->GetLocalProperty(name) : nullptr;
    // The caller's string is left as it was when the property is unset, so the result must be
    // tested before the string is used.
    if (!p) return false;
    *value = p->Get<String>();
    return true;
}

// A name from outside that is a plain file name: no folder, no way up.
bool isbasename(const String& name) {
    // Both kinds of slash are refused because either can part folders, depending on the platform.
    // The ".." test looks anywhere in the name, so a harmless "a..b" is turned down as well.
    return !name.empty() && name.find('/') == String::npos && name.find('\\') == String::npos &&
           name.find("..") == String::npos;
}

// Only the episodes whose first level the game script defines are offered;
// a highlight left on one that is not moves to the first offered.
void offerdefinedepisodes(RocketMenuPlugin* plugin, ElementDocument* page) {
    Element* first = nullptr;
    bool moved = false;
    for (int32_t e = 0; e < MAXEPISODES; e++) {
        Element* item = page->GetElementById(String(32, "episode-%d", int(e)));
        if (!item) continue;
        // An empty first level name is what marks an episode as undefined; its other levels aren't
        // looked at.
        const bool defined = levelfilenames[e][0][0] != 0;
        item->SetClass("disabled", !defined);
        item->SetProperty("display", defined ? "block" : "none");
        if (defined && !first) first = item;
        // Only noted here, because the first offered episode may come later in the loop. With
        // episode 0 undefined and highlighted and episode 1 defined, first is still null at this
        // point.
        if (!defined && item == plugin->GetHighlightedItem(page)) moved = true;
    }
    // With no episode defined at all there is nowhere to move to, and the highlight stays where it
    // is.
    if (moved && first) plugin->HighlightItem(page, first->GetId());
}

}  // namespace

// ---- Text ---------------------------------------------------------------------

String EscapeXml(const String& text) {
    String out;
    // Reserves the least length the result can have; it grows when a character is replaced by a
    // longer entity. Since the loop reads the input and not the result, the ampersand of an entity
    // just written isn't escaped again. Running the routine twice over a text does escape it
    // twice.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

void EscapeXmlString(String& text) { text = EscapeXml(text); }

void SetElementText(ElementDocument* document, const String& id, const String& text) {
    // A null document takes the same way out as an unknown id: a log line and no change.
    Element* element = document ? document->GetElementById(id) : nullptr;
    if (!element) {
        debuglogline("Element not found: %s\n", id.c_str());
        return;
    }
    // The text is parsed as markup, so a caller passing text from outside must put it through
    // EscapeXml first.
    element->SetInnerRML(text);
}

char* StringAppend(char* out, const char* text) {
    // Copies the terminator too and returns its address, so the next call overwrites it and calls
    // can be chained: "ab" then "cd" returns out + 2, then out + 4, leaving "abcd". The caller
    // must provide the room, as no size is checked, and text must not overlap out.
    size_t n = std::strlen(text);
    std::memcpy(out, text, n + 1);
    return out + n;
}

// ---- A new game -------------------------------------------------------------------

void RocketMenuShell::GetNewGameChoice(int32_t* skill, int32_t* episode) {
    *skill = idnumber(plugin->GetHighlightedItem(context, "menu-skill"), "skill-");
    // The order decides: an add-on's episode wins over a user map, and a user map over the
    // highlighted episode. Skill, and episode in the last case, can come out as -1 when nothing
    // fitting is highlighted; game-start raises that to 0.
    if (currentaddonid() != 0)
        *episode = addonepisode();
    else if (usermapname[0])
        *episode = 0;
    else
        *episode = idnumber(plugin->GetHighlightedItem(context, "menu-episodes"), "episode-");
}

void RocketMenuShell::StartNewGame(int32_t skill, int32_t episode, int32_t level) {
    newgamerecord record{};
    // The values are narrowed to bytes, so a -1 would arrive as 255. Callers must pass values from
    // 0 to 255.
    record.level = uint8_t(level);
    record.episode = uint8_t(episode);
    record.skill = uint8_t(skill);
    record.monstersoff = 0;
    // Skills count from 0, so this is the fifth one; the other skills start without respawning
    // monsters.
    record.respawnmonsters = skill == 4 ? 1 : 0;
    menugame.startgame(&record);
}

// ---- Commands -------------------------------------------------------------------

bool RocketMenuShell::OnCommand(Element* item, const String& command) {
    // The message box sees every command first and takes those of the form "messagebox-N", so no
    // command below may use that form.
    if (messageBox && messageBox->OnCommand(command)) return true;

    if (command == "game-start") {
        int32_t skill = 0, episode = 0;
        // The choice is read from the highlights of the skill and episode pages before the menus
        // are put away and the page changes.
        GetNewGameChoice(&skill, &episode);
        if (visible) {
            // Out of the menus at once, as hiding them would.
            menuclearinput();
            visible = 0;
            context->ShowMouseCursor(false);
        }
        // Clears just these two bits and keeps the others. The cast is needed because the
        // complement is computed as an int.
        gameplayers[localplayer].modeflags &= uint8_t(~(MODE_MENU | MODE_DEMO));
        plugin->ShowDocument(context, "menu-ingame", false);
        // A missing choice of -1 becomes 0 here, before StartNewGame narrows it to a byte. Level 7
        // goes with a user map, level 0 with an episode or an add-on without one.
        StartNewGame(std::max(skill, 0), std::max(episode, 0), usermapname[0] ? 7 : 0);
    } else if (command == "game-quit") {
        AskQuitGame(item);
    } else if (command == "game-quit-immediately") {
        // The same two steps as QuitGameConfirm::OnYes, without the question.
        quittotitle = 0;
        menugame.exitgame(" ");
    } else if (command == "apply-video-mode") {
        VideoMode mode;
        ReadVideoMode(&mode);
        VideoMode::Set(mode);
        UpdateApplyButton();
    } else if (command == "load-game") {
        AskLoadGame(item);
    } else if (command == "save-game") {
        AskSaveGame(item);
    } else if (command == "game-stop") {
        AskQuitToTitle(item);
    } else if (command == "confirm-yes") {
        if (pendingAction) {
            // AskQuestion showed the asking page again behind the question, so it has to be hidden
            // separately; GoBack then leaves the question page.
            if (ElementDocument* asking = pendingAction->callingDocument) asking->Hide();
            plugin->GoBack(context, true);
            // Tested again because going back runs page handlers, which can change the pending
            // action.
            if (pendingAction) {
                // The action is moved into a local before it runs. OnYes may ask a new question,
                // and SetPendingAction would then delete the action in the member while its own
                // method is still running.
                std::unique_ptr<ConfirmAction> action = std::move(pendingAction);
                action->OnYes();
            }
        }
        // The answer may have asked something new (a notice of what failed).
        questionOpen = pendingAction != nullptr;
    } else if (command == "confirm-no") {
        if (pendingAction) {
            // Taken out before the pages are hidden, so OnDocumentHide finds nothing pending and
            // an answer of no isn't followed by OnDismiss. In confirm-yes the action is still held
            // during GoBack, so OnDismiss can come before OnYes there.
            std::unique_ptr<ConfirmAction> action = std::move(pendingAction);
            action->OnNo();
            if (action->callingDocument) action->callingDocument->Hide();
        }
        questionOpen = 0;
        plugin->GoBack(context, true);
    } else if (command == "resume-game") {
        pendingPage = "menu-ingame";
        menugame.resumegame();
    } else if (command == "restore-video-mode") {
        VideoMode::Set(restoreMode);
        VideoMode::Store(restoreMode);
        plugin->GoBack(context, false);
    } else if (command == "restore-video-mode-esc") {
        // The same restore as above, but this command itself doesn't leave the page.
        VideoMode::Set(restoreMode);
        VideoMode::Store(restoreMode);
    } else if (command == "save-video-mode") {
        VideoMode::Store(chosenMode);
        plugin->GoBack(context, false);
    } else if (command == "open-hub") {
        OpenCummunityHub();
    } else if (command == "start") {
    } else if (command == "load-workshopitem") {
        // The map lives under the game's own folder; the file name comes from
        // the service and must be a plain name.
        Element* chosen = plugin->GetHighlightedItem(context, "menu-usermaps");
        String itemid, file;
        unsigned long long workshopitem = 0;
        bool found = false;
        // Each test guards the next: the id must be present and parse as a number before the
        // service is asked, and the file name is checked before it goes into a path. Item 123 with
        // file "a.grp" gives "workshop/maps/123/a.grp".
        if (stringproperty(chosen, "item-id", &itemid) && std::sscanf(itemid.c_str(), "%llu", &workshopitem) == 1 &&
            GetWorkshopItemFile(workshopitem, &file) && isbasename(file)) {
            String path(512, "workshop/maps/%llu/%s", workshopitem, file.c_str());
            menusetusermap(file.c_str(), path.c_str());
            // The outcome is read from the descriptor: -1 means no file was opened, and the notice
            // below is shown instead of the skill page.
            found = usergroupfd != -1;
        }
        if (!found)
            ShowNotice("menu-usermaps", "The map isn't downloaded yet");
        else
            plugin->ShowDocument(context, "menu-skill", true);
    } else if (command == "load-usermap") {
        Element* chosen = plugin->GetHighlightedItem(context, "menu-usermaps");
        String name;
        // Without a map name the user map is cleared, so GetNewGameChoice falls back to the
        // highlighted episode instead of an earlier map.
        if (stringproperty(chosen, "map-name", &name))
            makeusermappath(name.c_str());
        else
            usermapname[0] = 0;
        plugin->ShowDocument(context, "menu-skill", true);
    } else if (command == "create-lobby") {
        CreateLobby();
    } else if (command == "join-game") {
        unsigned long long lobby = 0;
        // The lobby number is carried in the item's id and needs the 64-bit format. An id of
        // another form joins nothing.
        if (item && std::sscanf(item->GetId().c_str(), "lobby-%llu", &lobby) == 1) JoinLobby(lobby);
    } else if (command == "start-lobby") {
        StartLobbyGame();
    } else if (command == "leave-lobby") {
        AskLeaveLobby();
        // The only command answered with false; even unknown commands end in true.
        return false;
    } else if (command == "reload-lobby-info") {
    } else if (command == "choose-mp-level") {
        ElementDocument* create = context->GetDocument("menu-multiplayer-create");
        Element* target = create ? create->GetElementById("mp-level") : nullptr;
        if (target && item) {
            bool workshop = item->IsClassSet("workshop");
            // The item id is written for workshop maps only. Another map leaves an earlier id in
            // place, so the "workshop" class must be tested before the id is used.
            if (workshop) target->SetAttribute("item-id", item->GetAttribute<String>("item-id", ""));
            target->SetClass("workshop", workshop);
            target->SetClass("usermap", item->IsClassSet("usermap"));
            String mapname = item->GetAttribute<String>("mapname", "");
            target->SetAttribute("mapname", mapname);
            target->SetInnerText(mapname);
        }
        plugin->ShowDocument(context, "menu-multiplayer-create", false);
    } else if (command == "invite-friend") {
        // SDL runs timer callbacks on a thread of its own, so the callback must not touch the
        // pages directly.
        SDL_AddTimer(200, PushMenuUserEvent2, nullptr);
    } else if (command == "send-chat-message") {
        if (Element* field = plugin->GetFocusTarget(item))
            if (field->HasAttribute("value")) {
                // The text is read before the field is emptied, and the field is emptied even when
                // there is no lobby to send to.
                SendLobbyChat(joinRequestLobby, field->GetAttribute<String>("value", ""));
                field->SetAttribute("value", "");
            }
    } else if (command == "test-msgbox") {
        messageBox->Show("Test Q?", {"Yes", "No"});
        // Run doesn't return until the box is closed. The button's command arrives in a nested
        // call of OnCommand while this one is still running, so code here must tolerate being
        // entered again. "Yes" prints 0 and "No" prints 1.
        std::printf("Status: %d\n", messageBox->Run());
    }
    return true;
}

// ---- Pages ----------------------------------------------------------------------

void RocketMenuShell::OnDocumentShow(ElementDocument* document) {
    plugin->RestoreFocus(context);
    // The highlight is set before the page is filled, so the code below can still move it, as
    // offerdefinedepisodes does when it rests on a hidden episode.
    if (!keepshighlight(document))
        if (Element* first = plugin->GetMenuItem(document, 0)) plugin->HighlightElement(first);
    const String& id = document->GetId();
    if (id == "menu-video") {
        FillVideoOptions(document);
    } else if (id == "menu-sound") {
        FillSoundOptions(document);
    } else if (id == "menu-game-options") {
        FillGameOptions(document);
    } else if (id == "menu-options") {
        // Changes made on the video page take effect when the options page is shown again. A
        // pending mode comes first and clears the vsync flag too, so the next visit doesn't set
        // the mode a second time.
        if (videoApplyPending) {
            ConfirmVideoMode();
            videoApplyPending = 0;
            vsyncChanged = 0;
        } else if (vsyncChanged) {
            // The choice is read from the video page, not from the page being shown. If that page
            // or a selected option is missing, vsyncChanged stays set and the next visit tries
            // again.
            ElementDocument* video = context->GetDocument("menu-video");
            Element* option = video ? plugin->GetSelectedOption(video->GetElementById("vertical-sync")) : nullptr;
            if (option) {
                gamesettings.VerticalSync = option->GetId() == "vsync-on";
                // The same mode again, forced, so the new swap interval takes effect.
                VideoMode::Set(VideoMode::Current(), true);
                vsyncChanged = 0;
                updateviewwindow();
            }
        }
    } else if (id == "menu-keys-setup") {
        FillKeyBindings(document);
    } else if (id == "menu-mouse-setup") {
        FillMouseOptions(document);
    } else if (id == "menu-load" || id == "menu-save") {
        FillSaveSlots(document);
    } else if (id == "menu-usermaps") {
        FillUserMaps();
    } else if (id == "menu-episodes") {
        // Forgets an earlier user map. Otherwise GetNewGameChoice would ignore the episode picked
        // here and game-start would pass level 7.
        usermapname[0] = 0;
        offerdefinedepisodes(plugin.get(), document);
    } else if (id == "menu-multiplayer-join") {
        RequestLobbyList(document);
    } else if (id == "menu-multiplayer-maps") {
        FillMapList(document);
    } else if (id == "menu-lobby-filter") {
        FillLobbyFilter(document);
    } else if (id == "menu-multiplayer") {
        document->SetAttribute("parent", "menu-main");
        if (!Online()) {
            // Leaves this page before the notice is shown, so the main menu stands behind the
            // notice.
            plugin->GoBack(context, true);
            ShowNotice("menu-main", "Please login in Steam");
        }
    } else if (id == "menu-main") {
        // While ShowInfo is set, the multiplayer item leads to the information page first. That
        // page clears the flag, so the next time the main menu is shown the item leads straight to
        // multiplayer.
        if (Element* multiplayer = document->GetElementById("multiplayer"))
            multiplayer->SetAttribute("submenu", ShowInfo ? "menu-mpinfo" : "menu-multiplayer");
    } else if (id == "menu-mpinfo") {
        if (Element* more = document->GetElementById("continue")) {
            // Remembered before the flag is cleared below. The first visit offers "continue"; a
            // later one with ShowInfo at 0 hides and disables it.
            bool offer = ShowInfo != 0;
            more->SetProperty("display", offer ? "block" : "none");
            more->SetClass("disabled", !offer);
            if (offer) ShowInfo = 0;
        }
    } else if (id == "menu-multiplayer-lobby") {
        for (const char* field : {"chat", "message-input"})
            if (Element* e = document->GetElementById(field)) e->SetAttribute("value", "");
    }
}

void RocketMenuShell::OnDocumentHide(ElementDocument* document) {
    // Only the page of the pending question counts; hiding the page that asked dismisses nothing.
    if (pendingAction && pendingAction->questionDocument == document) pendingAction->OnDismiss();
    const String& id = document->GetId();
    if (id == "menu-keys-setup") {
        SaveKeyBindings(document);
    } else if (id == "menu-mouse-setup") {
        float s = plugin->GetRangeValue(document->GetElementById("mouse-sens"));
        // The slider is rounded down to steps of 1/65536 and kept below 1, so the sensitivity runs
        // from 1 to just under 17. A slider at 0.5 gives 32768, then 0.5 * 16 + 1 = 9, and the
        // look sensitivity follows as 10.8.
        int32_t v = int32_t(std::clamp(double(s) * 65536.0, 0.0, 65535.0));
        mousesensitivity = double(v) / 65536.0 * 16.0 + 1.0;
        looksensitivity = 1.2 * mousesensitivity;
        Element* invert = plugin->GetSelectedOption(document->GetElementById("invert-y-axis"));
        gamesettings.MouseAimingFlipped = invert && invert->GetId() == "invert-y-on";
        Element* lockoption = plugin->GetSelectedOption(document->GetElementById("lock-y-axis"));
        bool lock = lockoption && lockoption->GetId() == "lock-y-on";
        // Locking also turns auto-aim on and sets the horizon to 100. Unlocking doesn't undo
        // these; it only sets AimingFlag. With no option selected the axis counts as unlocked.
        if (lock) {
            AutoAim = 1;
            gameplayers[localplayer].horizon = 100;
            gameplayers[localplayer].autoaim = 1;
        }
        AimingFlag = !lock;
    }
}

void RocketMenuShell::OnRefresh(Element* item) {
    // Other pages, and a null item, ignore a refresh.
    ElementDocument* page = item ? item->GetOwnerDocument() : nullptr;
    if (page && page->GetId() == "menu-multiplayer-join") RequestLobbyList(page);
}

// ---- The game's entry points ------------------------------------------------------

const menugameops_t kGameMenuOps = {menustartgame, menuloadgame, menusavegame, menuresumegame, exitwithmessage};
// A writable copy of the table. The menus start, load, save, resume and exit through it, so
// entries can be replaced and later put back from kGameMenuOps.
menugameops_t menugame = kGameMenuOps;
