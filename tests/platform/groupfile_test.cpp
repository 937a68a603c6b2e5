/*
 * Checks how game data is found by name in loose files on disk, zip archives and group files, and
 * how the handles on that data behave. A test writes its files into the temporary folder, opens
 * the groups or archives by bare name, then compares what comes back through grpopen, grpread,
 * grpseek and grptell with the bytes it wrote. Open groups, handles, search paths, usergroupfd and
 * literalpaths belong to the process and not to the fixture object, so the expected counts and
 * handle numbers hold only if a test starts with nothing open. Groups are told apart by the order
 * in which they were opened, so the order of the opengroup calls is part of what is tested.
 */
#include "platform/groupfile.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/crc.h"
#include "platform/osd.h"
#include "platform/zipdir.h"
#include "tests/platform/filesystemtest.h"
#include "tests/platform/zlibdeflate.h"
#include "tests/support/groupwriter.h"
#include "tests/support/support.h"

namespace {

using bytes = std::vector<uint8_t>;
using support::GroupEntry;

// No terminating null is added, so an entry made from text("bb") is exactly two bytes long and
// grplength can be compared with the string's length.
bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

// The term i >> 8 keeps the bytes from repeating every 256 positions, so a read that is off by 256
// shows up. With seed 1, index 0 gives 1, while index 256 gives 1 + 1792 + 1, which is 2 in a
// byte.
bytes pattern(size_t size, uint8_t seed) {
    bytes b(size);
    for (size_t i = 0; i < size; i++) b[i] = uint8_t(seed + i * 7 + (i >> 8));
    return b;
}

// Whether every descriptor of this process open on a file whose path ends in
// name is closed on exec; false when none is open.
bool closedonexec(const std::string& name) {
    bool found = false, all = true;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char target[4096];
            std::string link = std::string("/proc/self/fd/") + e->d_name;
            // readlink writes no terminating null, so the path is built below from the returned
            // length.
            ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
            // The entries "." and ".." are not links, so readlink fails on them and they are
            // passed over here.
            if (n <= 0) continue;
            std::string path(target, size_t(n));
            // This compares the end of the path. Callers pass the name with its leading slash, so
            // that "/kept.grp" cannot match a file called "unkept.grp".
            if (path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0) continue;
            found = true;
            int flags = fcntl(std::atoi(e->d_name), F_GETFD);
            // A failed fcntl gives -1, which has every bit set, FD_CLOEXEC included; the test for
            // flags >= 0 makes it count as not closed.
            all = all && flags >= 0 && (flags & FD_CLOEXEC);
        }
        closedir(d);
    }
    return found && all;
}

// The count includes ".", ".." and the descriptor that opendir itself uses. These are the same in
// each call, so the number is useful only when compared with that of another call.
int countdescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) n++;
        closedir(d);
    }
    return n;
}

// The helpers write through dir but open by bare name, so they work only while the temporary
// folder is the current directory. A test that changes directory has to come back.
class GroupFiles : public FileSystemTest {
protected:
    // Writes a group file into the current directory and opens it.
    int32_t opengroup(const std::string& name, const std::vector<GroupEntry>& entries) {
        // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which
        // gtest allows only in functions returning void. After a failed write the open still runs,
        // and callers check its result.
        EXPECT_TRUE(support::writegroupfile(dir.file(name), entries));
        return opengroupfile(name.c_str());
    }
    // The whole content behind a name, or "<none>".
    std::string readname(const char* name, int32_t mode = 0) {
        int32_t h = grpopen(name, mode);
        if (h < 0) return "<none>";
        // The string gets the length the handle reports and is cut below to what was really read,
        // so a short read shows as a shorter text. A negative read result counts as empty.
        std::string out(size_t(grplength(h)), 0);
        int32_t n = grpread(h, out.data(), int32_t(out.size()));
        grpclose(h);
        out.resize(size_t(n < 0 ? 0 : n));
        return out;
    }
};

