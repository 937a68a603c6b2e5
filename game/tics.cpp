// The tic handler and the in-game packets.
#include "game/tics.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "game/commandline.h"
#include "game/demo.h"
#include "game/gamemain.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/overlay.h"
#include "game/playerview.h"
#include "game/rts.h"
#include "game/savegame.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/worldtic.h"
#include "online/netlayer.h"
#include "online/playertable.h"
#include "online/service.h"
#include "online/session.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/osd.h"
#include "platform/util.h"
#include "sound/fx.h"
#include "world/bots.h"
#include "world/input.h"
#include "world/interpolation.h"
#include "world/spawn.h"
#include "world/worldtables.h"

// For each player, the smallest lag seen in the current window of 32 inputs: the local input index
// minus that player's inputfifoend. It is positive when the player's inputs trail ours. The master
// sends these values as signed bytes, and a receiver compares its own measure of the master with
// the byte meant for it to steer gameclock.
int32_t peerlag[MAXPLAYERS];
int32_t maxpeerlag;
// The largest lag per window, smoothed. It is adjusted once every 32 inputs in tickinputhandler.
int32_t jitterallowance = 1;
// The lag the master last reported for this player, taken from its lag bytes as a signed byte.
int32_t clockdrift;
// Index of the next input the master will pack. On a slave it advances by the same step with each
// master packet accepted.
int32_t mastersendpos;
uint8_t playingflags[MAXPLAYERS];
uint8_t syncring[MAXPLAYERS][256];
// Counts the sync bytes appended per player and is not wrapped. Only the access to syncring masks
// it with 255, so the ring holds the newest 256 bytes.
int32_t syncend[MAXPLAYERS];
int32_t syncsent;
uint8_t rtsdelay;
uint8_t quickexitdone;
uint8_t networkloadmarker;
uint8_t networkloadextra;
int32_t lasttickclock;
uint8_t tickready;
// Called once per handled tic. It has to leave its result in localinput, which tickinputhandler
// adds to the sums straight afterwards.
void (*ticinputsource)(int32_t player) = gatherlocalinput;

namespace {

// Larger than any real lag, so the first measurement of a window replaces it in the minimum test.
// If it is sent unreplaced, clamplag turns it into 127.
constexpr int32_t kLagUnset = 0x7FFFFFFF;
constexpr int32_t kMaxPacket = 2048;

// Sums of the local input over one packet period.
int32_t sumx, sumy, sumturn, sumlook;
uint32_t sumbits;

// Yields only 1, 2 or 4. The result must be a power of two that divides 32, because
// tickinputhandler masks with n - 1 and the lag windows are found with % 32 on positions that move
// in steps of n.
int32_t ticsperpacket() {
    int32_t n = inputsperpacket;
    return n == 2 || n == 4 ? n : 1;
}

bool multiplayer() { return networkplayers >= 2; }

// Callers also ask for index - 1 as the base of a delta, even at index 0. Both ends must hold the
// same record there, or the decoded fields that were not sent will differ.
playerticinput& fifo(int32_t index, int32_t player) { return inputfifo[inputfifoslot(index)][player]; }

// Stores a record as the player's next input, then n - 1 copies of it.
void storerecord(int32_t player, const playerticinput& record, int32_t copies) {
    for (int32_t k = 0; k < copies; k++) fifo(inputfifoend[player]++, player) = record;
}

// Bytes beyond the ring's 256 overwrite the oldest ones.
void appendsync(int32_t player, const uint8_t* bytes, int32_t count) {
    for (int32_t k = 0; k < count; k++) syncring[player][syncend[player]++ & 255] = bytes[k];
}

// Appends the local sync bytes not yet sent.
int32_t writesync(uint8_t* out) {
    // Takes at most 256 bytes per call and moves syncsent past them, so each byte goes into one
    // packet. A caller must send that same packet to everyone who needs it.
    int32_t n = 0;
    while (syncsent < syncend[localplayer] && n < 256) out[n++] = syncring[localplayer][syncsent++ & 255];
    return n;
}

// Limits a lag to what one signed byte carries: 300 becomes 127 and -200 becomes -128.
int8_t clamplag(int32_t lag) { return int8_t(lag < -128 ? -128 : lag > 127 ? 127 : lag); }

void sendtoplayer(int32_t player, const uint8_t* data, int32_t length) {
    netqueuepacket(player, data, length);
    netflushpeer(player, 10);
}

// Sends to every player in connection order except the local one and skip.
void sendtoothers(const uint8_t* data, int32_t length, int32_t skip) {
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p))
        if (p != localplayer && p != skip) sendtoplayer(p, data, length);
}

