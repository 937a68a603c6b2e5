// Local input: the control layer's snapshot and axis sums become the turn,
// look and movement fields and the action bits of localinput.
#include "world/input.h"

#include "engine/palette.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/settings.h"
#include "game/worldtic.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/events.h"
#include "world/effectors.h"
#include "world/spawn.h"

namespace {

// Axis movement too small to make a whole step, carried into the next gather so that slow mouse
// motion adds up instead of being lost. Slots 2, 3 and 4 receive moving, turning and looking
// remainders.
int32_t inputaxisremainders[6];
int32_t lastgatherclock;
// Clock ticks a turn key has been held. Below 15 the turn stays gentle, so a short tap gives fine
// aim.
int32_t turnkeyheldtics;
int32_t mouseaimkeyprev;
// What this module last put on mouse axis 1. The -1 makes the first gather count as a change.
int32_t lastverticalmouseanalog = -1;
// The analog function the settings gave mouse axis 1: what the axis held
// whenever it differs from what this module last wrote there.
int32_t configuredverticalanalog = -1;
// The player's ticcounter at the last gather with a nonzero healthcopy, from which the wait after
// death is measured.
int32_t respawnbaseline;
void (*pollcontrols)(controlinput_t*) = CONTROL_PollInput;

// The functions are packed 32 to a word: function 37 is bit 5 of word 1.
bool held(int32_t function) {
    return (polledfunctionbits[function >> 5] >> (function & 31)) & 1;
}

// Action bit n follows the function.
constexpr struct {
    int8_t bit, function;
} functionbits_[] = {
    {0, gamefunc_Jump},           {1, gamefunc_Crouch},          {2, gamefunc_Fire},
    {3, gamefunc_Aim_Up},         {4, gamefunc_Aim_Down},        {5, gamefunc_Run},
    {6, gamefunc_Look_Left},      {7, gamefunc_Look_Right},      {12, gamefunc_Steroids},
    {13, gamefunc_Look_Up},       {14, gamefunc_Look_Down},      {15, gamefunc_NightVision},
    {16, gamefunc_MedKit},        {18, gamefunc_Center_View},    {19, gamefunc_Holster_Weapon},
    {20, gamefunc_Inventory_Left}, {22, gamefunc_Quick_Kick},    {24, gamefunc_Holo_Kovo},
    {25, gamefunc_Jetpack},       {27, gamefunc_Inventory_Right}, {28, gamefunc_TurnAround},
    {29, gamefunc_Open},          {30, gamefunc_Inventory},
};

// The weapon choice number: the first held function in order of precedence.
uint32_t weaponchoice() {
    static const struct {
        int8_t function, number;
    } order[] = {
        {gamefunc_Weapon_10, 10}, {gamefunc_Weapon_9, 9},         {gamefunc_Weapon_8, 8},
        {gamefunc_Weapon_7, 7},   {gamefunc_Next_Weapon, 12},     {gamefunc_Previous_Weapon, 11},
        {gamefunc_Weapon_6, 6},   {gamefunc_Weapon_5, 5},         {gamefunc_Weapon_4, 4},
        {gamefunc_Weapon_3, 3},   {gamefunc_Weapon_2, 2},         {gamefunc_Weapon_1, 1},
    };
    // The table order decides when several are held: Weapon_10 with Weapon_3 gives 10. Results run
    // from 0 to 12, so they fit the four action bits 8 to 11, just below the Steroids bit.
    for (const auto& o : order)
        if (held(o.function)) return uint32_t(o.number);
    return 0;
}

int32_t clampto(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void resetlocalinput() {
    for (int32_t& r : inputaxisremainders) r = 0;
    lastgatherclock = 0;
    turnkeyheldtics = 0;
    mouseaimkeyprev = 0;
    lastverticalmouseanalog = -1;
    configuredverticalanalog = -1;
    respawnbaseline = 0;
}

void setcontrolpoller(void (*poll)(controlinput_t*)) { pollcontrols = poll ? poll : CONTROL_PollInput; }

void gatherlocalinput(int32_t pi) {
    if (pi < 0 || pi >= MAXPLAYERS) pi = 0;
    gameplayer& p = gameplayers[pi];
    controlinput_t info{};

    // The program ends at the deadline of a pending multiplayer quit.
    if (quitpending && gameclock >= quitdeadline) exitwithmessage(" ");

    // In a menu, while typing, or when paused without key 0x59, the player stands still. The
    // remainders go too, so motion from before does not leak into the first gather afterwards. Bit
    // 26 alone can be set, which keeps a pending quit reported.
    if ((p.modeflags & (MODE_MENU | MODE_TYPE)) || (gamesettings.pause && !keystate[0x59])) {
        pollcontrols(&info);
        localinput.turnspeed = localinput.lookspeed = 0;
        localinput.movex = localinput.movey = 0;
        for (int32_t& r : inputaxisremainders) r = 0;
        localinput.actionbits = uint32_t(quitpending ? 1 : 0) << 26;
        return;
    }

    // The aiming mode is settled before the poll, because the function of mouse axis 1 follows
    // from it.
    const int32_t aimkey = held(gamefunc_Mouse_Aiming);
    if (gamesettings.MouseAiming) {
        AimingFlag = aimkey;
    } else {
        // Toggle mode reacts to the change from up to down. Without the stored state, a held key
        // would flip the mode on each gather. The quote is 44 for off and 45 for on.
        const int32_t before = mouseaimkeyprev;
        mouseaimkeyprev = aimkey;
        if (!before && aimkey) {
            AimingFlag = !AimingFlag;
            showplayerquote(int16_t(44 + AimingFlag), &p);
        }
    }

    // A value other than the last one written here came from elsewhere, so it is taken as the
    // configured one. Example: with 3 configured, aiming writes 2. When aiming ends the axis still
    // holds 2, equal to the last write, so 3 is kept and put back.
    if (mouseaxismap[1].analog != lastverticalmouseanalog || configuredverticalanalog < 0)
        configuredverticalanalog = mouseaxismap[1].analog;
    const int32_t vertical = AimingFlag ? 2 : configuredverticalanalog;
    if (vertical != lastverticalmouseanalog) {
        lastverticalmouseanalog = vertical;
        if (vertical >= 0 && vertical < 6) mouseaxismap[1].analog = uint8_t(vertical);
    }

    pollcontrols(&info);
    const int32_t s = info.strafing + inputaxisremainders[0];
    const int32_t f = info.moving + inputaxisremainders[2];
    const int32_t t = info.turning + inputaxisremainders[3];
    const int32_t l = info.looking + inputaxisremainders[4];
    // Cleared here and refilled below from what the divisions leave over. The save request's early
    // return therefore drops them.
    for (int32_t& r : inputaxisremainders) r = 0;

    const int32_t elapsed = gameclock - lastgatherclock;
    lastgatherclock = gameclock;

    // A save or load request takes the whole action word for one gather. Bit 17 marks it and is
    // set on no other path; bits 18 and up then mean something else than in ordinary input, so a
    // reader must test bit 17 first. Saving to slot 3 gives bits 17 and 18 plus 3 << 19. Movement
    // fields keep their previous values.
    if (saverequest.request == 1) {
        uint32_t bits = 1u << 17;
        if (saverequest.save) bits |= 1u << 18;
        bits |= uint32_t(saverequest.slot) << 19;
        localinput.actionbits = bits;
        saverequest.request = 0;
        return;
    }

    uint32_t bits = 0;
    for (const auto& fb : functionbits_)
        if (held(fb.function)) bits |= 1u << fb.bit;
    bits |= weaponchoice() << 8;
    if (keystate[0x59]) bits |= 1u << 21;
    if (AimingFlag) bits |= 1u << 23;
    if (quitpending) bits |= 1u << 26;
    if (keystate[1]) bits |= 1u << 31;

    // A player whose healthcopy has been 0 for more than 260 tics gets bit 29, the same bit as
    // Open, without pressing anything.
    if (pi == localplayer && gamesettings.playercount > 1 && gamesettings.gametype == 0) {
        if (p.healthcopy != 0)
            respawnbaseline = p.ticcounter;
        else if (p.ticcounter > respawnbaseline + 260)
            bits |= 1u << 29;
    }
    localinput.actionbits = bits;

    const int32_t runkey = held(gamefunc_Run);
    // With RunKeyBehaviour set, autorun means running whatever the key does. Otherwise the key
    // inverts autorun, so holding it with autorun on walks.
    const int32_t running = gamesettings.RunKeyBehaviour ? (runkey | (gamesettings.autorun != 0))
                                                         : (runkey ^ (gamesettings.autorun != 0));

    int32_t turn, sidestep;
    const bool strafe = held(gamefunc_Strafe);
    // Strafe turns the turning axis into sideways movement, at a finer step. A sum of 100 gives a
    // sidestep of -12 and carries 4; as a turn it gives 1 and carries 36.
    if (strafe) {
        inputaxisremainders[3] = t % 8;
        sidestep = -(t / 8);
        turn = 0;
    } else {
        inputaxisremainders[3] = t % 64;
        turn = t / 64;
        sidestep = 0;
    }
    inputaxisremainders[4] = l % 186;
    int32_t look = l / 186;
    if (gamesettings.MouseAimingFlipped) look = -look;
    inputaxisremainders[2] = f % 64;
    int32_t forward = (-f) >> 6;

    const int32_t keymove = running ? 80 : 40;
    const int32_t turnstep = running ? 30 : 15;
    // The strafing axis goes in undivided, so slot 0 has nothing to carry.
    sidestep -= s;

    if (strafe) {
        if (held(gamefunc_Turn_Left)) sidestep += keymove;
        if (held(gamefunc_Turn_Right)) sidestep -= keymove;
    } else if (held(gamefunc_Turn_Left)) {
        // The elapsed time is added before the test, so the full step starts on the gather that
        // reaches 15 ticks.
        turnkeyheldtics += elapsed;
        turn -= turnkeyheldtics < 15 ? 5 : turnstep;
    } else if (held(gamefunc_Turn_Right)) {
        turnkeyheldtics += elapsed;
        turn += turnkeyheldtics < 15 ? 5 : turnstep;
    } else {
        turnkeyheldtics = 0;
    }
    if (held(gamefunc_Strafe_Left)) sidestep += keymove;
    if (held(gamefunc_Strafe_Right)) sidestep -= keymove;
    if (held(gamefunc_Move_Forward)) forward += keymove;
    if (held(gamefunc_Move_Backward)) forward -= keymove;

    // Keys and mouse share these limits: running forward at 80 with 20 from the mouse still gives
    // 90. The limit of 127 also makes the int8_t casts below lossless.
    forward = clampto(forward, -90, 90);
    sidestep = clampto(sidestep, -90, 90);
    turn = clampto(turn, -127, 127);
    look = clampto(look, -127, 127);

    // The map takes over forward and turn as scrolling, and the player stays put. The action bits
    // written above remain in force.
    if (gamesettings.mapmode && gamesettings.mapfollowmode) {
        gamesettings.mapscrollinput[0] = forward;
        gamesettings.mapscrollinput[1] = turn;
        localinput.turnspeed = localinput.lookspeed = 0;
        localinput.movex = localinput.movey = 0;
        return;
    }

    const int32_t a = networkplayers < 2 ? p.ang : prediction.ang;
    // A circle has 2048 angle units, so adding 512 turns the sine into a cosine and subtracting
    // 512 gives the negated cosine. Forward runs along (cos, sin) and sidestep along (sin, -cos).
    const int64_t sn = sinetable[a & 2047];
    const int64_t cs = sinetable[(a + 512) & 2047];
    const int64_t ms = sinetable[(a - 512) & 2047];
    // The conveyor push is added after the rotation, as it is already in world directions.
    localinput.movex = int16_t(int32_t((cs * forward) >> 9) + int32_t((sidestep * sn) >> 9) + conveyorpushx);
    localinput.movey = int16_t(int32_t((ms * sidestep) >> 9) + int32_t((forward * sn) >> 9) + conveyorpushy);
    localinput.turnspeed = int8_t(turn);
    localinput.lookspeed = int8_t(look);
    addmouseaim(&localinput.turnspeed, &localinput.lookspeed);
}
