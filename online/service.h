// The platform-service layer with no service behind it: named operations that
// print their own name, the statistic and achievement hooks, the cloud file
// names, and the peer packets behind one table of operations.
#pragma once
#include <cstdint>

// Named operations. Each prints "*** NOSTEAM <name> ***" on standard output.
// Makes the cloud file names; 1 (the service is ready).
int Initialization();
void Shutdown();
void ShowOverlay();
// 1: the user is logged in.
int32_t Online();
void AchievementsInit();
// The statistic's value: always 0.
int32_t GetStat();
// The local user's name: "NoSteam".
const char* GetUsername();
void SetStat();
void UnlockAchievement();
void IndicateProgress();
void OpenCummunityHub();
void DeleteCloudFile();

// Statistic and achievement hooks. They read the game's player count, game
// type and add-on, and call the operations above when their rule holds.
void AchievementOnVoiceSound(int16_t sound);
void AchievementUnlockSinglePlayer();
void StatIncrement();
void AchievementOnPlayerEvent();
void StatAddKill();
void StatAddSpecialKill();
void StatAddFrag();
void AchievementOnPlayerState();
void AchievementOnLevelEnd(int32_t episode, int32_t level, int32_t time, int32_t needed, int32_t made);
void StatAddWithUnlock(int32_t amount);

// Cloud files: save slots 0..9 with parts 0..3 at slot * 4 + part, then the
// settings file.
constexpr int32_t CLOUDFILECOUNT = 41;
constexpr int32_t CLOUDFILENAMELENGTH = 15;
extern char cloudfilenames[CLOUDFILECOUNT][CLOUDFILENAMELENGTH];
void MakeCloudFileNames();
// When "-delete-saves" was given: for every cloud file name, DeleteCloudFile
// and the removal of the file of that name in the current directory (a
// missing file is no error; a directory of that name is left alone).
void DeleteCloudFiles();

// Peer packets travel on two channels: the packet layer's bundles and the
// session packets.
constexpr int32_t SERVICECHANNEL_BUNDLES = 0;
constexpr int32_t SERVICECHANNEL_SESSION = 1;

// One way of reaching other users. The default row is the stub: local user
// 0, no names, nothing sent, nothing arrives. A test installs a loopback row;
// rows for several endpoints can share queues through their context.
struct serviceops_t {
    const char* name;
    void* context;  // handed to every operation of the row
    uint64_t (*localuserid)(void* context);
    // The user's display name, or null when the service knows none.
    const char* (*username)(void* context, uint64_t user);
    // Sends length bytes to the user on the channel; 1 when sent, else 0.
    int32_t (*send)(void* context, uint64_t user, const void* data, int32_t length, int32_t channel);
    // Takes the next packet of the channel into buffer (at most size bytes)
    // and its sender; the packet's length, or 0 when none is waiting.
    int32_t (*read)(void* context, void* buffer, int32_t size, uint64_t* sender, int32_t channel);
};
extern const serviceops_t stubserviceops;
// Installs a row (null installs the stub); the row must outlive its use.
void InstallServiceOps(const serviceops_t* ops);
const serviceops_t* CurrentServiceOps();

// The installed row's operations.
uint64_t GetLocalUserID();
const char* GetUserDisplayName(uint64_t user);
int32_t SendPeerPacket(uint64_t user, const void* data, int32_t length, int32_t channel);
// Sender is set to 0 when nothing arrives.
int32_t ReadPeerPacket(void* buffer, int32_t size, uint64_t* sender, int32_t channel);

// Lobbies and user-made maps. The default row is the stub: nothing is
// created, joined, listed or downloaded, and no answer ever comes. A row
// that answers does so through PostServiceCallback.
struct lobby_info_t;
struct lobbyserviceops_t {
    const char* name;
    void* context;  // handed to every operation of the row
    // Creates a lobby whose data is the record's text form.
    void (*createlobby)(void* context, const lobby_info_t* record);
    void (*joinlobby)(void* context, uint64_t lobby);
    void (*leavelobby)(void* context, uint64_t lobby);
    // Asks for the lobbies that pass the filter (game mode, show full, maps).
    void (*requestlobbylist)(void* context, int32_t gamemode, int32_t showfull, int32_t maps);
    // The lobbies of the last list answer: their number, and one of them with
    // its record (1 when index is one of them).
    int32_t (*lobbycount)(void* context);
    int32_t (*getlobby)(void* context, int32_t index, uint64_t* lobby, lobby_info_t* record);
    // Asks for a lobby's data again; the answer is callback 3.
    void (*requestlobbydata)(void* context, uint64_t lobby);
    // The record the service holds for a lobby, members filled in; 1 when it has one.
    int32_t (*getlobbyrecord)(void* context, uint64_t lobby, lobby_info_t* record);
    void (*sendchat)(void* context, uint64_t lobby, const char* text);
    // The connection test: a ping with a value, and 1 once its pong has come.
    void (*sendping)(void* context, uint64_t lobby, int32_t value);
    int32_t (*takepong)(void* context, int32_t value);
    // Tells every member the game starts (callback 6 follows on each).
    void (*startgame)(void* context, uint64_t lobby);
    // The file name of an installed workshop item (1), or 0 when not installed.
    int32_t (*workshopitemfile)(void* context, uint64_t item, char* file, int32_t size);
    // Asks for a download; callback 12 follows.
    void (*downloadworkshopitem)(void* context, uint64_t item);
};
extern const lobbyserviceops_t stublobbyserviceops;
// Installs a row (null installs the stub); the row must outlive its use.
void InstallLobbyServiceOps(const lobbyserviceops_t* ops);
const lobbyserviceops_t* CurrentLobbyServiceOps();

// Answers of the service: a callback type, whether the request failed, and
// the answer's bytes. The menus install the one receiver.
using servicecallback_t = void (*)(int32_t type, int32_t failed, const void* data, int32_t length, void* target);
void SetServiceCallback(servicecallback_t callback, void* target);
// Hands an answer to the receiver; nothing when none is installed.
void PostServiceCallback(int32_t type, int32_t failed, const void* data, int32_t length);
