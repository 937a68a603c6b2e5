// Questions the menus ask: yes/no questions and notices, a page of their
// own shown over the page that asked, with the action to run on the answer
// held by the shell; and the blocking message box with any number of buttons.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "rocket/Core.h"

class RocketMenuPlugin;

class ConfirmAction {
public:
    virtual void OnYes() {}
    virtual void OnNo() {}
    virtual void OnDismiss() {}
    virtual ~ConfirmAction() = default;

    Rocket::Core::ElementDocument* questionDocument = nullptr;
    Rocket::Core::ElementDocument* callingDocument = nullptr;
};

// "Quit Game?": yes ends the program.
class QuitGameConfirm : public ConfirmAction {
public:
    void OnYes() override;
};

// "Quit To Title?": yes leaves the game for the title and shows the main menu.
class QuitToTitleConfirm : public ConfirmAction {
public:
    QuitToTitleConfirm(Rocket::Core::Context* context_, RocketMenuPlugin* plugin_) : context(context_), plugin(plugin_) {}
    void OnYes() override;

    Rocket::Core::Context* context;
    RocketMenuPlugin* plugin;
};

// A notice: its only answer changes nothing.
class NoticeAction : public ConfirmAction {
public:
    NoticeAction(Rocket::Core::Context* context_, RocketMenuPlugin* plugin_) : context(context_), plugin(plugin_) {}

    Rocket::Core::Context* context;
    RocketMenuPlugin* plugin;
};

// "Load Game?": yes loads the slot and shows the in-game page.
class LoadGameConfirm : public ConfirmAction {
public:
    LoadGameConfirm(Rocket::Core::Context* context_, RocketMenuPlugin* plugin_, int32_t slot_)
        : context(context_), plugin(plugin_), slot(slot_) {}
    void OnYes() override;

    Rocket::Core::Context* context;
    RocketMenuPlugin* plugin;
    int32_t slot;
};

// "Save Game?": yes writes the slot.
class SaveGameConfirm : public ConfirmAction {
public:
    explicit SaveGameConfirm(int32_t slot_) : slot(slot_) {}
    void OnYes() override;

    int32_t slot;
};

// "Remove saved game?": yes empties the slot and removes its file.
class DeleteSaveConfirm : public ConfirmAction {
public:
    DeleteSaveConfirm(Rocket::Core::Element* item_, int32_t slot_) : item(item_), slot(slot_) {}
    void OnYes() override;

    Rocket::Core::Element* item;
    int32_t slot;
};

// The blocking message box on the page "messagebox": a text and a row of
// buttons; Run waits in frames until one is chosen and returns its index.
class MenuMessageBox {
public:
    MenuMessageBox(Rocket::Core::Context* context_, RocketMenuPlugin* plugin_) : context(context_), plugin(plugin_) {}
    virtual ~MenuMessageBox() = default;

    // Fills the page (the text and the labels as text) and opens it as a modal page.
    void Show(const Rocket::Core::String& text, std::initializer_list<const char*> labels);
    // Runs waiting frames while the box is open; the chosen index, or -1
    // when the box went away without an answer (Escape, or it never opened).
    int32_t Run();
    bool IsOpen() const { return open != 0; }
    int32_t GetResult() const { return result; }
    void Close();
    // "messagebox-%d": the first answer is kept; the page closes unless it
    // is 999; the box is no longer open. False for any other command.
    bool OnCommand(const Rocket::Core::String& command);

    Rocket::Core::Context* context;
    RocketMenuPlugin* plugin;
    uint8_t open = 0;
    int32_t result = 0;

private:
    // True while the box's page is the open modal page.
    bool ModalShown() const;
};

// One frame of a nested wait (events, packets, a presented frame with the
// menus up); tests replace it.
extern void (*menuwaitframe)();
