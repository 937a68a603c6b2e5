// The engine's part of the test programs' start state: its globals and the
// reset of its module state.
#include "tests/support/startstate.h"

#include "engine/editview.h"
#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "engine/world.h"

namespace support {
namespace {

// Collects the engine's changeable globals into one table and hands it over, together with the
// engine's reset function, as the engine's share of the start state. The table is grouped by the
// header each global comes from, and startglobal makes each entry from the global's name. Nothing
// is saved or restored in this code itself: installenginestartstate passes the table, its length
// and resetengine to addstartstate. The list is kept by hand, so a new global is not part of it
// until a G entry is added under its header, and a renamed or removed one has to be changed here
// too.
#define G(name) startglobal(name)

// Every global of the engine that a case can change.
const global kEngineGlobals[] = {
    // engine/editview.h
    G(editselectedwall),
    // engine/engine.h
    G(screenwidth), G(screenheight), G(pixelratio), G(screenwide), G(screentall), G(rowoffsets),
    G(targetwidth), G(targetheight), G(rendermode), G(graphicsmodestate), G(viewleft), G(viewtop),
    G(viewright), G(viewbottom), G(viewleft12), G(viewtop12), G(viewright12), G(viewbottom12), G(viewwidth),
    G(viewheight), G(halfviewwidth), G(viewwidthrecip), G(viewrange), G(viewrangerecip), G(yxratio),
    G(xyratio), G(viewscale), G(pixelscale), G(viewheightscale), G(modernaspect), G(columntop),
    G(columnbottom), G(planerowrecip), G(planerowscale), G(planerowcentre), G(columnangles),
    G(depthreciprocals), G(lowreciprocals), G(viewposx), G(viewposy), G(distanceshade), G(skydistanceshade),
    G(showhidden), G(automaprecording), G(skymode), G(skyyoffset), G(skyyscale), G(skytileoffsets),
    G(skytilebits), G(pickingstate), G(pickedkind), G(pickcolumn), G(pickrow), G(framecount), G(frametimer),
    G(beforeworldview), G(screentilequeue), G(screentilequeuehead), G(screentilequeuetail),
    // engine/geometry.h
    G(randomstate), G(sectorlist), G(sectorlistcount), G(traceallsprites), G(tagfoundsector), G(tagfoundwall),
    G(tagfoundsprite), G(tagfounddistance),
    // engine/internal.h
    G(polyrenderer), G(tichandler), G(drawerpitch), G(drawershaderow), G(drawerblendtable),
    G(drawerblendreverse), G(drawerustep), G(drawervstep), G(drawershift), G(drawerushift), G(drawertexture),
    G(drawerpalette), G(drawerslopepitch), G(rowustep), G(rowvstep), G(rowshaderow), G(planetexture),
    G(polypointx), G(polypointy), G(polypointnext), G(fillmode), G(quadpointx), G(quadpointy), G(viewposz),
    G(viewangle), G(viewsector), G(viewhoriz), G(viewcos), G(viewsin), G(viewcosrange), G(viewsinrange),
    G(viewframestart), G(viewshading), G(skyviewshading), G(spriteshading), G(planeshading), G(viewtopbound),
    G(viewbottombound), G(cliptop), G(clipbottom), G(scanwalls), G(scansectors), G(scannext), G(scanx1),
    G(scanx2), G(scandepth1), G(scandepth2), G(scanviewx1), G(scanviewdepth1), G(scanviewx2),
    G(scanviewdepth2), G(scancount), G(bunchheads), G(bunchtails), G(bunchcount), G(sectorstackcount),
    G(sectorsdrawn), G(visiblesprites), G(visiblespritecount), G(maskedwalls), G(maskedwallcount),
    G(occluderscans), G(occluderstarts), G(occluderkinds), G(occludercount), G(occluderrows),
    G(occluderrowsused), G(walltoprows), G(wallbottomrows), G(mirrorminx), G(mirrormaxx), G(mirrortop),
    G(mirrorbottom), G(voxeldepthmin), G(voxeldepthmax), G(drawtile), G(drawshade), G(drawpal), G(drawflags),
    G(drawshading), G(wallpanx), G(wallpany), G(wallvshift), G(wallvscale), G(wallvoffset), G(wallcolumnu),
    G(wallcolumndepth), G(planeremap), G(planeustep), G(planevstep), G(skycolumnu), G(mirrorpending),
    // engine/palette.h
    G(basepalette), G(currentpalette), G(fadedpalette), G(shadecount), G(palettemaps), G(blendtable),
    G(fadecolor), G(fadeamount), G(brightness), G(gammatables), G(sinetable), G(arctantable), G(sqrttable),
    G(sqrtshifts), G(reciprocaltable), G(palettefileloaded), G(engineerror),
    // engine/screen.h
    G(captureformat), G(viewrollangle),
    // engine/tiles.h
    G(tilewidths), G(tileheights), G(tileanims), G(tilepixels), G(tilelocks), G(tilesizelog2), G(tileartfile),
    G(tilefileoffsets), G(tilecompressedsize), G(tilecompressedcopy), G(tilesdrawn), G(artfilecount),
    G(artbytes), G(logtileloads), G(animclock), G(voxelmips), G(voxellocks), G(voxelscale), G(tilevoxel),
    // engine/world.h
    G(mapfileversion), G(sectors), G(walls), G(sprites), G(spriteextras), G(sectorcount), G(wallcount),
    G(firstinsector), G(nextinsector), G(previnsector), G(firstinstatus), G(nextinstatus), G(previnstatus),
    G(seensectors), G(seenwalls), G(seensprites), G(hudmodelid),
};
#undef G

}  // namespace

// Has to be called for the table to take part at all, since nothing else here hands it over. No
// record of an earlier call is kept, so a second call passes the same table again. The table has
// static storage, so its address stays valid for the rest of the program.
bool installenginestartstate() {
    // The length is worked out from the array itself, so adding or removing an entry needs no
    // other change here. resetengine is passed along, not called at this point.
    addstartstate(kEngineGlobals, sizeof(kEngineGlobals) / sizeof(kEngineGlobals[0]), resetengine);
    // The result is constant and reports nothing about addstartstate; it gives the call a value,
    // so it can also stand where an expression is needed, such as an initialiser.
    return true;
}

}  // namespace support