bool masterslavemaster() { return networkmode == 0 && localplayer == masterplayer; }

// A master in master/slave mode passes everything but inputs on.
void relay(int32_t sender, const uint8_t* data, int32_t length) {
    if (masterslavemaster()) sendtoothers(data, length, sender);
}

void quickexittest() {
    // The flag is set before the exit call, so the keys being held down cannot start the exit a
    // second time.
    if (!quickexitdone && keystate[29] && keystate[56] && keystate[211]) {
        quickexitdone = 1;
        exitorderly("Quick Exit.");
    }
}

// The playing players of a type-0 packet, in connection order.
int32_t playingplayers(int32_t* list) {
    // The order of this list is the layout of a type-0 packet, which carries no player numbers.
    // Master and slaves must therefore clear playingflags at the same input.
    int32_t n = 0;
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p))
        if (playingflags[p]) list[n++] = p;
    return n;
}

// --- The master's type-0 packets ---

bool hasinputfor(int32_t index) {
    // inputfifoend is one past the newest record, so an end equal to index means that input has
    // not arrived. The second loop also waits for players still flagged as playing who are no
    // longer in the connection order.
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p))
        if (inputfifoend[p] <= index) return false;
    for (int32_t p = 0; p < MAXPLAYERS; p++)
        if (playingflags[p] && inputfifoend[p] <= index) return false;
    return true;
}

// Sends one packet for each period whose inputs are complete. The layout is the kind byte, lag
// bytes when the position is a multiple of 32, one flag byte per playing player, their changed
// fields in the same order, and sync bytes up to the end. Receivers parse it by this order alone.
void masterstep() {
    int32_t n = ticsperpacket();
    bool sent = false;
    while (hasinputfor(mastersendpos)) {
        uint8_t packet[kMaxPacket];
        int32_t list[MAXPLAYERS];
        int32_t count = playingplayers(list);
        int32_t len = 0;
        packet[len++] = 0;
        if (mastersendpos % 32 == 0) {
            // Player 0 gets no lag byte, and readlagbytes skips it in the same way. The minimums
            // restart only here, once they have been put in a packet.
            for (int32_t k = 0; k < count; k++)
                if (list[k] != 0) packet[len++] = uint8_t(clamplag(peerlag[list[k]]));
            for (int32_t p = 0; p < MAXPLAYERS; p++) peerlag[p] = kLagUnset;
        }
        uint8_t fields[MAXPLAYERS][11];
        int32_t sizes[MAXPLAYERS];
        for (int32_t k = 0; k < count; k++) {
            int32_t p = list[k];
            // encodeinputdelta writes the flags and fields together. They are split here because
            // receivemasterinputs needs all flag bytes first to work out the field sizes.
            sizes[k] = encodeinputdelta(fifo(mastersendpos - 1, p), fifo(mastersendpos, p), fields[k]);
            packet[len++] = fields[k][0];
        }
        for (int32_t k = 0; k < count; k++) {
            std::memcpy(packet + len, fields[k] + 1, size_t(sizes[k] - 1));
            len += sizes[k] - 1;
        }
        len += writesync(packet + len);
        if (multiplayer())
            for (int32_t k = 0; k < count; k++)
                if (list[k] != 0 && list[k] != localplayer) sendtoplayer(list[k], packet, len);
        // Done after sending, so the quit record itself still reaches the slaves. They clear the
        // same flag when they read it, and the next packet's list is shorter on both sides.
        for (int32_t k = 0; k < count; k++)
            if (fifo(mastersendpos, list[k]).actionbits & INPUT_QUIT) playingflags[list[k]] = 0;
        mastersendpos += n;
        sent = true;
    }
    // Kind 127 carries no data and is ignored by handlegamepacket.
    if (!sent) {
        uint8_t wait = 127;
        for (int32_t p = nextplayerinorder(0); p >= 0; p = nextplayerinorder(p)) sendtoplayer(p, &wait, 1);
    }
}

// --- Receiving ---

// Reads the master's lag bytes for the players listed after player 0.
int32_t readlagbytes(const uint8_t* data, int32_t length, int32_t pos, const int32_t* list, int32_t count) {
    // Each listed player except 0 takes one byte. All of them are stepped over, but only the local
    // player's value is kept.
    for (int32_t k = 0; k < count; k++) {
        if (list[k] == 0) continue;
        if (pos >= length) return -1;
        if (list[k] == localplayer) clockdrift = int8_t(data[pos]);
        pos++;
    }
    return pos;
}

