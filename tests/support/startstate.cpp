// Puts the platform's and the engine's state back as it was when the test
// program started, so the cases of one program can run in one process in
// any order.
#include "tests/support/startstate.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "platform/blockstream.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/events.h"
#include "platform/glcaps.h"
#include "platform/groupfile.h"
#include "platform/iniscript.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/mapfile.h"
#include "engine/palette.h"
#include "engine/rendertarget.h"
#include "engine/screen.h"
#include "engine/sectorscan.h"
#include "engine/slopesky.h"
#include "engine/sprites.h"
#include "engine/tiles.h"
#include "engine/trace.h"
#include "engine/voxeldraw.h"
#include "engine/walls.h"
#include "engine/world.h"

namespace support {
namespace {

struct global {
    void* address;
    size_t size;
};

template <typename T>
constexpr global G_(T& value) {
    static_assert(std::is_trivially_copyable_v<std::remove_all_extents_t<T>>);
    return {static_cast<void*>(&value), sizeof(T)};
}
#define G(name) G_(name)

// Every global of the two lower layers that a case can change.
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
    // engine/drawers.h
    G(drawerpitch), G(drawershaderow), G(drawerblendtable), G(drawerblendreverse), G(drawerustep),
    G(drawervstep), G(drawershift), G(drawerushift), G(drawertexture), G(drawerpalette), G(drawerslopepitch),
    G(rowustep), G(rowvstep), G(rowshaderow), G(planetexture), G(polypointx), G(polypointy), G(polypointnext),
    G(fillmode), G(quadpointx), G(quadpointy),
    // engine/engine.h
    G(screenwidth), G(screenheight), G(pixelratio), G(screenwide), G(screentall), G(rowoffsets),
    G(targetwidth), G(targetheight), G(rendermode), G(graphicsmodestate), G(viewleft), G(viewtop),
    G(viewright), G(viewbottom), G(viewleft12), G(viewtop12), G(viewright12), G(viewbottom12), G(viewwidth),
    G(viewheight), G(halfviewwidth), G(viewwidthrecip), G(viewrange), G(viewrangerecip), G(yxratio),
    G(xyratio), G(viewscale), G(pixelscale), G(viewheightscale), G(modernaspect), G(columntop),
    G(columnbottom), G(planerowrecip), G(planerowscale), G(planerowcentre), G(columnangles),
    G(depthreciprocals), G(lowreciprocals), G(viewposx), G(viewposy), G(pickingstate), G(pickedkind),
    G(pickcolumn), G(pickrow), G(framecount), G(frametimer), G(beforeworldview), G(screentilequeue),
    G(screentilequeuehead), G(screentilequeuetail),
    // engine/geometry.h
    G(randomstate), G(sectorlist), G(sectorlistcount),
    // engine/mapfile.h
    G(mapfileversion),
    // engine/palette.h
    G(basepalette), G(currentpalette), G(fadedpalette), G(shadecount), G(palettemaps), G(blendtable),
    G(fadecolor), G(fadeamount), G(brightness), G(gammatables), G(sinetable), G(arctantable), G(sqrttable),
    G(sqrtshifts), G(reciprocaltable), G(palettefileloaded), G(engineerror),
    // engine/rendertarget.h
    G(mirrorpending),
    // engine/screen.h
    G(captureformat), G(viewrollangle),
    // engine/sectorscan.h
    G(viewposz), G(viewangle), G(viewsector), G(viewhoriz), G(viewcos), G(viewsin), G(viewcosrange),
    G(viewsinrange), G(viewframestart), G(distanceshade), G(skydistanceshade), G(viewshading),
    G(skyviewshading), G(spriteshading), G(planeshading), G(viewtopbound), G(viewbottombound),
    G(cameraunderceiling), G(cameraoverfloor), G(showhidden), G(automaprecording), G(cliptop), G(clipbottom),
    G(opencolumns), G(scanwalls), G(scansectors), G(scannext), G(scanx1), G(scanx2), G(scandepth1),
    G(scandepth2), G(scanviewx1), G(scanviewdepth1), G(scanviewx2), G(scanviewdepth2), G(scancount),
    G(bunchheads), G(bunchtails), G(bunchcount), G(sectorstack), G(sectorstackcount), G(sectorsdrawn),
    G(visiblesprites), G(visiblespritecount), G(maskedwalls), G(maskedwallcount), G(occluderscans),
    G(occluderstarts), G(occluderkinds), G(occludercount), G(occluderrows), G(occluderrowsused),
    G(occluderrowscapacity), G(walltoprows), G(wallbottomrows), G(portaltoprows), G(portalbottomrows),
    G(mirrorminx), G(mirrormaxx), G(mirrortop), G(mirrorbottom), G(voxeldepthmin), G(voxeldepthmax),
    // engine/slopesky.h
    G(skymode), G(skyyoffset), G(skyyscale), G(skytileoffsets), G(skytilebits), G(skycolumnu),
    G(skycolumndepth), G(slopeshaderows),
    // engine/sprites.h
    G(visiblespriteorder), G(visiblespritedepth), G(visiblespritex), G(visiblespritezkey),
    G(visiblespriteordercount), G(masktoprows), G(maskbottomrows),
    // engine/tiles.h
    G(tilewidths), G(tileheights), G(tileanims), G(tilepixels), G(tilelocks), G(tilesizelog2), G(tileartfile),
    G(tilefileoffsets), G(tilecompressedsize), G(tilecompressedcopy), G(tilesdrawn), G(artfilecount),
    G(artbytes), G(logtileloads), G(animclock), G(voxelmips), G(voxellocks), G(voxelscale), G(tilevoxel),
    // engine/trace.h
    G(traceallsprites), G(tagfoundsector), G(tagfoundwall), G(tagfoundsprite), G(tagfounddistance),
    // engine/voxeldraw.h
    G(voxeltoprows), G(voxelbottomrows),
    // engine/walls.h
    G(drawtile), G(drawshade), G(drawpal), G(drawflags), G(drawshading), G(wallpanx), G(wallpany),
    G(wallvshift), G(wallvscale), G(wallvoffset), G(wallcolumnu), G(wallcolumndepth), G(planeremap),
    G(planeustep), G(planevstep), G(planeucolumn), G(planevcolumn),
    // engine/world.h
    G(sectors), G(walls), G(sprites), G(spriteextras), G(sectorcount), G(wallcount), G(firstinsector),
    G(nextinsector), G(previnsector), G(firstinstatus), G(nextinstatus), G(previnstatus), G(seensectors),
    G(seenwalls), G(seensprites), G(hudmodelid),
};
#undef G

std::vector<std::vector<uint8_t>> saved;
std::vector<char> startfolder;

class StartState : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        for (const global& g : kGlobals) {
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
    resetengine();
    resetblockstream();
    resetfilesystem();
    resetconsole();
    KEYBOARD_ReleaseAll();
    resetclock();
    resetvideo();
    for (size_t i = 0; i < saved.size(); i++) std::memcpy(kGlobals[i].address, saved[i].data(), saved[i].size());
}

bool installstartstate() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StartState);
    return true;
}

}  // namespace support