// A descriptor that stays open across exec would be inherited by the new program. The loose file
// is opened twice, through grpopen and through fopenlocated, and closedonexec looks at both
// descriptors in one call.
TEST_F(GroupFiles, OpenFilesAreNotHandedToARelaunchedProgram) {
    ASSERT_GE(opengroup("kept.grp", {{"A", text("a")}}), 0);
    ASSERT_TRUE(support::writefile(dir.file("loose.txt"), std::string("loose")));
    int32_t h = grpopen("loose.txt", 0);
    ASSERT_GE(h, 0);
    FILE* f = fopenlocated("loose.txt", "r");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(OSD_OpenLogFile(dir.file("kovo-test.log").c_str()), 0);
    ASSERT_TRUE(support::writefile(dir.file("kept.zip"), support::makezipfile({{"z", text("zip"), 0, {}, false}})));
    ASSERT_EQ(zipdiraddarchive("kept.zip"), 0);
    // closedonexec answers false for a file that is not open, so an entry is opened here to have
    // the archive open when it is checked.
    ASSERT_NE(zipdiropen("|z"), nullptr);
    EXPECT_TRUE(closedonexec("/kept.zip"));
    EXPECT_TRUE(closedonexec("/kept.grp"));
    EXPECT_TRUE(closedonexec("/loose.txt"));
    EXPECT_TRUE(closedonexec("/kovo-test.log"));
    OSD_OpenLogFile(nullptr);
    std::fclose(f);
    grpclose(h);
}

// Within one group the later of two equal names is found, and among groups the one opened last is
// searched first.
TEST_F(GroupFiles, LaterEntryAndLaterGroupWin) {
    ASSERT_GE(opengroup("one.grp", {{"A.MAP", text("first")}, {"B.MAP", text("bee")}, {"A.MAP", text("second")}}), 0);
    struct Case {
        const char* name;
        int32_t mode;
        const char* expected;
    };
    // Letter case is ignored, and leading slashes of either kind are dropped, however many there
    // are: the third name starts with a backslash and two slashes.
    const Case before[] = {{"a.map", 0, "second"}, {"/A.MAP", 0, "second"}, {"\\//a.map", 0, "second"},
                           {"b.map", 1, "bee"},    {"c.map", 0, "<none>"}};
    for (const auto& c : before) EXPECT_EQ(readname(c.name, c.mode), c.expected) << c.name;

    ASSERT_GE(opengroup("two.grp", {{"A.MAP", text("third")}}), 0);
    // With mode 1 the name gives "second", the entry of the group opened first, although two.grp
    // now holds a later A.MAP. Mode 1 passes over the later group.
    const Case after[] = {{"a.map", 0, "third"}, {"A.MAP", 1, "second"}, {"b.map", 0, "bee"}};
    for (const auto& c : after) EXPECT_EQ(readname(c.name, c.mode), c.expected) << c.name << " mode " << c.mode;
}

// A directory record keeps twelve bytes for the name, so ABCDEFGH.MAP fills the field and leaves
// no room for a terminating null. The comparison has to stop there, yet still refuse a thirteenth
// character. A name that is merely the beginning of the other, in either direction, is no match.
TEST_F(GroupFiles, NamesMatchWithinTwelveCharacters) {
    ASSERT_GE(opengroup("g.grp", {{"ABCDEFGH.MAP", text("twelve")}, {"SHORT", text("short")}}), 0);
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"abcdefgh.map", "twelve"},
        {"ABCDEFGH.MAPX", "<none>"},  // 13 characters never match
        {"ABCDEFGH.MA", "<none>"},
        {"short", "short"},
        {"shor", "<none>"},
        {"shortx", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(readname(c.name), c.expected) << c.name;
}

// Mode 0 looks on disk before it looks in the groups, while mode 1 leaves the disk out. The files
// on disk are written in mixed case so that the lookup cannot succeed by an exact match.
TEST_F(GroupFiles, LooseFileHidesModeZeroOnly) {
    ASSERT_GE(opengroup("g.grp", {{"A.MAP", text("grouped")}, {"MAPS", text("entry")}}), 0);
    ASSERT_TRUE(support::writefile(dir.file("A.Map"), std::string("loose")));
    ASSERT_EQ(mkdir(dir.file("Sub").c_str(), 0755), 0);
    ASSERT_TRUE(support::writefile(dir.file("Sub/E1L1.map"), std::string("deep")));
    // On Linux a directory can be opened for reading, so a lookup that did not check the file type
    // would let this one hide the group's MAPS entry.
    ASSERT_EQ(mkdir(dir.file("maps").c_str(), 0755), 0);  // a directory, not a file
    struct Case {
        const char* name;
        int32_t mode;
        const char* expected;
    } cases[] = {
        {"a.map", 0, "loose"},
        {"a.map", 1, "grouped"},
        {"sub\\e1l1.MAP", 0, "deep"},  // letter case and "\" do not matter on disk
        {"maps", 0, "entry"},          // a directory of the name is passed over
    };
    for (const auto& c : cases) EXPECT_EQ(readname(c.name, c.mode), c.expected) << c.name << " mode " << c.mode;
}

