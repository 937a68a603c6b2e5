// Yes/no questions and notices: a page of their own shown over the page that
// asked, with the action to run on the answer held by the shell.
#pragma once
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