// Parses every record into a local array before storing any, so a packet cut short in its flags or
// fields adds no inputs.
int32_t receivemasterinputs(int32_t sender, const uint8_t* data, int32_t length) {
    if (networkmode != 0 || sender != masterplayer || localplayer == masterplayer) return -1;
    int32_t list[MAXPLAYERS];
    int32_t count = playingplayers(list);
    int32_t pos = 1;
    // The lag bytes are read before the rest of the packet is measured, so the old value is kept
    // to put back if the flags or fields prove too short.
    int32_t drift = clockdrift;
    // The packet does not say whether it holds lag bytes. The receiver infers it from its count of
    // the master's inputs, which must keep step with the master's mastersendpos.
    if (inputfifoend[masterplayer] % 32 == 0) {
        pos = readlagbytes(data, length, pos, list, count);
        if (pos < 0) return -1;
    }
    if (pos + count > length) {
        clockdrift = drift;
        return -1;
    }
    const uint8_t* flags = data + pos;
    pos += count;
    playerticinput records[MAXPLAYERS];
    for (int32_t k = 0; k < count; k++) {
        int32_t p = list[k];
        int32_t size = inputdeltasize(flags[k]);
        if (pos + size - 1 > length) {
            clockdrift = drift;
            return -1;
        }
        // Our own record comes back in the packet but is already in the fifo. Its bytes are only
        // skipped, so that the next player's fields are found at the right place.
        if (p != localplayer) {
            uint8_t record[11];
            record[0] = flags[k];
            std::memcpy(record + 1, data + pos, size_t(size - 1));
            decodeinputdelta(record, size, fifo(inputfifoend[p] - 1, p), records[k]);
        }
        pos += size - 1;
    }
    int32_t n = ticsperpacket();
    for (int32_t k = 0; k < count; k++) {
        int32_t p = list[k];
        if (p == localplayer) continue;
        if (records[k].actionbits & INPUT_QUIT) playingflags[p] = 0;
        storerecord(p, records[k], n);
    }
    // Whatever follows the fields is sync data, and the same bytes are appended for every
    // connected player but the local one.
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p))
        if (p != localplayer) appendsync(p, data + pos, length - pos);
    mastersendpos += n;
    return 0;
}

// A slave's record, or the packet layer's stand-in quit record for a peer
// it dropped: taken from any other player in either network mode.
int32_t receiveslaveinput(int32_t sender, const uint8_t* data, int32_t length) {
    if (sender == localplayer) return -1;
    playerticinput record;
    // The delta is taken against the sender's last stored input, so records have to arrive
    // complete and in order. The bytes after the record are sync bytes.
    int32_t used = decodeinputdelta(data + 1, length - 1, fifo(inputfifoend[sender] - 1, sender), record);
    if (used < 0) return -1;
    storerecord(sender, record, ticsperpacket());
    appendsync(sender, data + 1 + used, length - 1 - used);
    if (record.actionbits & INPUT_QUIT) debuglogline("[KOVOMP] Player quit\n");
    return 0;
}

// Kind 16 is a sender's first input and restarts the positions; kind 17 continues. In every 32nd
// input the master's packet also has lag bytes, listed for all connected players rather than only
// the playing ones.
int32_t receivepeerinput(int32_t sender, const uint8_t* data, int32_t length) {
    if (networkmode != 1 || sender == localplayer) return -1;
    // Parse against the state the packet would find, before changing any.
    int32_t end = data[0] == 16 ? 0 : inputfifoend[sender];
    int32_t pos = 1;
    if (end % 32 == 0 && sender == masterplayer) {
        int32_t list[MAXPLAYERS];
        int32_t count = 0;
        for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) list[count++] = p;
        pos = readlagbytes(data, length, pos, list, count);
        if (pos < 0) return -1;
    }
    playerticinput record;
    const playerticinput& prev = fifo(end - 1, sender);
    int32_t used = pos < length ? decodeinputdelta(data + pos, length - pos, prev, record) : -1;
    if (used < 0) {
        // A record cut short still takes its slot, so the sender's inputs stay
        // in step; the fields that are missing keep their previous values and
        // nothing more is read.
        int32_t excess = pos < length ? inputdeltasize(data[pos]) - (length - pos) : 1;
        logprintf("INVALID GAME PACKET!!! (%ld too many bytes)\n", long(excess));
        uint8_t cut[11] = {};
        int32_t available = length - pos;
        if (available > 0) {
            // Fits, because a failed decode means fewer bytes are available than the record needs,
            // and a record is 11 bytes at most.
            std::memcpy(cut, data + pos, size_t(available));
            cut[0] = fittingdeltaflags(data[pos], available);
        }
        // Uses up the whole packet, so no stray bytes are appended as sync data below.
        used = length - pos;
        decodeinputdelta(cut, inputdeltasize(cut[0]), prev, record);
    }
    // Comes after decoding, which may still fail on the lag bytes, and before storerecord, so that
    // the first record lands at index 0.
    if (data[0] == 16) {
        inputfifopos = 0;
        predictpos = 0;
        synccheckpos = 0;
        mastersendpos = 0;
        inputfifoend[sender] = 0;
        syncend[sender] = 0;
    }
    storerecord(sender, record, ticsperpacket());
    appendsync(sender, data + pos + used, length - pos - used);
    return 0;
}

