// The menu shell: the one object that owns the menu context, its documents
// and interfaces, draws the menus over the game's frame and takes their
// input; and the plain MENU_ entry points the game reaches it through.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>

#include "game/gamemain.h"
#include "menus/animation.h"
#include "menus/lobbypages.h"
#include "menus/menuconfirm.h"
#include "menus/menuhandler.h"
#include "menus/menuplugin.h"
#include "menus/menutext.h"
#include "menus/renderinterface.h"
#include "menus/shellinterfaces.h"
#include "menus/usermaps.h"
#include "menus/videomode.h"
#include "rocket/Core.h"

// The fixed layout space the documents are written for.
constexpr int32_t menubasewidth = 1920;
constexpr int32_t menubaseheight = 1080;

// The page shown while the program waits for a nested loop (a network
// answer, a dialog); it has no item of its own.
constexpr const char* kWaitingPageId = "menu-waiting";

class RocketMenuShell final : public RocketMenuHandler {
public:
    using Context = Rocket::Core::Context;
    using Element = Rocket::Core::Element;
    using ElementDocument = Rocket::Core::ElementDocument;
    using String = Rocket::Core::String;

    RocketMenuShell(int32_t width, int32_t height);
    ~RocketMenuShell();
    RocketMenuShell(const RocketMenuShell&) = delete;
    RocketMenuShell& operator=(const RocketMenuShell&) = delete;

    // Shows the menus when the mode flags ask for them and draws them (OpenGL modes).
    void Draw();
    // A new screen size: the saved textures go back and the scale is recomputed.
    void Resize(int32_t width, int32_t height);
    void SaveTextures();
    void UpdateScale();
    void ShowBackground(int32_t show);
    void ReloadDocuments();
    // One frame of a nested waiting loop: events, packets and a presented frame with the menus up.
    void PumpFrame();
    // The layout point of a screen point.
    void ScreenToLayout(Rocket::Core::Vector2i* out, int32_t x, int32_t y) const;

    // Input: true when the menus consumed the event.
    bool HandleEvent(const SDL_Event* event);
    // Puts the menus on or off the screen (acts only on a change) and chooses the page.
    void SetVisible(bool show);
    void CentreCursor();

    // Page requests of the game: the page opens when the menus next appear during a game.
    void RequestQuitConfirm() { RequestPage("quit-confirm"); }
    void RequestGameOptions() { RequestPage("menu-game-options"); }
    void RequestVideoOptions() { RequestPage("menu-video"); }
    void RequestSoundOptions() { RequestPage("menu-sound"); }
    void RequestHelp() { RequestPage("menu-help"); }
    void RequestLoadGame() { RequestPage("menu-load"); }
    void RequestSaveGame() { RequestPage("menu-save"); }
    void RequestPage(const String& id);

    // Key capture of the key-binding page.
    void EndKeyCapture();
    void BindKeyByName(const String& function, const String& keyname, int32_t column);
    void FillKeyBindings(ElementDocument* document);
    // Writes the page's columns back into the bindings (from the defaults).
    void SaveKeyBindings(ElementDocument* document);

    // The handler's operations.
    bool OnCommand(Element* item, const String& command) override;
    void OnFillOptions(Element* options, Element* list) override;
    void OnDocumentShow(ElementDocument* document) override;
    void OnDocumentHide(ElementDocument* document) override;
    bool OnOptionChanging(Element* item, int direction) override;
    void OnOptionChanged(Element* options, Element* option) override;
    void OnRangeChanged(Element* slider, float value) override;
    void OnKeyChanged(Element* chooser, int column) override;
    void OnItemDelete(Element* item) override;
    void OnRefresh(Element* item) override;
    void OnKeyCapture(Element* chooser, int column) override;
    void OnItemHighlight(Element* item) override;

    int32_t width, height;
    std::unique_ptr<MenuSystemInterface> systemInterface;
    std::unique_ptr<ShellRenderInterface> renderInterface;
    Context* context = nullptr;
    std::unique_ptr<RocketMenuPlugin> plugin;
    std::unique_ptr<RocketAnimationPlugin> animationPlugin;
    uint8_t openRequested = 0;
    uint8_t visible = 0;
    uint8_t forceShow = 1;
    float scale = 1;
    float xOffset = 0;
    float yOffset = 0;
    int32_t cursorX = 0, cursorY = 0;
    uint8_t keyCapture = 0;
    int32_t capturedKey = 0;
    Element* captureElement = nullptr;
    int32_t captureColumn = 0;
    uint8_t videoApplyPending = 0;
    uint8_t vsyncChanged = 0;
    uint8_t questionOpen = 0;
    uint64_t joinRequestLobby = 0;
    uint64_t connectLobby = 0;
    uint8_t hasConnectLobby = 0;
    std::unique_ptr<ConfirmAction> pendingAction;
    String pendingPage;

