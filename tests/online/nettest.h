// Shared pieces of the session and packet-layer tests: a clock the test
// moves by hand, and endpoints of one process that take turns: each keeps
// its own copy of the packet layer's and the session table's state, put in
// place while its code runs.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/gamerecords.h"
#include "game/settings.h"
#include "online/netlayer.h"
#include "online/playertable.h"
#include "online/session.h"
#include "platform/clock.h"
#include "tests/support/loopbackservice.h"

namespace nettest {

// Milliseconds of the fake clock.
inline uint64_t fakems;
inline uint64_t fakecounter() { return fakems; }
inline uint64_t fakefrequency() { return 1000; }
inline void fakesleep(uint32_t ms) { fakems += ms; }
inline const clocksource_t fakeclock = {fakecounter, fakefrequency, fakesleep};

// Installs the fake clock at start (0 ms since the base, plus start).
inline void installfakeclock(uint64_t start = 0) {
    setclocksource(&fakeclock);
    fakems = 0;
    initperfcounter();
    fakems = start;
}
inline void removefakeclock() {
    setclocksource(nullptr);
    resetclock();
}

// The state one endpoint owns.
struct region {
    void* address;
    size_t size;
};
template <class T>
region regionof(T& value) {
    return {static_cast<void*>(&value), sizeof(T)};
}
inline std::vector<region> endpointstate() {
    return {regionof(netpeerids), regionof(netsendseq), regionof(netackbase), regionof(netrecvseq),
            regionof(netsendwindow), regionof(netrecvwindow), regionof(netlastsend), regionof(netlasttime),
            regionof(netdropped), regionof(netkicked), regionof(netpeerready), regionof(netring),
            regionof(netringpos), regionof(netlocalid), regionof(netclock), regionof(netallpeers),
            regionof(netconnected), regionof(netlastsourcepeer), regionof(netlastsourceseq),
            regionof(netrefusedcount), regionof(localplayer), regionof(masterplayer), regionof(nextplayer),
            regionof(networkplayers), regionof(ktPlayerCount), regionof(ktPlayerIDs), regionof(ktPresentCount),
            regionof(ktLocalIndex), regionof(ktSessionKey)};
}

// Endpoints of one session over a loopback network, taking turns in one
// process. Endpoint i is user 100 + i, player i.
class Endpoints {
public:
    explicit Endpoints(int32_t count) : regions_(endpointstate()) {
        for (int32_t i = 0; i < count; i++) ids_.push_back(uint64_t(100 + i));
        for (int32_t i = 0; i < count; i++) {
            net.addendpoint(ids_[size_t(i)], "Player" + std::to_string(i));
            ktPlayerCount = count;
            std::memset(ktPlayerIDs, 0, sizeof ktPlayerIDs);
            for (int32_t k = 0; k < count; k++) ktPlayerIDs[k] = ids_[size_t(k)];
            ktCountPlayers();
            ktLocalIndex = i;
            netinitsession(ids_.data(), count, ids_[size_t(i)]);
            saved_.push_back(save());
        }
        current_ = -1;
    }
    // Makes endpoint i the running one.
    void become(int32_t i) {
        if (i == current_) return;
        if (current_ >= 0) saved_[size_t(current_)] = save();
        load(saved_[size_t(i)]);
        net.install(ids_[size_t(i)]);
        current_ = i;
    }
    uint64_t id(int32_t i) const { return ids_[size_t(i)]; }

    support::LoopbackNetwork net;

private:
    std::vector<uint8_t> save() const {
        std::vector<uint8_t> bytes;
        for (const region& r : regions_) {
            const uint8_t* p = static_cast<const uint8_t*>(r.address);
            bytes.insert(bytes.end(), p, p + r.size);
        }
        return bytes;
    }
    void load(const std::vector<uint8_t>& bytes) const {
        size_t at = 0;
        for (const region& r : regions_) {
            std::memcpy(r.address, bytes.data() + at, r.size);
            at += r.size;
        }
    }

    std::vector<region> regions_;
    std::vector<uint64_t> ids_;
    std::vector<std::vector<uint8_t>> saved_;
    int32_t current_ = -1;
};

// Resets what the packet layer and the session table hold, so that every
// case starts alone with no session, at the fake clock.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        installfakeclock(1000);
        savedsettings = gamesettings;
        gamesettings.gametype = 1;  // a quit to the title shows no scoreboard
        netresetstate();
        ktLeaveMultiMode();
        resetplayerlist();
        netallpeers = 255;
    }
    void TearDown() override {
        InstallServiceOps(nullptr);
        netresetstate();
        ktLeaveMultiMode();
        resetplayerlist();
        netallpeers = 255;
        gamesettings = savedsettings;
        removefakeclock();
    }
    settingsrecord savedsettings;
};

}  // namespace nettest