int32_t receivechat(int32_t sender, const uint8_t* data, int32_t length) {
    if (length < 2) return -1;
    int32_t recipient = data[1];
    if (recipient != 255 && recipient >= MAXPLAYERS) return -1;
    // The master passes on a message for everyone and also shows it. One addressed to another
    // player is forwarded and not shown here.
    if (masterslavemaster()) {
        if (recipient == 255) {
            sendtoothers(data, length, sender);
        } else if (recipient != localplayer) {
            sendtoplayer(recipient, data, length);
            return 0;
        }
    }
    // The text ends at a zero byte, the packet's end or the end of its line.
    char text[MAXCHATLENGTH + 1];
    int32_t n = 0;
    for (int32_t k = 2; k < length && n < MAXCHATLENGTH; k++) {
        uint8_t c = data[k];
        if (c == 0 || c == '\n' || c == '\r') break;
        // Other control characters become spaces.
        text[n++] = c < 32 ? ' ' : char(c);
    }
    text[n] = 0;
    adduserquote(text);
    playglobalsound(243);
    redrawstatusbar = 1;
    redrawborder = 1;
    return 0;
}

// The eleven bytes of a new-game packet, checked.
bool validnewgame(const uint8_t* data, int32_t length) {
    // The length is tested first because the fixed bytes up to index 10 are read next. The limits
    // matter because the values become level, episode and skill numbers without another check.
    if (length < 11) return false;
    return data[1] < MAXLEVELS && data[2] < MAXEPISODES && data[3] < MAXSKILLS && data[8] <= 2;
}

void startnetworkgame(const uint8_t* data) {
    settingsrecord& s = gamesettings;
    s.level = s.startlevel = data[1];
    s.episode = s.startepisode = data[2];
    s.skill = s.startskill = data[3];
    s.monstersoff = s.nextmonstersoff = data[4];
    s.respawnmonsters = s.nextrespawnmonsters = data[5];
    s.respawnitems = s.nextrespawnitems = data[6];
    s.respawninventory = s.nextrespawninventory = data[7];
    // Only the next game type is set here. The current one follows after setupnewgame, unlike the
    // other settings, which change before it.
    s.nextgametype = data[8];
    s.respawnmarkers = s.nextrespawnmarkers = data[9];
    s.friendlyfire = s.nextfriendlyfire = data[10];
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
        resetplayerweapons(p);
        resetplayerinventory(p);
    }
    setupnewgame(s.episode, s.level, s.skill);
    s.gametype = s.nextgametype;
    if (startlevel(MODE_GAME) != 0) resetforlevelswitch();
}

int32_t receivenewgame(int32_t sender, const uint8_t* data, int32_t length) {
    if (length != 11 || !validnewgame(data, length)) return -1;
    // Passed on before the level is started here, so the other players do not wait for that work.
    relay(sender, data, length);
    startnetworkgame(data);
    return 0;
}

int32_t receiveusermapgame(int32_t sender, const uint8_t* data, int32_t length) {
    // The name begins at byte 11 and has no terminator of its own. Refusing lengths of MAXPATHNAME
    // or more leaves room for the zero added below.
    if (!validnewgame(data, length) || length <= 11 || length - 11 >= int32_t(MAXPATHNAME)) return -1;
    char name[MAXPATHNAME];
    std::memcpy(name, data + 11, size_t(length - 11));
    name[length - 11] = 0;
    char checked[MAXPATHNAME];
    if (std::strlen(name) == 0 || makeusermapname(checked, sizeof checked, name, 1) != 0) return -1;
    relay(sender, data, length);
    // The global name changes only once makeusermapname has accepted the name, so a refused packet
    // leaves the current one alone.
    std::strcpy(usermapname, checked);
    startnetworkgame(data);
    return 0;
}

