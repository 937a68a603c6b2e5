// Yes/no questions and notices over the page that asked, the quit
// questions, and the blocking message box.
#include "menus/menuconfirm.h"

#include <cstdio>

#include "game/gamemain.h"
#include "game/tics.h"
#include "menus/menugame.h"
#include "menus/menushell.h"
#include "online/playertable.h"
#include "platform/clock.h"

using Rocket::Core::Element;
using Rocket::Core::ElementDocument;
using Rocket::Core::String;

namespace {

void pumpframe() {
    // Does nothing while there is no shell.
    if (menushell) menushell->PumpFrame();
}

}  // namespace

void (*menuwaitframe)() = pumpframe;

// ---- Confirmations ----------------------------------------------------------------

void QuitGameConfirm::OnYes() {
    quittotitle = 0;
    menugame.exitgame(" ");
}

void QuitToTitleConfirm::OnYes() {
    // The game is left at once unless the local player has index 0 and at least two players are
    // present. In that case only a flag and a deadline are set: at gameclock 1000 the deadline is
    // 1120. Unlike QuitGameConfirm, quittotitle isn't touched.
    if (ktPlayerCount < 1 || ktLocalIndex != 0 || ktPresentCount < 2) {
        menugame.exitgame(" ");
    } else {
        quitpending = 1;
        quitdeadline = gameclock + 120;
    }
    plugin->ShowDocument(context, "menu-main", false);
}

void RocketMenuShell::SetPendingAction(ConfirmAction* action) {
    // Takes ownership, so the action must come from new. An action still pending is deleted
    // without any of its answer methods being called. questionOpen must change together with the
    // pointer, which is why both are set here.
    pendingAction.reset(action);
    questionOpen = action != nullptr;
}

// The question is markup: callers escape any text that came from elsewhere.
void RocketMenuShell::AskQuestion(ConfirmAction* action, const String& pageid, const String& text,
                                  const String& defaultitem) {
    ElementDocument* question = context->GetDocument(pageid);
    // The text is filled in before the page is shown. A missing page isn't fatal: the action still
    // becomes pending, with a null questionDocument.
    if (question)
        if (Element* field = question->GetElementById("question")) field->SetInnerRML(text);
    plugin->ShowDocument(context, pageid, true);
    if (question) {
        plugin->HighlightItem(question, defaultitem);
        question->PullToFront();
    }
    if (ElementDocument* asking = action->callingDocument) {
        // ShowDocument has moved on from the asking page, so it is shown again without taking the
        // focus and pushed behind the question.
        asking->Show(ElementDocument::NONE);
        asking->PushToBack();
    }
    // The new action becomes pending last, so handlers run by the page changes above still see the
    // earlier one. Its question page must be set by then, because OnDocumentHide compares against
    // it.
    action->questionDocument = question;
    SetPendingAction(action);
}

void RocketMenuShell::ShowNotice(const String& pageid, const String& text) {
    auto* action = new NoticeAction(context, plugin.get());
    // The page named by the caller is the one kept behind the notice; the notice itself uses the
    // page "ok".
    action->callingDocument = context->GetDocument(pageid);
    AskQuestion(action, "ok", text, "yes");
}

void RocketMenuShell::AskQuitGame(Element* item) {
    auto* action = new QuitGameConfirm;
    // Without an item there is no asking page, and AskQuestion then puts nothing behind the
    // question.
    action->callingDocument = item ? item->GetOwnerDocument() : nullptr;
    AskQuestion(action, "yesno", "Quit Game?", "yes");
}

void RocketMenuShell::AskQuitToTitle(Element* item) {
    auto* action = new QuitToTitleConfirm(context, plugin.get());
    action->callingDocument = item ? item->GetOwnerDocument() : nullptr;
    AskQuestion(action, "yesno", "Quit To Title?", "yes");
}

// ---- The message box ------------------------------------------------------------

void MenuMessageBox::Show(const String& text, std::initializer_list<const char*> labels) {
    open = 1;
    // -1 stands for no answer yet. OnCommand stores an answer only over this value, so it must be
    // reset for each showing.
    result = -1;
    ElementDocument* page = context->GetDocument("messagebox");
    Element* body = page ? page->GetElementById("messagebox-text") : nullptr;
    Element* menu = page ? page->GetElementById("messagebox-menu") : nullptr;
    // Escaped here, unlike in AskQuestion, so callers pass plain text and must not escape it
    // themselves.
    if (body) body->SetInnerRML(EscapeXml(text));
    if (menu) {
        // The old buttons go; the page must not keep one of them highlighted.
        if (MenuDocumentData* data = GetDocumentData(page)) data->highlighted = nullptr;
        menu->SetInnerRML(" ");
        auto add = [&](const String& id, const String& markup, bool hidden) {
            Rocket::Core::XMLAttributes attributes;
            Element* button = Rocket::Core::Factory::InstanceElement(menu, "div", "div", attributes);
            button->SetId(id);
            button->SetInnerRML(markup);
            if (hidden)
                button->SetProperty("display", "none");
            else
                button->SetAttribute("command", id);
            menu->AppendChild(button);
            plugin->SetupElement(button);
        };
        int32_t i = 0;
        for (const char* label : labels) {
            add(String(32, "messagebox-%d", int(i)), EscapeXml(label), false);
            i++;
        }
        // Without buttons a hidden item keeps the page navigable.
        if (labels.size() == 0) add("messagebox-dummy", " ", true);
    }
    plugin->OpenModal(context, "messagebox");
    // The box may not open (another modal page is up): then nothing can answer it.
    if (!ModalShown()) open = 0;
}

bool MenuMessageBox::ModalShown() const {
    MenuContextData* data = GetContextData(context);
    ElementDocument* page = context->GetDocument("messagebox");
    // Testing the modal flag alone isn't enough, since another page may be the modal one.
    return data && page && data->modal && data->current == page;
}

int32_t MenuMessageBox::Run() {
    // At least one frame runs, even when Show couldn't open the box; the result is then -1. The
    // waiting frames are what bring the button's command to OnCommand, which clears open and ends
    // the loop.
    do {
        menuwaitframe();
        // Escape closes the modal page without a button: nothing can answer any more.
        if (open && !ModalShown()) open = 0;
    } while (open);
    return result;
}

void MenuMessageBox::Close() {
    // The result isn't touched, so a box closed this way before an answer makes Run return -1.
    plugin->CloseModal(context);
    open = 0;
}

bool MenuMessageBox::OnCommand(const String& command) {
    int n = 0;
    // The number is required, so "messagebox-dummy" isn't taken as an answer.
    if (std::sscanf(command.c_str(), "messagebox-%d", &n) != 1) return false;
    // A second press before the page is gone can't change the answer: 1 followed by 0 stays 1.
    if (result == -1) result = n;
    if (n != 999) plugin->CloseModal(context);
    open = 0;
    return true;
}