    // Questions: the page pageid shows text (markup) over the page that asked.
    void AskQuestion(ConfirmAction* action, const String& pageid, const String& text, const String& defaultitem);
    void SetPendingAction(ConfirmAction* action);
    void ShowNotice(const String& pageid, const String& text);
    void AskQuitGame(Element* item);
    void AskQuitToTitle(Element* item);
    // The skill and episode chosen on their pages; a new single-player game.
    void GetNewGameChoice(int32_t* skill, int32_t* episode);
    void StartNewGame(int32_t skill, int32_t episode, int32_t level);

    // The settings pages: filled from the settings when shown.
    void FillGameOptions(ElementDocument* document);
    void FillSoundOptions(ElementDocument* document);
    void FillVideoOptions(ElementDocument* document);
    void FillMouseOptions(ElementDocument* document);
    // The video page's mode choice.
    void SelectVideoMode(const VideoMode& mode);
    void ReadVideoMode(VideoMode* mode);
    void UpdateApplyButton();
    void ConfirmVideoMode();
    // The number after prefix in the id of the item's chosen option.
    bool GetOptionNumber(ElementDocument* document, const String& itemid, const String& prefix, int32_t* n);

    // The save and load pages.
    void FillSaveSlots(ElementDocument* page);
    void AskLoadGame(Element* item);
    void AskSaveGame(Element* item);

    // The lobby pages. The service's answers arrive through OnServiceCallback
    // (installed as its receiver, with the shell as target).
    static void OnServiceCallback(int32_t type, int32_t failed, const void* data, int32_t length, void* target);
    // Builds the record from the create page, shows the owner's view and asks
    // the service for the lobby.
    void CreateLobby();
    void FillLobbyInfo(lobby_info_t* record);
    // Shows the record on the lobby page when that page is current.
    void ShowLobby(const lobby_info_t& record);
    void RequestLobbyList(ElementDocument* document);
    void FillLobbyList();
    void FillLobbyFilter(ElementDocument* document);
    // The join: lobby data, add-on, connection test, checks and a workshop
    // download, each in a message box the player can cancel.
    void JoinLobby(uint64_t lobby);
    // True when the record may be joined; otherwise a message says why.
    bool CheckLobbyCompatible(const lobby_info_t& record);
    void StartLobbyGame();
    void OnGameStarted();
    // Starts the lobby's game; false when the record is refused or the map is missing.
    bool StartNetworkGame(const lobby_info_t& record);
    void AskLeaveLobby();
    void OnLobbyJoinRequested(uint64_t lobby);
    void OnLobbyEntered(const lobby_info_t& record);
    void OnLobbyData(const lobby_info_t& record, bool failed);
    // A chat line from a member of the current lobby (cut to kLobbyChatMax).
    void OnLobbyChat(uint64_t sender, const String& text);

    // The user-map page and the multiplayer map list, filled when shown.
    void FillUserMaps();
    void FillMapList(ElementDocument* document);

    std::unique_ptr<MenuMessageBox> messageBox;
    std::unique_ptr<LobbyInfoRequest> lobbyRequest = std::make_unique<LobbyInfoRequest>();
    std::unique_ptr<WorkshopDownload> workshopDownload = std::make_unique<WorkshopDownload>();
    VideoMode restoreMode;
    VideoMode chosenMode;

private:
    void LoadDocuments();
    void LoadDocument(const char* path);
    void MakeTitle();
    void MakeCredits();
};

// The inner markup of the item "skill-%d" of "menu-skill", or empty.
Rocket::Core::String GetSkillText(Rocket::Core::Context* context, int32_t skill);

extern RocketMenuShell* menushell;
// 1 while the menu textures are held in memory across a video-mode change.
extern int32_t menutexturessaved;

// Clears what the game has read of the keyboard and mouse, so keys held as
// the menus open or close do not carry over.
void menuclearinput();
// The text with the markup characters (" & ' < >) written as entities.
Rocket::Core::String EscapeXml(const Rocket::Core::String& text);
// The libRocket key of an SDL key (0 for keys the menus do not pass on).
int32_t SdlKeyToRocketKey(int32_t sdlkey);
// Push a user event (type 24) of code 1 or 2; return 0 (the second is a timer callback).
uint32_t PushMenuUserEvent1();
uint32_t PushMenuUserEvent2(uint32_t interval, void* param);

void MENU_Init();
void MENU_Shutdown();
int MENU_HandleEvent(SDL_Event* event);
void MENU_Draw();
void MENU_BeginModeChange();
void MENU_EndModeChange(int32_t width, int32_t height);
void MENU_ShowBackground(int32_t show);
void MENU_RequestOpen();
void MENU_RequestQuitConfirm();
void MENU_RequestGameOptions();
void MENU_RequestVideoOptions();
void MENU_RequestSoundOptions();
void MENU_RequestHelp();
void MENU_RequestLoadGame();
void MENU_RequestSaveGame();
void MENU_RequestPage(const char* id);
int MENU_IsVisible();
void MENU_SetVisible(int32_t show);