// The neighbouring entries hold different patterns, so a read that leaves the entry on either side
// brings in wrong bytes.
TEST_F(GroupFiles, SeeksAndReadsStayInsideTheEntry) {
    bytes before = pattern(30, 1), entry = pattern(100, 50), after = pattern(30, 200);
    ASSERT_GE(opengroup("g.grp", {{"BEFORE", before}, {"ENTRY", entry}, {"AFTER", after}}), 0);
    int32_t h = grpopen("entry", 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(grplength(h), 100);
    // The rows run in order on one handle, and a relative seek depends on the row before it: the
    // third row reads 50 bytes from 0, so -20 from there lands on 30. In the first row 100 - 10 =
    // 90 leaves ten of the 50 bytes asked for. A position past the end is kept as given, 200 here,
    // and the read then returns 0.
    struct Case {
        int32_t offset, whence, position, readcount;
    } cases[] = {
        {-10, 2, 90, 10},  // at most the last ten bytes
        {200, 0, 200, 0},  // past the end reads nothing
        {-10, 0, 0, 50},   // never before the start
        {-20, 1, 30, 50},  // from the position the last read left (50)
        {5, 0, 5, 50},
        {0, 2, 100, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(grpseek(h, c.offset, c.whence), c.position) << c.offset << "," << c.whence;
        EXPECT_EQ(grptell(h), c.position);
        uint8_t buffer[50];
        int32_t n = grpread(h, buffer, 50);
        EXPECT_EQ(n, c.readcount) << c.offset << "," << c.whence;
        if (n > 0) {
            EXPECT_EQ(std::memcmp(buffer, entry.data() + c.position, size_t(n)), 0);
        }
    }
    // A whence of 0 counts from the start, 1 from the current position and 2 from the end; other
    // values are refused.
    EXPECT_EQ(grpseek(h, 0, 3), -1);
    grpclose(h);
    // A freed handle answers like one whose group was closed.
    for (int32_t freed : {h, -1, 64}) {
        uint8_t buffer[4];
        EXPECT_EQ(grpread(freed, buffer, 4), 0) << freed;
        EXPECT_EQ(grplength(freed), 0) << freed;
        EXPECT_EQ(grptell(freed), -1) << freed;
        EXPECT_EQ(grpseek(freed, 0, 0), -1) << freed;
    }
}

// There are four slots for groups. Refusing a fifth must leave the first four readable.
TEST_F(GroupFiles, FifthGroupIsRefused) {
    for (int i = 0; i < 4; i++) {
        std::string name = "g" + std::to_string(i) + ".grp";
        ASSERT_GE(opengroup(name, {{"G" + std::to_string(i), text("group " + std::to_string(i))}}), 0);
    }
    // The count is taken before the refused open, so an equal count afterwards shows that the
    // descriptor of the refused file was closed again.
    int open = countdescriptors();
    EXPECT_EQ(opengroup("g4.grp", {{"G4", text("group 4")}}), -1);
    EXPECT_EQ(countdescriptors(), open);
    EXPECT_EQ(groupfilecount(), 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(readname(("g" + std::to_string(i)).c_str()), "group " + std::to_string(i));
    // The file on disk is called g4.grp and not g4, so no loose file can answer here.
    EXPECT_EQ(readname("g4"), "<none>");
}

// Each case changes one thing in a valid file of 54 bytes: a 16-byte header, two 16-byte records
// and six bytes of data. A refused file must return -1, leave no descriptor open and take no slot.
TEST_F(GroupFiles, DamagedGroupFilesAreRefused) {
    bytes good = support::makegroupfile({{"A", text("aaaa")}, {"B", text("bb")}});
    // The entry count follows the twelve-byte signature as four bytes, lowest first. For
    // 0x7FFFFFFF the directory size, count times 16, wraps to -16 in 32-bit arithmetic, so a
    // careless check against the file size would accept it.
    auto withcount = [&](uint32_t count) {
        bytes b = good;
        b[12] = uint8_t(count);
        b[13] = uint8_t(count >> 8);
        b[14] = uint8_t(count >> 16);
        b[15] = uint8_t(count >> 24);
        return b;
    };
    // Records start at offset 16 and hold the size in their last four bytes, so entry 1 has it at
    // 16 + 16 + 12 = 44. B has two bytes of data and is last in the file, so a size of 3 reaches
    // one byte too far.
    auto withsize = [&](int entry, uint32_t size) {
        bytes b = good;
        for (int i = 0; i < 4; i++) b[size_t(16 + 16 * entry + 12 + i)] = uint8_t(size >> (8 * i));
        return b;
    };
    bytes badsignature = good;
    badsignature[0] = 'X';
    struct Case {
        const char* what;
        bytes file;
    } cases[] = {
        {"empty", {}},
        {"short header", bytes(good.begin(), good.begin() + 10)},
        {"signature", badsignature},
        {"negative count", withcount(0xFFFFFFFFu)},
        {"count past the end", withcount(1000)},
        {"huge count", withcount(0x7FFFFFFF)},
        {"size past the end", withsize(1, 3)},
        {"negative size", withsize(0, 0x80000000u)},
        {"truncated data", bytes(good.begin(), good.end() - 1)},
    };
    int open = countdescriptors();
    for (const auto& c : cases) {
        ASSERT_TRUE(support::writefile(dir.file("bad.grp"), c.file));
        EXPECT_EQ(opengroupfile("bad.grp"), -1) << c.what;
        EXPECT_EQ(countdescriptors(), open) << c.what;
    }
    EXPECT_EQ(groupfilecount(), 0);
    EXPECT_EQ(opengroupfile("missing.grp"), -1);
}

// The user group is the middle one of three. Closing it must not disturb handles on the groups
// before and after it.
TEST_F(GroupFiles, CloseUserGroupKeepsOtherHandles) {
    ASSERT_GE(opengroup("a.grp", {{"A", text("from slot zero")}}), 0);
    int32_t userfd = opengroup("b.grp", {{"B", text("user map")}});
    ASSERT_GE(userfd, 0);
    ASSERT_GE(opengroup("c.grp", {{"C", text("from slot two")}, {"B", text("hidden b")}}), 0);
    int32_t ha = grpopen("a", 0);
    int32_t hb = grpopen("b", 0);  // slot two's B, the later group
    int32_t hc = grpopen("c", 0);
    ASSERT_GE(hc, 0);
    char buffer[32] = {};
    ASSERT_EQ(grpread(hc, buffer, 5), 5);  // "from "

    // closeusergroup picks the group by this global, which has to hold the value opengroupfile
    // returned for it.
    usergroupfd = userfd;
    closeusergroup();
    EXPECT_EQ(groupfilecount(), 2);
    EXPECT_EQ(grpread(ha, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "from");
    // The first read took the five bytes of "from ", so these eight are the rest of the 13-byte
    // entry. The position survives the removal of the group before it.
    EXPECT_EQ(grpread(hc, buffer, 8), 8);  // goes on where it was
    EXPECT_EQ(std::string(buffer, 8), "slot two");
    EXPECT_EQ(grplength(hc), 13);
    EXPECT_EQ(readname("c"), "from slot two");
    EXPECT_EQ(readname("b"), "hidden b");  // only slot two's B is left
    // A freed handle would answer -1 for the position and 0 for the length, so these two lines
    // show that hb is still open.
    EXPECT_EQ(grptell(hb), 0);
    EXPECT_EQ(grplength(hb), 8);

    // Closing again with no matching slot does nothing.
    closeusergroup();
    EXPECT_EQ(groupfilecount(), 2);
}

// Here the handle comes from the user group itself, so it is freed along with the group, while the
// handle on the later group still reads.
TEST_F(GroupFiles, CloseUserGroupFreesItsHandles) {
    ASSERT_GE(opengroup("a.grp", {{"A", text("a")}}), 0);
    usergroupfd = opengroup("b.grp", {{"B", text("bb")}});
    ASSERT_GE(opengroup("c.grp", {{"C", text("ccc")}}), 0);
    int32_t hb = grpopen("b", 0);
    int32_t hc = grpopen("c", 0);
    closeusergroup();
    char buffer[4];
    EXPECT_EQ(grpread(hb, buffer, 2), 0);  // freed
    EXPECT_EQ(grptell(hb), -1);
    EXPECT_EQ(grplength(hc), 3);
    EXPECT_EQ(grpread(hc, buffer, 3), 3);
}

TEST_F(GroupFiles, SearchOrder) {
    for (const char* d : {"music", "addons"}) {
        ASSERT_EQ(mkdir(dir.file(d).c_str(), 0755), 0);
        ASSERT_TRUE(support::writefile(dir.file(std::string(d) + "/x"), std::string(d)));
    }
    ASSERT_TRUE(support::writefile(dir.file("x"), std::string("here")));
    // The path added last is searched first, and a path is stored with one trailing slash whether
    // or not it was given with one. A missing folder gives -2, and a path that is not a folder
    // gives -1.
    EXPECT_EQ(addsearchpath("music"), 0);
    EXPECT_EQ(addsearchpath("addons/"), 0);
    EXPECT_EQ(addsearchpath("nowhere"), -2);
    EXPECT_EQ(addsearchpath("x"), -1);
    EXPECT_STREQ(searchpath(0), "addons/");
    EXPECT_STREQ(searchpath(1), "music/");
    EXPECT_EQ(searchpath(2), nullptr);

    // Each step deletes the file the step before found, so the next place in the order comes up:
    // the current directory, then addons, then music, then nothing.
    struct Step {
        const char* remove;
        const char* found;
    } steps[] = {{nullptr, "./x"}, {"x", "addons/x"}, {"addons/x", "music/x"}, {"music/x", nullptr}};
    for (const auto& s : steps) {
        if (s.remove) {
            ASSERT_EQ(unlink(dir.file(s.remove).c_str()), 0);
        }
        char* path = nullptr;
        int r = locatefile("x", &path);
        if (s.found) {
            ASSERT_EQ(r, 0);
            EXPECT_STREQ(path, s.found);
        } else {
            EXPECT_EQ(r, -1);
        }
        // The caller owns the path. It starts as null, so freeing it is harmless when locatefile
        // fails without setting it.
        std::free(path);
    }
}

TEST_F(GroupFiles, NamesFromOutsideStayInsideTheGameFolders) {
    // The current directory is "game" inside the temporary folder; "secret" lies beside it.
    ASSERT_TRUE(support::writefile(dir.file("secret"), std::string("outside")));
    ASSERT_EQ(mkdir(dir.file("game").c_str(), 0755), 0);
    ASSERT_EQ(chdir(dir.file("game").c_str()), 0);
    ASSERT_TRUE(support::writefile(dir.file("game/inside"), std::string("inside")));
    std::string absolute = dir.file("secret");
    // The dots are resolved in the text of the name and not on disk: "x/../inside" is found
    // although there is no folder x. A leading slash is dropped, so the absolute path is looked up
    // below the game folder, where it does not exist.
    struct Case {
        std::string name;
        const char* expected;
    } cases[] = {
        {"../secret", "<none>"},
        {"..\\secret", "<none>"},
        {absolute, "<none>"},
        {"sub/../../secret", "<none>"},
        {"../game/inside", "<none>"},  // normalised to game/inside, which is not here
        {"x/../inside", "inside"},
        {"/inside", "inside"},
    };
    // The rule has to hold for both values of literalpaths.
    for (int32_t literal = 0; literal < 2; literal++) {
        literalpaths = literal;
        for (const auto& c : cases) {
            EXPECT_EQ(readname(c.name.c_str()), c.expected) << c.name << " literal " << literal;
            if (std::string(c.expected) == "<none>") {
                // Mode "w" would empty the file on success, so this also shows that writing cannot
                // get outside. The content of the secret is compared after the loop.
                EXPECT_EQ(fopenlocated(c.name.c_str(), "w"), nullptr) << c.name;
            }
        }
    }
    EXPECT_EQ(support::readfile(absolute), text("outside"));
    chdir(dir.path().c_str());
}

// The rows work on one file in turn, each on what the last one left: "w" leaves x, "a" makes it
// xyz, "r+b" overwrites the first byte to give Qyz, and "wt" empties it. Unknown mode letters are
// refused.
TEST_F(GroupFiles, FopenLocatedModes) {
    ASSERT_TRUE(support::writefile(dir.file("f.txt"), std::string("abc")));
    struct Case {
        const char* mode;
        const char* write;
        const char* after;  // file content afterwards; null when the open must fail
    } cases[] = {
        {"r", nullptr, "abc"}, {"rb", nullptr, "abc"}, {"w", "x", "x"},   {"a", "yz", "xyz"},
        {"r+b", "Q", "Qyz"},   {"wt", "", ""},         {"q", nullptr, nullptr}, {"rz", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        FILE* f = fopenlocated("F.TXT", c.mode);
        if (!c.after) {
            EXPECT_EQ(f, nullptr) << c.mode;
            continue;
        }
        ASSERT_NE(f, nullptr) << c.mode;
        if (c.write) std::fputs(c.write, f);
        std::fclose(f);
        EXPECT_EQ(support::readfile(dir.file("f.txt")), text(c.after)) << c.mode;
    }
    // Even "w" opens only a file that can be located; it does not create a new one.
    EXPECT_EQ(fopenlocated("missing", "w"), nullptr);
    EXPECT_EQ(openlocated("missing", 0, 0), -1);
}

TEST_F(GroupFiles, SignatureCoversEveryGroupInSlotOrder) {
    EXPECT_EQ(groupfilescrc(), 0u);
    bytes a = support::makegroupfile({{"A", pattern(5000, 3)}});
    bytes b = support::makegroupfile({{"B", pattern(70000, 9)}, {"C", text("c")}});
    ASSERT_TRUE(support::writefile(dir.file("a.grp"), a));
    ASSERT_TRUE(support::writefile(dir.file("b.grp"), b));
    ASSERT_GE(opengroupfile("a.grp"), 0);
    ASSERT_GE(opengroupfile("b.grp"), 0);
    // The handle is part way through b.grp when the checksum is taken, and must still be at byte
    // 100 afterwards.
    int32_t h = grpopen("b", 0);
    bytes first(100);
    ASSERT_EQ(grpread(h, first.data(), 100), 100);

    // The expected value is one CRC over both whole files, headers included, joined in the order
    // they were opened. Swapping the two files would change it.
    bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    crc32maketable();
    EXPECT_EQ(groupfilescrc(), crc32buffer(both.data(), both.size()));
    bytes next(100);
    ASSERT_EQ(grpread(h, next.data(), 100), 100);  // the handle reads on undisturbed
    bytes expected = pattern(70000, 9);
    EXPECT_EQ(std::memcmp(next.data(), expected.data() + 100, 100), 0);
}

// Zip method 8 stores a raw deflate stream.
bytes rawdeflate(const bytes& in) { return zlibdeflate(in, 6); }

// One entry is deflated and the other stored, so both ways of reading take part while two handles
// share one archive.
TEST_F(GroupFiles, ArchiveHandlesReadAlternately) {
    bytes one = pattern(80000, 1), two = pattern(50000, 77);
    support::ZipEntry e1{"maps/one.map", one, 8, rawdeflate(one), false};
    support::ZipEntry e2{"two.dat", two, 0, {}, false};
    ASSERT_TRUE(support::writefile(dir.file("pack.zip"), support::makezipfile({e1, e2})));
    EXPECT_EQ(opengroupfile("pack.zip"), 0);
    ASSERT_GE(opengroup("g.grp", {{"TWO.DAT", text("group")}}), 0);

    int32_t h1 = grpopen("/MAPS\\ONE.MAP", 0);
    int32_t h2 = grpopen("two.dat", 0);  // the archive comes before the group
    ASSERT_GE(h1, 0);
    ASSERT_GE(h2, 0);
    EXPECT_EQ(grplength(h1), 80000);
    EXPECT_EQ(grplength(h2), 50000);
    bytes r1, r2;
    // The read sizes differ, so the handles drift apart and each has to keep its own place. The
    // first entry takes 27 reads and the second 29, which is why the loop ends only when both give
    // nothing.
    uint8_t buffer[3000];
    for (;;) {
        int32_t n1 = grpread(h1, buffer, 3000);
        r1.insert(r1.end(), buffer, buffer + (n1 > 0 ? n1 : 0));
        int32_t n2 = grpread(h2, buffer, 1777);
        r2.insert(r2.end(), buffer, buffer + (n2 > 0 ? n2 : 0));
        if (n1 <= 0 && n2 <= 0) break;
    }
    EXPECT_TRUE(r1 == one);
    EXPECT_TRUE(r2 == two);
    // 80000 - 10 = 79990, and the read below gets just the ten bytes left. Seeks in archive
    // entries clamp at both ends, while a group entry keeps a position past its end.
    EXPECT_EQ(grpseek(h1, -10, 2), 79990);
    EXPECT_EQ(grpseek(h2, -10, 0), 0);
    EXPECT_EQ(grpseek(h2, 10, 2), 50000);  // archive entries clamp at their end
    EXPECT_EQ(grpread(h1, buffer, 100), 10);
    EXPECT_EQ(std::memcmp(buffer, one.data() + 79990, 10), 0);

    // Another user of the archive layer takes the open file; the handles go on.
    EXPECT_EQ(grpseek(h1, 40000, 0), 40000);
    ASSERT_NE(zipdiropen("|two.dat"), nullptr);
    zipdirclose();
    EXPECT_EQ(grptell(h1), 40000);
    EXPECT_EQ(grpread(h1, buffer, 10), 10);
    EXPECT_EQ(std::memcmp(buffer, one.data() + 40000, 10), 0);

    closeallgroups();  // archives stay loaded, their handles open
    EXPECT_EQ(grplength(h2), 50000);
    grpclose(h1);
    grpclose(h2);
    EXPECT_EQ(readname("maps/one.map").size(), 80000u);
}

// The result is 1 when the name is found neither on disk nor in the archive. Case and slash
// direction do not matter, and a name leading outside counts as missing.
TEST_F(GroupFiles, ReportMissingFile) {
    ASSERT_TRUE(support::writefile(dir.file("Here.png"), std::string("x")));
    ASSERT_TRUE(support::writefile(dir.file("pack.zip"), support::makezipfile({{"tex/wall.png", text("w"), 0, {}, false}})));
    ASSERT_EQ(opengroupfile("pack.zip"), 0);
    struct Case {
        const char* name;
        int32_t expected;
    } cases[] = {{"here.png", 0}, {"tex/wall.png", 0}, {"TEX\\WALL.PNG", 0}, {"tex/none.png", 1}, {"../x", 1}};
    for (const auto& c : cases) EXPECT_EQ(reportmissingfile(c.name), c.expected) << c.name;
    // The flag must still be 0 afterwards, as it would change how later lookups treat names.
    EXPECT_EQ(literalpaths, 0);
}

TEST_F(GroupFiles, TooManyOpenFilesEndsWithFailure) {
    ASSERT_GE(opengroup("g.grp", {{"A", text("a")}}), 0);
    // EXPECT_EXIT runs the block in a child process, so the handles opened there do not remain in
    // this one. There are 64 handles, and the 65th open ends the program with code 1.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 65; i++) grpopen("a", 0);
        },
        ::testing::ExitedWithCode(1), "TOO MANY FILES OPEN IN FILE GROUPING SYSTEM!");
}

// An open takes the highest free handle, so 63 comes back as soon as it is closed, though 62 is
// still in use. The failed open uses none up, which is why the next one gives 61.
TEST_F(GroupFiles, HandlesAreHighestFirst) {
    ASSERT_GE(opengroup("g.grp", {{"A", text("a")}}), 0);
    EXPECT_EQ(grpopen("a", 0), 63);
    EXPECT_EQ(grpopen("a", 0), 62);
    grpclose(63);
    EXPECT_EQ(grpopen("a", 0), 63);
    EXPECT_EQ(grpopen("nothing", 0), -1);
    EXPECT_EQ(grpopen("a", 0), 61);
    grpclose(-1);
}

}  // namespace
