// The platform-service layer with no service behind it; see service.h.
#include "online/service.h"

#include <cstdio>
#include <unistd.h>

#include "game/settings.h"

// Stands in for the platform service: the named operations print their name and return fixed
// values, while the game's hooks decide from the game settings, the add-on and their arguments
// which of them to call. Peer packets go through wrappers that check their arguments and then call
// the installed row of function pointers; lobby callers fetch their row and call it directly. Both
// row pointers start at a stub, so calls work before anything is installed. The file name table is
// empty until MakeCloudFileNames runs, which Initialization and DeleteCloudFiles both see to.
char cloudfilenames[CLOUDFILECOUNT][CLOUDFILENAMELENGTH];

static void printname(const char* name) {
    std::printf("*** NOSTEAM %s ***\n", name);
}

int Initialization() {
    printname("Initialization");
    MakeCloudFileNames();
    return 1;
}

void Shutdown() { printname("Shutdown"); }
void ShowOverlay() { printname("ShowOverlay"); }

int32_t Online() {
    printname("Online");
    return 1;
}

void AchievementsInit() { printname("AchievementsInit"); }

int32_t GetStat() {
    printname("GetStat");
    return 0;
}

const char* GetUsername() {
    printname("GetUsername");
    return "NoSteam";
}

void SetStat() { printname("SetStat"); }
void UnlockAchievement() { printname("UnlockAchievement"); }
void IndicateProgress() { printname("IndicateProgress"); }
void OpenCummunityHub() { printname("OpenCummunityHub"); }
void DeleteCloudFile() { printname("DeleteCloudFile"); }

// ---- hooks

static bool singleplayer() { return gamesettings.playercount <= 1; }
static bool basegamealone() { return addonid == 0 && singleplayer(); }

// Read, write, show progress, in that order. StatAddWithUnlock repeats the first two steps itself
// because its progress step depends on the amount.
static void reportstat() {
    GetStat();
    SetStat();
    IndicateProgress();
}

void AchievementOnVoiceSound(int16_t sound) {
    if (basegamealone() && (sound == 193 || sound == 235)) UnlockAchievement();
}

void AchievementUnlockSinglePlayer() {
    if (singleplayer()) UnlockAchievement();
}

void StatIncrement() { reportstat(); }

void AchievementOnPlayerEvent() {
    if (basegamealone()) UnlockAchievement();
}

void StatAddKill() {
    if (singleplayer()) reportstat();
}

void StatAddSpecialKill() {
    if (singleplayer()) reportstat();
}

void StatAddFrag() {
    // Unlike the kill hooks, this one goes by game type and not by player count, so it also
    // reports with several players.
    if (gamesettings.gametype != 1) reportstat();
}

void AchievementOnPlayerState() {
    if (basegamealone()) UnlockAchievement();
}

// The (episode, level) pairs whose end unlocks an achievement, by add-on.
struct levelunlock {
    int32_t addon, episode, level;
};
// A row counts only when add-on, episode and level all match. The rows are distinct, so one level
// end matches at most one of them.
static constexpr levelunlock levelunlocks[] = {
    {0, 0, 4}, {0, 1, 8}, {0, 2, 8}, {0, 3, 9}, {1, 2, 8}, {2, 1, 6}, {3, 2, 6},
};

void AchievementOnLevelEnd(int32_t episode, int32_t level, int32_t time, int32_t needed, int32_t made) {
    if (!singleplayer()) return;
    // The division drops the remainder: a time of 4679 gives 2 and passes, 4680 gives 3 and fails.
    if (episode == 0 && level == 0 && time / 1560 < 3 && addonid == 0) UnlockAchievement();
    for (const levelunlock& u : levelunlocks) {
        if (u.addon == addonid && u.episode == episode && u.level == level) UnlockAchievement();
    }
    // Independent of the level rules above, so one level end can unlock more than once. With
    // needed 0, a made of 0 is enough.
    if (made >= needed) UnlockAchievement();
}

void StatAddWithUnlock(int32_t amount) {
    GetStat();
    SetStat();
    // Amount 5 shows progress without an unlock, 1 unlocks without progress, and 0 or less does
    // both.
    if (amount != 1) IndicateProgress();
    if (amount <= 1) UnlockAchievement();
}

// ---- cloud files

void MakeCloudFileNames() {
    for (int32_t slot = 0; slot < 10; slot++) {
        for (int32_t part = 0; part < 4; part++) {
            // Slot 3, part 2 goes to row 14 as "game3_2.sav". The longest of these names has 11
            // characters, so it fits the 15-byte row with its terminator.
            std::snprintf(cloudfilenames[slot * 4 + part], CLOUDFILENAMELENGTH, "game%d_%d.sav", int(slot), int(part));
        }
    }
    // The slots fill rows 0 to 39, so the settings file takes row 40, the last one.
    std::snprintf(cloudfilenames[40], CLOUDFILENAMELENGTH, "kovo3d.cfg");
}