// Reads the packet built by getnames: kind, player, version byte, zero-terminated name, ten
// weapon-order bytes and three options. A player may only describe itself.
int32_t receiveplayerinfo(int32_t sender, const uint8_t* data, int32_t length) {
    if (length < 4) return -1;
    int32_t player = data[1];
    if (player >= MAXPLAYERS || player != sender) return -1;
    const uint8_t* name = data + 3;
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(name, 0, size_t(length - 3)));
    if (!end) return -1;
    // First byte after the name's zero. For "ABC" the zero is at 6, so pos is 7 and the packet
    // must be 20 bytes long to leave the 13 that follow.
    int32_t pos = int32_t(end - data) + 1;
    if (length - pos != 13) return -1;
    for (int32_t k = 0; k < 10; k++)
        if (data[pos + k] >= MAXWEAPONS) return -1;
    relay(sender, data, length);
    // Checked after relaying, so the other players receive the packet and compare versions
    // themselves.
    if (data[2] != (scriptversion == 14 ? 130 : 129)) {
        exitwitherror("\nYou cannot play Kovo with different versions.");
        return 0;
    }
    char* row = gamesettings.playernames[player];
    std::memset(row, 0, 32);
    // Copies at most 31 characters into the cleared 32-byte row, so it stays terminated and longer
    // names are cut.
    std::strncpy(row, reinterpret_cast<const char*>(name), 31);
    for (int32_t k = 0; k < 10; k++) gamesettings.weaponorder[player][k] = data[pos + k];
    gameplayers[player].aimmode = data[pos + 10];
    gameplayers[player].autoaim = data[pos + 11];
    gameplayers[player].weaponswitch = data[pos + 12];
    return 0;
}

int32_t receivertssound(int32_t sender, const uint8_t* data, int32_t length) {
    if (length != 2 || data[1] < 1 || data[1] > RTS_SoundCount()) return -1;
    relay(sender, data, length);
    // The packet counts sounds from 1 and the RTS calls from 0: byte 3 plays sound 2 and passes -3
    // as the callback value. The delay below is set even when sound is off.
    if (SoundToggle && gamesettings.Out != 1 && FXDevice >= 0) {
        int32_t sound = data[1] - 1;
        if (const uint8_t* lump = RTS_GetSound(sound))
            FX_PlaySound3D(lump, RTS_SoundLength(sound), 0, 0, 0, 255, -int32_t(data[1]));
    }
    rtsdelay = 7;
    return 0;
}

int32_t receiveloadgame(int32_t sender, const uint8_t* data, int32_t length) {
    if (length != 3 || data[1] >= MAXSAVESLOTS) return -1;
    relay(sender, data, length);
    // Raised only while readsavegame runs, so that code can tell a load ordered over the network.
    // The extra byte keeps its value afterwards.
    networkloadmarker = 2;
    networkloadextra = data[2];
    readsavegame(data[1]);
    networkloadmarker = 0;
    return 0;
}

int32_t receivetermination(int32_t sender, const uint8_t* data, int32_t length) {
    if (sender != masterplayer || sender == localplayer || length < 2) return -1;
    int32_t code = data[1];
    const char* text = code == 2 ? "Server quit" : code == 3 ? "Kicked" : " ";
    debuglogline("[KOVOMP] Got termination packet with code %d (%s)\n", int(code), text);
    exitorderly(text);
    return 0;
}

}  // namespace

int32_t firstplayer() { return 0; }

// Follows the session's player table when it has entries, otherwise plain index order. Returns -1
// at the end, which every loop over players relies on.
int32_t nextplayerinorder(int32_t player) {
    if (ktPlayerCount > 0) {
        int32_t next = ktNextPlayer(player);
        return next >= 0 && next < MAXPLAYERS ? next : -1;
    }
    int32_t count = gamesettings.playercount < MAXPLAYERS ? gamesettings.playercount : MAXPLAYERS;
    return player + 1 < count ? player + 1 : -1;
}

int32_t highestplayer() {
    // The connection order need not be ascending, so the last player listed is not necessarily the
    // highest.
    int32_t g = 0;
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p))
        if (p > g) g = p;
    return g;
}

