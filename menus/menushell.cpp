// The menu shell: construction, documents, the layout scale, drawing, page
// requests and the waiting frame; and the MENU_ entry points.
#include "menus/menushell.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "game/demo.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/settings.h"
#include "game/tics.h"
#include "menus/menugl.h"
#include "online/service.h"
#include "platform/events.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "rocket/Controls.h"

// Null until MENU_Init has finished and again after MENU_Shutdown. The entry points below test it,
// so a call outside that span does nothing or returns 0.
RocketMenuShell* menushell;
int32_t menutexturessaved;

namespace {

constexpr const char* kVersionText = "zrKovo3D 1.3 (Quorvel 1.3.2)";

constexpr const char* kCursorDocument = "data/pointer.rml";
// Each entry goes through LoadDocument, which may load the current add-on's variant instead. The
// pointer document is loaded apart from this list.
constexpr const char* kPageDocuments[] = {
    "data/menubg.rml",       "data/start.rml",        "data/mainmenu.rml",    "data/ingamemenu.rml",
    "data/options.rml",      "data/credits.rml",      "data/loadgame.rml",    "data/savegame.rml",
    "data/skill.rml",        "data/episodes.rml",     "data/video.rml",       "data/game.rml",
    "data/sound.rml",        "data/mouse.rml",        "data/keys.rml",        "data/keyprompt.rml",
    "data/yesno.rml",        "data/videoconfirm.rml", "data/usermaps.rml",    "data/multiplayer.rml",
    "data/joingame.rml",     "data/creategame.rml",   "data/lobby.rml",       "data/help.rml",
    "data/quitconfirm.rml",  "data/mpmaps.rml",       "data/ok.rml",          "data/messagebox.rml",
    "data/waiting.rml",      "data/filters.rml",      "data/mpinfo.rml",
};
// Adding or removing a page means changing this count as well, or the build stops here.
static_assert(sizeof(kPageDocuments) / sizeof(kPageDocuments[0]) == 31);

// The menu fonts, each with the system font that stands in for it when the
// game's own is not installed.
struct menufont {
    const char* file;
    const char* standin;
};
constexpr menufont kFonts[] = {
    {"data/assets/kovofont.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"data/assets/BlackOpsOne-Regular.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
};

constexpr const char* kTitleMarkup =
    "<img src=\"tile:-2499\" class=\"abspos\" style=\"left : 452px; top:100px; width:1015px; height:160px; \"/>"
    "<img src = \"tile:-2503\" class = \"abspos\" style = \"left:1166px; top:120px; width:380x; height:188px;\" / >";

constexpr const char* kCreditsMarkup =
    "<h1>Kovo Tarsk 3D</h1>"
    "<p>Played on the Brelk engine, carried to Linux.</p><br/>"
    "<p>Engine, renderers, sound, script and menus: the Kovo3D team.</p><br/>"
    "<p>Menus drawn with our own small markup library; text set with FreeType.</p><br/>"
    "<p>Thanks to everyone who kept playing.</p>";

// Reads the flags afresh on each call, so a change made by event or packet handling is seen at
// once.
uint8_t localmodeflags() { return gameplayers[localplayer].modeflags; }

}  // namespace

// ---- Construction -------------------------------------------------------------

RocketMenuShell::RocketMenuShell(int32_t width_, int32_t height_) : width(width_), height(height_) {
    // The loop stops one short of the end because the lobby number is the argument after the
    // option. Only the first "+connect_lobby" counts, even when no number can be read after it.
    for (int32_t i = 1; i + 1 < programargc; i++) {
        if (std::strcmp(programargv[i], "+connect_lobby") != 0) continue;
        unsigned long long lobby = 0;
        if (std::sscanf(programargv[i + 1], "%llu", &lobby) == 1) {
            connectLobby = lobby;
            // This flag, not a non-zero connectLobby, records that a number was read.
            hasConnectLobby = 1;
        }
        break;
    }

    systemInterface = std::make_unique<MenuSystemInterface>();
    renderInterface = std::make_unique<ShellRenderInterface>();
    GLGUARD_SetInterface(renderInterface.get());
    plugin = std::make_unique<RocketMenuPlugin>();
    // The plugin gets a handler that is still being constructed, and the global menushell stays
    // null until the constructor returns. Code reached from here on must not rely on that global.
    plugin->SetHandler(this);
    animationPlugin = std::make_unique<RocketAnimationPlugin>();
    plugin->SetAnimationPlugin(animationPlugin.get());

    // libRocket needs both interfaces in place before Initialise, and they must live until its
    // Shutdown has run.
    Rocket::Core::SetSystemInterface(systemInterface.get());
    Rocket::Core::SetRenderInterface(renderInterface.get());
    Rocket::Core::RegisterPlugin(plugin.get());
    Rocket::Core::RegisterPlugin(animationPlugin.get());
    Rocket::Core::Initialise();

    auto* instancer = new FrameAnimationDecoratorInstancer;
    Rocket::Core::Factory::RegisterDecoratorInstancer("frame-animation", instancer);
    Rocket::Controls::Initialise();
    // Registering took the factory's own reference, so the one held since new is given up here and
    // the factory alone keeps the instancer alive.
    instancer->RemoveReference();

    for (const menufont& font : kFonts) {
        if (!Rocket::Core::FontDatabase::LoadFontFace(font.file) &&
            !Rocket::Core::FontDatabase::LoadFontFace(font.standin))
            logprintf("Menus: cannot load the font %s\n", font.file);
    }

    context = Rocket::Core::CreateContext("menu", Rocket::Core::Vector2i(menubasewidth, menubaseheight),
                                          renderInterface.get());
    // Needs the render interface made above, since the computed transform is handed to it.
    UpdateScale();
    LoadDocuments();
    plugin->ShowDocument(context, "menu-start", true);
    context->ShowMouseCursor(false);

    if (ElementDocument* main = context->GetDocument("menu-main"))
        if (Element* footer = main->GetElementById("version-footer"))
            footer->SetInnerRML(String(128, "Version: %s", kVersionText));
    // The built-in title is put in only when editiondefinitions is not set; otherwise the
    // documents' own header and background stay.
    if (!editiondefinitions) MakeTitle();
    MakeCredits();
    pendingPage = "menu-ingame";
    messageBox = std::make_unique<MenuMessageBox>(context, plugin.get());
    // The shell is passed as the target, so the destructor has to remove this callback before
    // anything is torn down.
    SetServiceCallback(OnServiceCallback, this);
    quittotitle = 1;
}

RocketMenuShell::~RocketMenuShell() {
    // The context goes with the library's shut-down, before the plugins it tells.
    SetServiceCallback(nullptr, nullptr);
    // Shutdown still calls the interfaces and plugins while it releases documents and textures, so
    // the resets must stay below it. The context pointer is dead afterwards and is cleared without
    // a separate release.
    Rocket::Core::Shutdown();
    context = nullptr;
    animationPlugin.reset();
    plugin.reset();
    systemInterface.reset();
    renderInterface.reset();
}

// ---- Documents ----------------------------------------------------------------

void RocketMenuShell::LoadDocument(const char* path) {
    ElementDocument* document = nullptr;
    // With an add-on active, its own variant is tried first: for addonid 1, "data/start.rml"
    // becomes "data/start_1.rml". If that does not load, the plain path is used, so an add-on
    // needs to supply only the pages it changes.
    if (addonid != 0) {
        String name(path);
        size_t dot = name.find('.');
        if (dot != String::npos) {
            String variant(512, "%s_%d.%s", name.substr(0, dot).c_str(), int(addonid), name.substr(dot + 1).c_str());
            document = context->LoadDocument(variant);
        }
    }
    if (!document) document = context->LoadDocument(path);
    if (!document) logprintf("Menus: cannot load %s\n", path);
}

void RocketMenuShell::LoadDocuments() {
    context->LoadMouseCursor(kCursorDocument);
    for (const char* path : kPageDocuments) LoadDocument(path);
}

// Loading again reads addonid anew, so the variants of the add-on current at this moment are
// chosen. The key setup page is the one shown afterwards.
void RocketMenuShell::ReloadDocuments() {
    context->UnloadAllDocuments();
    LoadDocuments();
    plugin->ShowDocument(context, "menu-keys-setup", true);
}

void RocketMenuShell::MakeTitle() {
    if (ElementDocument* main = context->GetDocument("menu-main"))
        if (Element* header = main->GetElementById("title-header")) header->SetInnerRML(kTitleMarkup);
    if (ElementDocument* bg = context->GetDocument("menu-bg"))
        if (Element* element = bg->GetElementById("menu-bg")) element->SetClass("meridelMenuBG", true);
}

void RocketMenuShell::MakeCredits() {
    logprintf("Num docs: %d\n", context->GetNumDocuments());
    ElementDocument* credits = context->GetDocument("menu-credits");
    if (!credits) return;
    // Text nodes, such as the white space between tags, count as children, so both walks step back
    // over them. The target is the last element inside the page's last element; a page without one
    // is left unchanged.
    Element* last = credits->GetLastChild();
    while (last && last->IsText()) last = last->GetPreviousSibling();
    Element* container = last ? last->GetLastChild() : nullptr;
    while (container && container->IsText()) container = container->GetPreviousSibling();
    if (!container) return;
    Element* element = Rocket::Core::Factory::InstanceElement(container, "zrKovoCredits", "zrKovoCredits", {});
    element->SetInnerRML(kCreditsMarkup);
    container->AppendChild(element);
}

// ---- Scale and drawing ----------------------------------------------------------

void RocketMenuShell::UpdateScale() {
    // The layout is fitted by height and centred sideways. At 2560x1080 the scale is 1 and xOffset
    // is (2560 - 1920) / 2 = 320. At 1024x768 xOffset is (1440 - 1920) / 2 = -240, so 240 layout
    // units fall off each side.
    float h = float(height);
    yOffset = 0;
    // This one size keeps scale 1 with a 60-pixel bar above and below. Fitted by height it would
    // get xOffset (1728 - 1920) / 2 = -96 and lose the sides of the pages.
    if (width == 1920 && height == 1200) {
        h = 1080;
        yOffset = 60.0f;
    }
    scale = h / 1080.0f;
    xOffset = (1080.0f * (float(width) / h) - 1920.0f) * 0.5f;
    // The height passed is the one used for scaling, so 1920x1200 hands over 1080, not 1200.
    renderInterface->SetViewTransform(scale, xOffset, yOffset, int32_t(h));
}

// The new size must be stored before UpdateScale, which reads the members.
void RocketMenuShell::Resize(int32_t width_, int32_t height_) {
    width = width_;
    height = height_;
    renderInterface->RestoreTextures();
    UpdateScale();
}

void RocketMenuShell::SaveTextures() { renderInterface->SaveTextures(); }

void RocketMenuShell::ScreenToLayout(Rocket::Core::Vector2i* out, int32_t x, int32_t y) const {
    // The offset is in layout units, so it comes off after the division by scale. At 2560x1080,
    // screen x 1280 gives 1280 - 320 = 960, the middle of the layout.
    out->x = int(float(x) / scale - xOffset);
    out->y = int(float(y) / scale);
}

void RocketMenuShell::Draw() {
    const menugl_t* gl = menugl();
    // Fog and the alpha test are remembered so that they are switched back on at the end only if
    // they were on before.
    bool fog = gl && gl->glIsEnabled(GL_FOG);
    if (fog) gl->glDisable(GL_FOG);
    // The renderer's masked surfaces leave the alpha test on, which would drop
    // the pages' faint parts (a slider's track, the edges of letters).
    bool alphatest = gl && gl->glIsEnabled(GL_ALPHA_TEST);
    if (alphatest) gl->glDisable(GL_ALPHA_TEST);
    uint8_t f = localmodeflags();
    int32_t demo = gamesettings.demostate;
    // The menus show in three cases: menu mode together with either demo mode or an open request,
    // a forced show, or demo mode outside a game with demostate 0. Menu mode alone during a game
    // is not enough; something must have set openRequested since the last Draw.
    bool show = ((f & MODE_MENU) && ((f & MODE_DEMO) || openRequested)) || forceShow ||
                ((f & MODE_DEMO) && !(f & MODE_GAME) && demo == 0);
    SetVisible(show);
    // Both requests last for one Draw. forceShow starts at 1, so the first Draw shows the menus
    // whatever the mode flags say.
    openRequested = 0;
    forceShow = 0;
    // In this state the current page is hidden but the context is still updated and rendered, so
    // other visible documents go on being drawn.
    bool attract = (f & MODE_DEMO) && !(f & MODE_MENU) && demo == 4;
    if (attract)
        if (ElementDocument* page = plugin->GetCurrentDocument(context)) page->Hide();
    if ((visible || attract) && gl) {
        gl->glEnableClientState(GL_VERTEX_ARRAY);
        gl->glEnableClientState(GL_COLOR_ARRAY);
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl->glDisable(GL_DEPTH_TEST);
        gl->glMatrixMode(GL_PROJECTION);
        gl->glLoadIdentity();
        // Puts the origin at the top left with y growing downwards, as the documents expect.
        gl->glOrtho(0, width, height, 0, -1, 1);
        gl->glMatrixMode(GL_MODELVIEW);
        gl->glLoadIdentity();
        // Scaling comes before the translation, so the offsets count in layout units: a point x
        // lands at scale * (x + xOffset). Swapping the two calls would break the match with
        // ScreenToLayout.
        gl->glScalef(scale, scale, 1);
        gl->glTranslatef(xOffset, yOffset, 0);
        // Outside a game the bars would keep old pixels, so the buffer is cleared to black. During
        // a game the frame beneath has to stay visible.
        if (yOffset != 0 && !(f & MODE_GAME)) {
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
        }
        animationPlugin->UpdateAnimations();
        context->Update();
        context->Render();
        // Darkens the two bars beyond the layout while a question is open: layout y -60 to 0 and
        // 1080 to 1140, which are screen rows 0 to 60 and 1140 to 1200. The alpha 220/255 is about
        // 0.86.
        if (questionOpen && yOffset > 0) {
            gl->glDisable(GL_TEXTURE_2D);
            gl->glDisable(GL_CULL_FACE);
            gl->glDisable(GL_DEPTH_TEST);
            gl->glDisableClientState(GL_VERTEX_ARRAY);
            gl->glDisableClientState(GL_COLOR_ARRAY);
            gl->glColor4f(0, 0, 0, 220.0f / 255.0f);
            for (float top : {-60.0f, 1080.0f}) {
                gl->glBegin(GL_TRIANGLE_STRIP);
                gl->glVertex2f(0, top);
                gl->glVertex2f(1920, top);
                gl->glVertex2f(0, top + 60);
                gl->glVertex2f(1920, top + 60);
                gl->glEnd();
            }
        }
    } else if (visible || attract) {
        // Without a GL context the documents still update, so their state
        // (focus, layout, animations) is the same as when drawn.
        animationPlugin->UpdateAnimations();
        context->Update();
    }
    if (fog) gl->glEnable(GL_FOG);
    if (alphatest) gl->glEnable(GL_ALPHA_TEST);
}

void RocketMenuShell::ShowBackground(int32_t show) {
    ElementDocument* bg = context->GetDocument("menu-bg");
    // Acts only on a real change; bool(show) makes any non-zero value count as shown.
    if (!bg || bg->IsVisible() == bool(show)) return;
    if (show)
        bg->Show();
    else
        bg->Hide();
}

// Only notes the page and turns on menu mode; nothing is shown here. A later request replaces an
// earlier one that has not been used yet.
void RocketMenuShell::RequestPage(const String& id) {
    pendingPage = id;
    gameplayers[localplayer].modeflags |= MODE_MENU;
}

void RocketMenuShell::PumpFrame() {
    pumpevents();
    receivegamepackets();
    // Draw clears the request, so it is set before the frame to keep the menus up, and again
    // afterwards for whichever Draw comes next. The flag is read again each time because it may
    // have changed in between.
    if (localmodeflags() & MODE_MENU) openRequested = 1;
    presentframe();
    if (localmodeflags() & MODE_MENU) openRequested = 1;
}

// ---- Entry points ---------------------------------------------------------------

void MENU_Init() {
    menushell = new (std::nothrow) RocketMenuShell(ScreenWidth, ScreenHeight);
    // The attract loop asks the menus to open over the title.
    if (menushell) attractmenuopen = MENU_RequestOpen;
}

void MENU_Shutdown() {
    // The hook is removed only if it is still ours, so a different one installed since then is
    // kept.
    if (attractmenuopen == MENU_RequestOpen) attractmenuopen = nullptr;
    delete menushell;
    menushell = nullptr;
}

int MENU_HandleEvent(SDL_Event* event) { return menushell && menushell->HandleEvent(event) ? 1 : 0; }

void MENU_Draw() {
    if (menushell) menushell->Draw();
}

void MENU_BeginModeChange() {
    // A second call before MENU_EndModeChange does nothing, so the textures are saved once per
    // change.
    if (!menushell || menutexturessaved == 1) return;
    menushell->SaveTextures();
    menutexturessaved = 1;
}

void MENU_EndModeChange(int32_t width, int32_t height) {
    // Resize runs only after a matching MENU_BeginModeChange, because it restores the textures
    // saved there.
    if (!menushell || menutexturessaved != 1) return;
    menushell->Resize(width, height);
    menutexturessaved = 0;
}

void MENU_ShowBackground(int32_t show) {
    if (menushell) menushell->ShowBackground(show);
}
// The request holds until the next Draw, so a caller that wants the menus to stay open must repeat
// it.
void MENU_RequestOpen() {
    if (menushell) menushell->openRequested = 1;
}
void MENU_RequestQuitConfirm() {
    if (menushell) menushell->RequestQuitConfirm();
}
void MENU_RequestGameOptions() {
    if (menushell) menushell->RequestGameOptions();
}
void MENU_RequestVideoOptions() {
    if (menushell) menushell->RequestVideoOptions();
}
void MENU_RequestSoundOptions() {
    if (menushell) menushell->RequestSoundOptions();
}
void MENU_RequestHelp() {
    if (menushell) menushell->RequestHelp();
}
void MENU_RequestLoadGame() {
    if (menushell) menushell->RequestLoadGame();
}
void MENU_RequestSaveGame() {
    if (menushell) menushell->RequestSaveGame();
}
void MENU_RequestPage(const char* id) {
    if (menushell) menushell->RequestPage(id);
}
int MENU_IsVisible() { return menushell && menushell->visible ? 1 : 0; }
void MENU_SetVisible(int32_t show) {
    if (menushell) menushell->SetVisible(show != 0);
}