void DeleteCloudFiles() {
    if (!deletesavesrequested) return;
    // The names are fixed and plain, so nothing outside the current folder is
    // reached; unlink leaves a directory alone and removes a link, not its target.
    MakeCloudFileNames();
    for (int32_t i = 0; i < CLOUDFILECOUNT; i++) {
        DeleteCloudFile();
        // The result is ignored, so a name that can't be removed doesn't stop the rest.
        unlink(cloudfilenames[i]);
    }
}

// ---- peer packets

static uint64_t stublocaluserid(void*) { return 0; }
static const char* stubusername(void*, uint64_t) { return nullptr; }
static int32_t stubsend(void*, uint64_t, const void*, int32_t, int32_t) { return 0; }
static int32_t stubread(void*, void*, int32_t, uint64_t* sender, int32_t) {
    if (sender) *sender = 0;
    return 0;
}

const serviceops_t stubserviceops = {"stub", nullptr, stublocaluserid, stubusername, stubsend, stubread};

static const serviceops_t* serviceops = &stubserviceops;

// Only the pointer is kept, so later changes to the caller's row take effect at once.
void InstallServiceOps(const serviceops_t* ops) { serviceops = ops ? ops : &stubserviceops; }

const serviceops_t* CurrentServiceOps() { return serviceops; }

uint64_t GetLocalUserID() { return serviceops->localuserid(serviceops->context); }

const char* GetUserDisplayName(uint64_t user) { return serviceops->username(serviceops->context, user); }

int32_t SendPeerPacket(uint64_t user, const void* data, int32_t length, int32_t channel) {
    // A length of 0 with non-null data still reaches the row; null data or a negative length
    // returns 0 without a call.
    if (!data || length < 0) return 0;
    return serviceops->send(serviceops->context, user, data, length, channel);
}

int32_t ReadPeerPacket(void* buffer, int32_t size, uint64_t* sender, int32_t channel) {
    // The row writes the sender into a local, so a row never sees a null sender pointer even when
    // the caller passes one.
    uint64_t from = 0;
    int32_t length = 0;
    if (buffer && size > 0) length = serviceops->read(serviceops->context, buffer, size, &from, channel);
    // Zero and negative results both become "nothing arrived", which lets callers loop while the
    // result is above 0.
    if (length <= 0) {
        length = 0;
        from = 0;
    }
    if (sender) *sender = from;
    return length;
}

// ---- lobbies and user-made maps

static void stubcreatelobby(void*, const lobby_info_t*) {}
// Shared by the five operations that take just a lobby or item number and return nothing.
static void stublobby(void*, uint64_t) {}
static void stubrequestlobbylist(void*, int32_t, int32_t, int32_t) {}
static int32_t stublobbycount(void*) { return 0; }
static int32_t stubgetlobby(void*, int32_t, uint64_t*, lobby_info_t*) { return 0; }
static int32_t stubgetlobbyrecord(void*, uint64_t, lobby_info_t*) { return 0; }
static void stubsendchat(void*, uint64_t, const char*) {}
static void stubsendping(void*, uint64_t, int32_t) {}
static int32_t stubtakepong(void*, int32_t) { return 0; }
static int32_t stubworkshopitemfile(void*, uint64_t, char*, int32_t) { return 0; }

// The entries are matched to the struct's members by position, so a member added or moved there
// must be added or moved here too.
const lobbyserviceops_t stublobbyserviceops = {
    "stub",         nullptr,        stubcreatelobby,  stublobby,          stublobby,  stubrequestlobbylist,
    stublobbycount, stubgetlobby,   stublobby,        stubgetlobbyrecord, stubsendchat, stubsendping,
    stubtakepong,   stublobby,      stubworkshopitemfile, stublobby,
};

static const lobbyserviceops_t* lobbyserviceops = &stublobbyserviceops;

void InstallLobbyServiceOps(const lobbyserviceops_t* ops) { lobbyserviceops = ops ? ops : &stublobbyserviceops; }

const lobbyserviceops_t* CurrentLobbyServiceOps() { return lobbyserviceops; }

static servicecallback_t servicecallback;
static void* servicecallbacktarget;

void SetServiceCallback(servicecallback_t callback, void* target) {
    servicecallback = callback;
    servicecallbacktarget = target;
}

void PostServiceCallback(int32_t type, int32_t failed, const void* data, int32_t length) {
    // The receiver runs inside this call, before it returns. Null data is passed on with length 0,
    // whatever length was given.
    if (servicecallback) servicecallback(type, failed, data, data ? length : 0, servicecallbacktarget);
}
