/*
 * Checks the session's player table: which slot comes next, who is present, which slot holds an
 * ID, and when this machine counts as a server with clients. The cases write the slots and the
 * count directly through fill, which then calls ktCountPlayers, because the present count is a
 * value of its own. All of it is global, so TearDown empties the table and sets the local index
 * back to -1.
 */
#include "online/playertable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <initializer_list>

namespace {

class PlayerTable : public testing::Test {
protected:
    void TearDown() override { fill(0, {}); ktLocalIndex = -1; }
    // count slots holding these IDs (the rest 0).
    static void fill(int32_t count, std::initializer_list<uint64_t> ids) {
        // Clearing the whole array keeps IDs of a longer fill earlier in the same case from
        // surviving a shorter one.
        std::memset(ktPlayerIDs, 0, sizeof(ktPlayerIDs));
        int32_t i = 0;
        for (uint64_t id : ids) ktPlayerIDs[i++] = id;
        // The count does not come from the list: fill(5, ...) with six IDs leaves slot 5 filled
        // but outside the session.
        ktPlayerCount = count;
        ktCountPlayers();
    }
};

TEST_F(PlayerTable, NextPlayerSkipsEmptySlotsAndEndsAtTheCount) {
    fill(5, {0, 0, 50, 0, 70, 90});  // slot 5 lies beyond the count
    struct Case {
        int32_t from, next;
    } cases[] = {{-1, 2}, {INT_MIN, 2}, {0, 2}, {2, 4}, {3, 4}, {4, -1}, {5, -1}, {15, -1}, {INT_MAX, -1}};
    for (const Case& c : cases) EXPECT_EQ(ktNextPlayer(c.from), c.next) << c.from;
    EXPECT_EQ(ktPresentCount, 3);  // every non-zero ID counts
    EXPECT_EQ(ktIsPlayerPresent(2), 1);
    EXPECT_EQ(ktIsPlayerPresent(1), 0);
    EXPECT_EQ(ktIsPlayerPresent(5), 0);
    EXPECT_EQ(ktIsPlayerPresent(-1), 0);
}

TEST_F(PlayerTable, NoSessionHasNoPlayers) {
    fill(0, {10, 20});
    for (int32_t i = -1; i < KT_MAXPLAYERS; i++) {
        EXPECT_EQ(ktNextPlayer(i), -1) << i;
        EXPECT_EQ(ktIsPlayerPresent(i), 0) << i;
    }
    EXPECT_EQ(ktFindPlayer(10), -1);
    EXPECT_EQ(ktIsActive(), 0);
    ktLocalIndex = 0;
    EXPECT_EQ(ktIsServerWithClients(), 0);
}

TEST_F(PlayerTable, CountsPastTheTableStayInsideIt) {
    fill(1000, {});
    // Written after fill has recounted, so ktPresentCount does not include this ID; the calls
    // below must find it by walking the slots.
    ktPlayerIDs[KT_MAXPLAYERS - 1] = 9;
    EXPECT_EQ(ktNextPlayer(-1), KT_MAXPLAYERS - 1);
    EXPECT_EQ(ktNextPlayer(KT_MAXPLAYERS - 1), -1);
    EXPECT_EQ(ktFindPlayer(9), KT_MAXPLAYERS - 1);
    EXPECT_EQ(ktIsPlayerPresent(KT_MAXPLAYERS), 0);
}

TEST_F(PlayerTable, FindPlayerGivesTheLastMatchAndNeverAnEmptySlot) {
    // ID 7 stands in slots 0 and 2 and the later one wins; slot 1 is empty, yet a search for 0
    // must not return it.
    fill(4, {7, 0, 7, 0, 8});
    EXPECT_EQ(ktFindPlayer(7), 2);
    EXPECT_EQ(ktFindPlayer(0), -1);
    EXPECT_EQ(ktFindPlayer(8), -1);  // beyond the count
    EXPECT_EQ(ktFindPlayer(123), -1);
}

TEST_F(PlayerTable, RemovingPlayersEndsTheServersClients) {
    fill(3, {1, 2, 3});
    ktLocalIndex = 0;
    EXPECT_EQ(ktIsActive(), 1);
    EXPECT_EQ(ktIsServerWithClients(), 1);
    ktRemovePlayer(1);
    EXPECT_EQ(ktPresentCount, 2);
    EXPECT_EQ(ktNextPlayer(0), 2);
    EXPECT_EQ(ktIsServerWithClients(), 1);
    ktRemovePlayer(2);
    EXPECT_EQ(ktPresentCount, 1);
    EXPECT_EQ(ktIsServerWithClients(), 0);
    ktRemovePlayer(-1);  // outside the table: only recounts
    ktRemovePlayer(KT_MAXPLAYERS);
    EXPECT_EQ(ktPresentCount, 1);
    EXPECT_EQ(ktIsActive(), 1);  // the slots remain until the session ends

    fill(2, {1, 2});
    ktLocalIndex = 1;  // a client is never the server
    EXPECT_EQ(ktIsServerWithClients(), 0);
}

}  // namespace