// Keeps the leading fields that fit in length bytes, flag byte included. With flags 0x07 and 5
// bytes, the two 16-bit fields reach 5 and the third would need 6, so 0x03 is returned. Later
// fields are dropped even if small, since their place depends on the earlier ones.
uint8_t fittingdeltaflags(uint8_t flags, int32_t length) {
    int32_t n = 1;
    for (int32_t bit = 0; bit < 8; bit++) {
        if (!(flags & (1 << bit))) continue;
        int32_t size = bit < 2 ? 2 : 1;
        if (n + size > length) return uint8_t(flags & ((1 << bit) - 1));
        n += size;
    }
    return flags;
}

// Counts the flag byte, two bytes for each of bits 0 and 1, and one for each other bit. 0x83 gives
// 1 + 2 + 2 + 1 = 6, and 0xFF gives the maximum of 11.
int32_t inputdeltasize(uint8_t flags) {
    int32_t size = 1 + 2 * (flags & 1) + 2 * ((flags >> 1) & 1);
    for (int32_t bit = 2; bit < 8; bit++) size += (flags >> bit) & 1;
    return size;
}

// Writes only the fields that differ from prev, in rising order of their flag bits, with 16-bit
// values low byte first. out needs room for 11 bytes; an unchanged record takes a single zero
// byte. decodeinputdelta must read in exactly this order.
int32_t encodeinputdelta(const playerticinput& prev, const playerticinput& cur, uint8_t* out) {
    uint8_t flags = 0;
    int32_t n = 1;
    auto put16 = [&](int16_t v) {
        out[n++] = uint8_t(uint16_t(v) & 255);
        out[n++] = uint8_t(uint16_t(v) >> 8);
    };
    if (cur.movex != prev.movex) flags |= 0x01, put16(cur.movex);
    if (cur.movey != prev.movey) flags |= 0x02, put16(cur.movey);
    if (cur.turnspeed != prev.turnspeed) flags |= 0x04, out[n++] = uint8_t(cur.turnspeed);
    for (int32_t k = 0; k < 4; k++) {
        uint8_t a = uint8_t(cur.actionbits >> (8 * k)), b = uint8_t(prev.actionbits >> (8 * k));
        if (a != b) flags |= uint8_t(0x08 << k), out[n++] = a;
    }
    if (cur.lookspeed != prev.lookspeed) flags |= 0x80, out[n++] = uint8_t(cur.lookspeed);
    out[0] = flags;
    return n;
}

// Returns the bytes used, or -1 with out untouched when the record is longer than length. Fields
// without a flag keep the value from prev.
int32_t decodeinputdelta(const uint8_t* in, int32_t length, const playerticinput& prev, playerticinput& out) {
    if (length < 1 || inputdeltasize(in[0]) > length) return -1;
    uint8_t flags = in[0];
    playerticinput r = prev;
    int32_t n = 1;
    auto get16 = [&] {
        int16_t v = int16_t(uint16_t(in[n] | (in[n + 1] << 8)));
        n += 2;
        return v;
    };
    if (flags & 0x01) r.movex = get16();
    if (flags & 0x02) r.movey = get16();
    if (flags & 0x04) r.turnspeed = int8_t(in[n++]);
    // Each flag replaces one byte of actionbits. For k = 1, flag 0x10 replaces bits 8 to 15 and
    // leaves the others.
    for (int32_t k = 0; k < 4; k++)
        if (flags & (0x08 << k)) r.actionbits = (r.actionbits & ~(0xFFu << (8 * k))) | (uint32_t(in[n++]) << (8 * k));
    if (flags & 0x80) r.lookspeed = int8_t(in[n++]);
    out = r;
    return n;
}

void resetticstate() {
    sumx = sumy = sumturn = sumlook = 0;
    sumbits = 0;
    for (int32_t p = 0; p < MAXPLAYERS; p++) {
        // Zero rather than kLagUnset is enough here, because input 0 already closes a window and
        // restarts the minimums.
        peerlag[p] = 0;
        syncend[p] = 0;
    }
    maxpeerlag = 0;
    jitterallowance = 1;
    clockdrift = 0;
    mastersendpos = 0;
    syncsent = 0;
    std::memset(syncring, 0, sizeof syncring);
}

