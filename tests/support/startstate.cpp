// Puts the platform's state (and what the layers above add) back as it was
// when the test program started, so the cases of one program can run in one
// process in any order.
#include "tests/support/startstate.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "platform/blockstream.h"
#include "platform/cache.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/events.h"
#include "platform/glapi.h"
#include "platform/glcaps.h"
#include "platform/groupfile.h"
#include "platform/hooks.h"
#include "platform/iniscript.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "platform/video.h"

namespace support {
namespace {

#define G(name) startglobal(name)

// Every global of the platform that a case can change.
const global kGlobals[] = {
    // platform/clock.h
    G(gameclock), G(measuredfps),
    // platform/control.h
    G(keybindings), G(keytofunction), G(sdlkeynames), G(functionbits), G(oneshotbits), G(polledfunctionbits),
    G(previouspolledbits), G(functionstates), G(functionkeys), G(mouseaxismap), G(joyaxismap),
    G(mousebuttonmap), G(joybuttonmap), G(mouseaxisscale), G(joyaxisscale), G(mousepresent), G(mouseenabled),
    G(joypresent), G(joyenabled), G(controlstarted), G(controlmousebuttons), G(controltime),
    // platform/events.h
    G(sdlkeytoscan), G(keystate), G(charring), G(charringread), G(charringwrite), G(scannames), G(lastscan),
    G(windowactive), G(mouseactive), G(mousegrabbed), G(presentdevices), G(mousemotionx), G(mousemotiony),
    G(mouseaimx), G(mouseaimy), G(skipmousemotion), G(mousesensitivity), G(looksensitivity), G(turnclamp),
    G(lookclamp), G(quitevent), G(joystick),
    // platform/hooks.h
    G(platformhooks),
    // platform/glapi.h
    G(glapi),
    // platform/glcaps.h
    G(glcaps), G(glnofog), G(novoxmips), G(usevoxels),
    // platform/groupfile.h
    G(literalpaths), G(usergroupfd),
    // platform/iniscript.h
    G(settingshandle),
    // platform/osd.h
    G(osdshown), G(osdtogglekey), G(osdtogglekey2),
    // platform/platform.h
    G(programargc), G(programargv),
    // platform/video.h
    G(xdim), G(ydim), G(bpp), G(fullscreen), G(screensurface), G(framebuffer), G(framelockcount),
    G(framepitch), G(framebytes), G(modeswitched), G(drawingoffscreen), G(framebuffercount), G(videomodes),
    G(videomodecount), G(forcemodereset), G(windowtitle), G(hardwaregamma), G(savedgammaramps),
};
#undef G

// What the layers above added: their globals and their resets.
std::vector<global> layerglobals;
std::vector<void (*)()> layerresets;

std::vector<global> allglobals;
std::vector<std::vector<uint8_t>> saved;
std::vector<char> startfolder;

class StartState : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        allglobals.assign(std::begin(kGlobals), std::end(kGlobals));
        allglobals.insert(allglobals.end(), layerglobals.begin(), layerglobals.end());
        for (const global& g : allglobals) {
            const uint8_t* p = static_cast<const uint8_t*>(g.address);
            saved.emplace_back(p, p + g.size);
        }
        startfolder.assign(4096, 0);
        if (!getcwd(startfolder.data(), startfolder.size())) startfolder.clear();
    }
    void OnTestStart(const ::testing::TestInfo&) override { restorestartstate(); }
};

}  // namespace

void restorestartstate() {
    if (saved.empty()) return;
    if (!startfolder.empty() && chdir(startfolder.data()) != 0) ADD_FAILURE() << "cannot return to the start folder";
    SDL_Quit();  // SDL too starts afresh, with an empty event queue
    for (void (*reset)() : layerresets) reset();
    resetblockstream();
    resetfilesystem();
    resetconsole();
    KEYBOARD_ReleaseAll();
    resetclock();
    resetvideo();
    for (size_t i = 0; i < saved.size(); i++) std::memcpy(allglobals[i].address, saved[i].data(), saved[i].size());
}

void addstartstate(const global* globals, size_t count, void (*reset)()) {
    layerglobals.insert(layerglobals.end(), globals, globals + count);
    if (reset) layerresets.push_back(reset);
}

bool installstartstate() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StartState);
    return true;
}

}  // namespace support
