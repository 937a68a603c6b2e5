/*
 * Checks how the game finds its group files, identifies them by CRC-32 and refuses unknown ones.
 * The tests build small groups whose checksum is forced to a wanted value, run the scan in a
 * temporary directory and compare the found list, the printed text and the cache file. The scan
 * must come before the lookup of unknown groups and the final check, because both work on the list
 * it leaves in foundgroups.
 */
#include "game/grpscan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "game/commandline.h"
#include "platform/crc.h"
#include "platform/groupfile.h"
#include "tests/support/crcforce.h"
#include "tests/support/groupwriter.h"
#include "tests/support/support.h"

namespace {

// A group file of the given entries whose CRC-32 is forced to crc.
std::vector<uint8_t> groupwithcrc(const std::string& text, uint32_t crc) {
    std::vector<uint8_t> bytes = support::makegroupfile({{"tables.dat", {text.begin(), text.end()}}});
    support::appendcrc32trailer(bytes, crc);
    return bytes;
}

// The cache line the scan writes for a file.
std::string cacheline(const std::string& path, const std::string& name, uint32_t crc) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    char line[512];
    // Size, time and CRC are written as signed numbers, so a CRC with its top bit set appears
    // negative: 0xCAFE0002 becomes -889323518.
    std::snprintf(line, sizeof line, "\"%s\" %d %d %d\n", name.c_str(), int(st.st_size), int(int32_t(st.st_mtime)),
                  int(int32_t(crc)));
    return line;
}

class GroupScan : public testing::Test {
public:
    void SetUp() override {
        ASSERT_NE(getcwd(oldcwd, sizeof oldcwd), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        // The checksum table has to exist before a test forces or computes a CRC.
        crc32maketable();
    }
    void TearDown() override {
        freegroupscan();
        resetcommandline();
        resetfilesystem();
        EXPECT_EQ(chdir(oldcwd), 0);
    }
    void scan() {
        testing::internal::CaptureStdout();
        scangroupfiles();
        printed = testing::internal::GetCapturedStdout();
    }
    std::string cache() {
        std::vector<uint8_t> bytes = support::readfile(dir.file("grpfiles.cache"));
        return std::string(bytes.begin(), bytes.end());
    }

    support::TempDir dir;
    char oldcwd[PATH_MAX];
    std::string printed;
};

// After any data, four more bytes can bring a CRC-32 to any value. The other tests rely on this,
// so it is tried here on empty, short and long input.
TEST(CrcTrailer, FourBytesForceAnyCrc) {
    crc32maketable();
    const uint32_t targets[] = {0, 0xFFFFFFFFu, SAMPLEGROUPCRC, 0x12345678u};
    for (size_t length : {size_t(0), size_t(1), size_t(5), size_t(1000)}) {
        std::vector<uint8_t> data(length);
        for (size_t i = 0; i < length; i++) data[i] = uint8_t(i * 31 + 7);
        for (uint32_t target : targets) {
            std::vector<uint8_t> forced = data;
            support::appendcrc32trailer(forced, target);
            ASSERT_EQ(forced.size(), length + 4);
            EXPECT_EQ(crc32buffer(forced.data(), forced.size()), target) << length << " " << target;
        }
    }
}

TEST_F(GroupScan, KnownGroupIsAcceptedAndListed) {
    ASSERT_TRUE(support::writefile(dir.file("kovo3d.grp"), groupwithcrc("palette and tables", SAMPLEGROUPCRC)));
    scan();
    ASSERT_NE(foundgroups, nullptr);
    EXPECT_STREQ(foundgroups->name, "kovo3d.grp");
    EXPECT_EQ(foundgroups->crc, SAMPLEGROUPCRC);
    EXPECT_EQ(foundgroups->next, nullptr);
    EXPECT_EQ(findunknowngroup(), nullptr) << "the size is not compared";
    EXPECT_EQ(cache(), cacheline(dir.file("kovo3d.grp"), "kovo3d.grp", SAMPLEGROUPCRC));
    EXPECT_NE(printed.find("Scanning for GRP files...\n Checksumming kovo3d.grp... Done\n"), std::string::npos);
    // With every group known, the check returns and leaves the list empty.
    checkgroupfiles();
    EXPECT_EQ(foundgroups, nullptr);
}

TEST_F(GroupScan, UnknownMainGroupEndsTheStart) {
    // A single flipped bit is enough to make the group unknown.
    ASSERT_TRUE(support::writefile(dir.file("kovo3d.grp"), groupwithcrc("modified", SAMPLEGROUPCRC ^ 1)));
    scan();
    ASSERT_NE(findunknowngroup(), nullptr);
    EXPECT_EXIT(checkgroupfiles(), testing::ExitedWithCode(1),
                "kovo3d.grp is not an Meridel 1.5 compatible KOVO3D.GRP or correct version add-on .GRP");
}

TEST_F(GroupScan, NoGroupAtAllPassesAndLooseFilesAreFound) {
    ASSERT_TRUE(support::writefile(dir.file("tables.dat"), std::string("loose")));
    scan();
    EXPECT_EQ(foundgroups, nullptr);
    // A scan that finds no group writes no cache file.
    EXPECT_EQ(access("grpfiles.cache", F_OK), -1);
    checkgroupfiles();
    int32_t handle = grpopen("tables.dat", 0);
    EXPECT_GE(handle, 0);
    grpclose(handle);
}

TEST_F(GroupScan, CopyInTheCurrentDirectoryIsTheOneChecksummed) {
    ASSERT_EQ(mkdir(dir.file("path").c_str(), 0755), 0);
    // The two copies differ in length and CRC, so the single cache line shows which of them was
    // read.
    ASSERT_TRUE(support::writefile(dir.file("path/kovo3d.grp"), groupwithcrc("in the search path, longer", 0x1111)));
    ASSERT_TRUE(support::writefile(dir.file("kovo3d.grp"), groupwithcrc("here", SAMPLEGROUPCRC)));
    ASSERT_EQ(addsearchpath(dir.file("path").c_str()), 0);
    scan();
    EXPECT_EQ(cache(), cacheline(dir.file("kovo3d.grp"), "kovo3d.grp", SAMPLEGROUPCRC));
    EXPECT_EQ(findunknowngroup(), nullptr);
}

TEST_F(GroupScan, AddOnGroupIsChecksummedAfterTheMainOne) {
    ASSERT_TRUE(support::writefile(dir.file("kovo3d.grp"), groupwithcrc("main", SAMPLEGROUPCRC)));
    ASSERT_TRUE(support::writefile(dir.file("vindpack.grp"), groupwithcrc("add-on", 0xCAFE0002u)));
    // Add-on 2 brings vindpack.grp into the scan beside the main group. The cache lists it above
    // the main one.
    addonid = 2;
    scan();
    EXPECT_EQ(cache(), cacheline(dir.file("vindpack.grp"), "vindpack.grp", 0xCAFE0002u) +
                           cacheline(dir.file("kovo3d.grp"), "kovo3d.grp", SAMPLEGROUPCRC));
    // The main group has the known CRC, so the search passes over it and returns the add-on.
    const foundgroup_t* unknown = findunknowngroup();
    ASSERT_NE(unknown, nullptr);
    EXPECT_STREQ(unknown->name, "vindpack.grp");
}

}  // namespace