// Handles at most one tic per call: receive packets, read the local input, store it in the fifo
// and, on the first tic of a packet period, send it. Without a network it stops after storing.
void tickinputhandler() {
    quickexittest();
    advanceclock();
    if (!(gameclock >= lasttickclock + 4 && tickready)) return;
    // Moves on by one tic of four clocks instead of jumping to gameclock, so tics missed by a late
    // call are made up by the next calls.
    lasttickclock += 4;
    receivegamepackets();

    int32_t e = inputfifoend[localplayer];
    // Makes no local input while a peer is more than 200 inputs behind. With e at 500, a peer at
    // 299 holds us back and one at 300 does not.
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p))
        if (p != localplayer && inputfifoend[p] < e - 200) return;

    ticinputsource(localplayer);
    sumx += localinput.movex;
    sumy += localinput.movey;
    sumturn += localinput.turnspeed;
    sumlook += localinput.lookspeed;
    sumbits |= localinput.actionbits;

    // Alone, computer players get an input every tic, whatever the packet period.
    if (!multiplayer() && gamesettings.playercount > 1) {
        for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
            if (p == localplayer) continue;
            // The end advances even when computer players are off, so the game never lacks an
            // input for these players.
            if (gamesettings.computerplayers) makecomputerplayerinput(p, &fifo(inputfifoend[p], p));
            inputfifoend[p]++;
        }
    }

    int32_t n = ticsperpacket();
    // Between packets the last record is repeated, matching the copies storerecord makes on the
    // other machines. The sums keep growing for the next record.
    if (e & (n - 1)) {
        fifo(e, localplayer) = fifo(e - 1, localplayer);
        inputfifoend[localplayer] = e + 1;
        return;
    }
    playerticinput& record = fifo(e, localplayer);
    // Movement is averaged and buttons are combined: with n = 4, movex values of 10, 10, 20 and 20
    // give 60 / 4 = 15, while a button pressed in any of the tics stays set.
    record.movex = int16_t(sumx / n);
    record.movey = int16_t(sumy / n);
    record.turnspeed = int8_t(sumturn / n);
    record.lookspeed = int8_t(sumlook / n);
    record.actionbits = sumbits;
    sumx = sumy = sumturn = sumlook = 0;
    sumbits = 0;
    inputfifoend[localplayer] = e + 1;
    int32_t i = e;
    if (!multiplayer()) return;

    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
        if (p == localplayer) continue;
        int32_t d = i - inputfifoend[p];
        if (d < peerlag[p]) peerlag[p] = d;
        if (d > maxpeerlag) maxpeerlag = d;
    }
    bool window = i % 32 == 0;
    if (window) {
        // Moves the allowance about a quarter of the way to the window's largest lag, quicker up
        // than down: g = 1 adds 1 and g = 5 adds 2, while g = -1 or -2 changes nothing and g = -3
        // takes off 1.
        int32_t g = maxpeerlag - jitterallowance;
        maxpeerlag = 0;
        if (g > 0)
            jitterallowance += (g + 3) >> 2;
        else if (g < 0)
            jitterallowance -= (1 - g) >> 2;
        if (localplayer != masterplayer) {
            // Compares our lag to the master with its lag to us; equal delay both ways cancels
            // out. Differences above 8 are halved, those of 3 to 8 become one tic, and smaller
            // ones are left alone so the clock does not jitter.
            int32_t d = peerlag[masterplayer] - clockdrift;
            if (d > 8 || d < -8)
                d >>= 1;
            else if (d > 2 || d < -2)
                d = d > 0 ? 1 : -1;
            else
                d = 0;
            // A positive d means we run ahead, so the clock goes back by d tics of four clocks.
            // Both lags are shifted to match: 6 and -4 differ by 10, d is 5, and both become 1, so
            // the same offset is not corrected twice.
            gameclock -= 4 * d;
            peerlag[masterplayer] -= d;
            clockdrift += d;
        }
    }

    uint8_t packet[kMaxPacket];
    int32_t len = 0;
    if (networkmode == 1) {
        packet[len++] = i == 0 ? 16 : 17;
        if (window && localplayer == masterplayer)
            for (int32_t p = nextplayerinorder(0); p >= 0; p = nextplayerinorder(p))
                packet[len++] = uint8_t(clamplag(peerlag[p]));
        len += encodeinputdelta(fifo(i - 1, localplayer), record, packet + len);
        len += writesync(packet + len);
        sendtoothers(packet, len, -1);
        if (window)
            for (int32_t p = 0; p < MAXPLAYERS; p++) peerlag[p] = kLagUnset;
    } else if (localplayer != masterplayer) {
        packet[len++] = 1;
        len += encodeinputdelta(fifo(i - 1, localplayer), record, packet + len);
        len += writesync(packet + len);
        netqueuepacket(masterplayer, packet, len);
        if (window)
            for (int32_t p = 0; p < MAXPLAYERS; p++) peerlag[p] = kLagUnset;
    } else {
        // The minimums are not restarted here, since masterstep does so when it packs them.
        masterstep();
    }
}

