// The shell as the pages' handler: the item commands, the set-up of a page
// shown or left, the questions asked over a page, and a new game.
#include <cstdio>
#include <cstring>

#include "game/gamemain.h"
#include "game/gamepending.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/menuentry.h"
#include "game/settings.h"
#include "game/tics.h"
#include "menus/menushell.h"
#include "online/playertable.h"
#include "platform/clock.h"
#include "platform/osd.h"

using Rocket::Core::Element;
using Rocket::Core::ElementDocument;
using Rocket::Core::String;

namespace {

// The number in an element id of the form prefix + number; -1 when it has none.
int32_t idnumber(Element* element, const char* prefix) {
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

}  // namespace

// ---- Confirmations ----------------------------------------------------------------

void QuitGameConfirm::OnYes() {
    quittotitle = 0;
    exitwithmessage(" ");
}

void QuitToTitleConfirm::OnYes() {
    if (ktPlayerCount < 1 || ktLocalIndex != 0 || ktPresentCount < 2) {
        exitwithmessage(" ");
    } else {
        quitpending = 1;
        quitdeadline = gameclock + 120;
    }
    plugin->ShowDocument(context, "menu-main", false);
}

void RocketMenuShell::SetPendingAction(ConfirmAction* action) {
    pendingAction.reset(action);
    questionOpen = action != nullptr;
}

String EscapeXml(const String& text) {
    String out;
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

// The question is markup: callers escape any text that came from elsewhere.
void RocketMenuShell::AskQuestion(ConfirmAction* action, const String& pageid, const String& text,
                                  const String& defaultitem) {
    ElementDocument* question = context->GetDocument(pageid);
    if (question)
        if (Element* field = question->GetElementById("question")) field->SetInnerRML(text);
    plugin->ShowDocument(context, pageid, true);
    if (question) {
        plugin->HighlightItem(question, defaultitem);
        question->PullToFront();
    }
    if (ElementDocument* asking = action->callingDocument) {
        asking->Show(ElementDocument::NONE);
        asking->PushToBack();
    }
    action->questionDocument = question;
    SetPendingAction(action);
}

void RocketMenuShell::ShowNotice(const String& pageid, const String& text) {
    auto* action = new NoticeAction(context, plugin.get());
    action->callingDocument = context->GetDocument(pageid);
    AskQuestion(action, "ok", text, "yes");
}

void RocketMenuShell::AskQuitGame(Element* item) {
    auto* action = new QuitGameConfirm;
    action->callingDocument = item ? item->GetOwnerDocument() : nullptr;
    AskQuestion(action, "yesno", "Quit Game?", "yes");
}

void RocketMenuShell::AskQuitToTitle(Element* item) {
    auto* action = new QuitToTitleConfirm(context, plugin.get());
    action->callingDocument = item ? item->GetOwnerDocument() : nullptr;
    AskQuestion(action, "yesno", "Quit To Title?", "yes");
}

// ---- A new game -------------------------------------------------------------------

void RocketMenuShell::GetNewGameChoice(int32_t* skill, int32_t* episode) {
    *skill = idnumber(plugin->GetHighlightedItem(context, "menu-skill"), "skill-");
    if (currentaddonid() != 0)
        *episode = addonepisode();
    else if (usermapname[0])
        *episode = 0;
    else
        *episode = idnumber(plugin->GetHighlightedItem(context, "menu-episodes"), "episode-");
}

void RocketMenuShell::StartNewGame(int32_t skill, int32_t episode, int32_t level) {
    newgamerecord record{};
    record.level = uint8_t(level);
    record.episode = uint8_t(episode);
    record.skill = uint8_t(skill);
    record.monstersoff = 0;
    record.respawnmonsters = skill == 4 ? 1 : 0;
    menustartgame(&record);
}

// ---- Commands -------------------------------------------------------------------

bool RocketMenuShell::OnCommand(Element* item, const String& command) {
    if (command == "game-start") {
        int32_t skill = 0, episode = 0;
        GetNewGameChoice(&skill, &episode);
        if (visible) {
            // Out of the menus at once, as hiding them would.
            menuclearinput();
            visible = 0;
            context->ShowMouseCursor(false);
        }
        gameplayers[localplayer].modeflags &= uint8_t(~(MODE_MENU | MODE_DEMO));
        plugin->ShowDocument(context, "menu-ingame", false);
        StartNewGame(skill < 0 ? 0 : skill, episode < 0 ? 0 : episode, usermapname[0] ? 7 : 0);
    } else if (command == "game-quit") {
        AskQuitGame(item);
    } else if (command == "game-quit-immediately") {
        quittotitle = 0;
        exitwithmessage(" ");
    } else if (command == "game-stop") {
        AskQuitToTitle(item);
    } else if (command == "confirm-yes") {
        if (pendingAction) {
            if (ElementDocument* asking = pendingAction->callingDocument) asking->Hide();
            plugin->GoBack(context, true);
            if (pendingAction) {
                std::unique_ptr<ConfirmAction> action = std::move(pendingAction);
                action->OnYes();
            }
        }
        questionOpen = 0;
    } else if (command == "confirm-no") {
        if (pendingAction) {
            std::unique_ptr<ConfirmAction> action = std::move(pendingAction);
            action->OnNo();
            if (action->callingDocument) action->callingDocument->Hide();
        }
        questionOpen = 0;
        plugin->GoBack(context, true);
    } else if (command == "resume-game") {
        pendingPage = "menu-ingame";
        menuresumegame();
    } else if (command == "leave-lobby") {
        return false;
    }
    return true;
}

void RocketMenuShell::OnFillOptions(Element*, Element*) {}

void RocketMenuShell::OnDocumentShow(ElementDocument* document) {
    plugin->RestoreFocus(context);
    if (!keepshighlight(document))
        if (Element* first = plugin->GetMenuItem(document, 0)) plugin->HighlightElement(first);
    const String& id = document->GetId();
    if (id == "menu-keys-setup") {
        FillKeyBindings(document);
    } else if (id == "menu-episodes") {
        usermapname[0] = 0;
    }
}

void RocketMenuShell::OnDocumentHide(ElementDocument* document) {
    if (pendingAction && pendingAction->questionDocument == document) pendingAction->OnDismiss();
    if (document->GetId() == "menu-keys-setup") SaveKeyBindings(document);
}

bool RocketMenuShell::OnOptionChanging(Element*, int) { return true; }
void RocketMenuShell::OnOptionChanged(Element*, Element*) {}
void RocketMenuShell::OnRangeChanged(Element*, float) {}
void RocketMenuShell::OnItemDelete(Element*) {}
void RocketMenuShell::OnRefresh(Element*) {}
void RocketMenuShell::OnItemHighlight(Element*) {}

// Lobbies come through the platform service, which answers nothing here.
void RocketMenuShell::JoinLobby(uint64_t lobby) {
    logprintf("Menus: joining lobby %llu is not possible without the platform service.\n",
              static_cast<unsigned long long>(lobby));
}