int32_t handlegamepacket(int32_t sender, const uint8_t* data, int32_t length) {
    // The handlers index per-player arrays with sender and read data[0], so both are checked
    // before the switch. The result is -1 for a refused packet and 0 for one handled or ignored.
    if (sender < 0 || sender >= MAXPLAYERS || length < 1) return -1;
    switch (data[0]) {
    case 0: return receivemasterinputs(sender, data, length);
    case 1: return receiveslaveinput(sender, data, length);
    case 4: return receivechat(sender, data, length);
    case 5: return receivenewgame(sender, data, length);
    case 6: return receiveplayerinfo(sender, data, length);
    case 7: return receivertssound(sender, data, length);
    case 8: return receiveusermapgame(sender, data, length);
    case 16:
    case 17: return receivepeerinput(sender, data, length);
    case 126: return receiveloadgame(sender, data, length);
    case 254: return receivetermination(sender, data, length);
    case 255:
        if (sender != masterplayer || sender == localplayer) return -1;
        exitwithmessage(" ");
        return 0;
    default: return 0;  // 127, 250 and unknown kinds are ignored
    }
}

void receivegamepackets() {
    advanceclock();
    if (!(gameplayers[localplayer].modeflags & MODE_GAME)) OSD_ExecuteQueued();
    quickexittest();
    netchecktimeouts();
    uint8_t buffer[MAXNETPACKET];
    int32_t sender = 0;
    // Empties the queue. A refused packet is dropped and the loop goes on with the next.
    for (int32_t length; (length = netreceive(&sender, buffer)) > 0;) {
        if (sender < 0 || sender > 15) {
            debuglogline("[KOVOMP] Warning: gave packet from unknown user index: %d\n", int(sender));
            continue;
        }
        handlegamepacket(sender, buffer, length);
    }
}

void getnames() {
    const char* user = GetUsername();
    if (char* filtered = filterallowedchars(user ? user : "")) {
        std::strncpy(PlayerName, filtered, sizeof PlayerName - 1);
        PlayerName[sizeof PlayerName - 1] = 0;
        std::free(filtered);
    }
    char* row = gamesettings.playernames[localplayer];
    std::memset(row, 0, 32);
    // The cast to uint8_t keeps characters above 127 from reaching toupper as negative values,
    // which it does not allow.
    for (int32_t k = 0; k < 31 && PlayerName[k]; k++) row[k] = char(std::toupper(uint8_t(PlayerName[k])));
    if (ktPlayerCount < 1) return;
    debuglogline("[KOVOMP] getnames()\n");
    gameplayer& me = gameplayers[localplayer];
    // The local preferences are held in row 0, so they are copied to the row of the number this
    // player has in the session.
    for (int32_t k = 0; k < 10; k++) gamesettings.weaponorder[localplayer][k] = gamesettings.weaponorder[0][k];
    me.aimmode = gamesettings.MouseAiming;
    me.autoaim = AutoAim;
    me.weaponswitch = gamesettings.WeaponSwitchMode;
    uint8_t packet[1024];
    int32_t len = 0;
    packet[len++] = 6;
    packet[len++] = uint8_t(localplayer);
    packet[len++] = scriptversion == 14 ? 130 : 129;
    for (int32_t k = 0; row[k]; k++) packet[len++] = uint8_t(row[k]);
    packet[len++] = 0;
    for (int32_t k = 0; k < 10; k++) packet[len++] = uint8_t(gamesettings.weaponorder[localplayer][k]);
    packet[len++] = uint8_t(me.aimmode);
    packet[len++] = uint8_t(me.autoaim);
    packet[len++] = uint8_t(me.weaponswitch);
    if (networkplayers <= 1) return;
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
        if (p == localplayer) continue;
        sendtoplayer(p, packet, len);
        // A slave sends one copy only, to the first other player in connection order. Passing it
        // on is left to the relay in receiveplayerinfo.
        if (networkmode == 0 && localplayer != masterplayer) break;
    }
}
