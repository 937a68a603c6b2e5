/*
 * Writes small zip archives into the test's folder, adds them to the zip directory and reads
 * entries back by name. stored and deflated describe entries, makezipfile turns them into a file,
 * and addzip registers it; readwhole then opens, reads and closes one entry. The read, seek and
 * length calls take no handle and act on the entry opened last, so an open must come before them
 * and a close after. The damage tests patch finished archives at offsets worked out from the zip
 * format's record sizes, so a change to an entry's name or data moves those offsets.
 */
#include "platform/zipdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/groupfile.h"
#include "tests/platform/filesystemtest.h"
#include "tests/platform/zlibdeflate.h"
#include "tests/support/groupwriter.h"
#include "tests/support/support.h"

namespace {

using bytes = std::vector<uint8_t>;
using support::ZipEntry;

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

// Compressible bytes that are not a plain repetition.
bytes sample(size_t size, uint32_t seed) {
    bytes b(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        // After the first 41 bytes, about two in three repeat a byte from 1 to 40 places back and
        // the others are new. The condition i > 40 keeps the index in range: at i = 41 the
        // furthest copy reads b[1]. The same seed gives the same bytes.
        b[i] = i > 40 && (x >> 16) % 3 ? b[i - 1 - (x >> 20) % 40] : uint8_t(x >> 24);
    }
    return b;
}

bytes rawdeflate(const bytes& in) { return zlibdeflate(in, 9); }

// Method 0 is the zip format's number for stored data and 8, used below, the one for deflate. Only
// a deflated entry carries separate packed bytes.
ZipEntry stored(const std::string& name, const bytes& data) { return ZipEntry{name, data, 0, {}, false}; }
ZipEntry deflated(const std::string& name, const bytes& data) { return ZipEntry{name, data, 8, rawdeflate(data), false}; }

class ZipArchives : public FileSystemTest {
protected:
    int32_t addzip(const std::string& name, const std::vector<ZipEntry>& entries, const std::string& comment = "") {
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(support::writefile(dir.file(name), support::makezipfile(entries, comment)));
        return zipdiraddarchive(name.c_str());
    }
    // The whole file behind a name, or "<none>".
    std::string readwhole(const char* name) {
        if (!zipdiropen(name)) return "<none>";
        std::string out(size_t(zipdirlength()), 0);
        int32_t n = zipdirread(out.data(), int32_t(out.size()));
        zipdirclose();
        // A read that fails or stops early gives "<short>", which a test can tell from an entry
        // that was not found.
        return n == int32_t(out.size()) ? out : "<short>";
    }
};

TEST_F(ZipArchives, ReadWithAndWithoutAComment) {
    bytes big = sample(5000, 1);
    // The end record is 22 bytes plus the comment. Without a comment it sits at a fixed distance
    // from the end of the file; with one it has to be searched for.
    for (const char* comment : {"", "a comment that hides the end record"}) {
        // Forgets the previous round's archive, so the names below must come from the file just
        // written.
        resetfilesystem();
        ASSERT_EQ(addzip("a.zip", {stored("one.txt", text("first")), deflated("dir/two.bin", big)}, comment), 0)
            << comment;
        EXPECT_EQ(readwhole("|one.txt"), "first");
        EXPECT_EQ(readwhole("dir/two.bin"), std::string(big.begin(), big.end()));
        EXPECT_EQ(readwhole("|three"), "<none>");
    }
}

TEST_F(ZipArchives, LaterArchiveWinsAndNamesFold) {
    ASSERT_EQ(addzip("old.zip", {stored("maps/e1l1.map", text("old")), stored("maps/only.map", text("only"))}), 0);
    ASSERT_EQ(addzip("new.zip", {deflated("maps/e1l1.map", text("new new new new")),
                                 stored("dup", text("first")), stored("DUP", text("second"))}),
              0);
    // Names match whatever their case or kind of slash, with or without the bar. "dup" and "DUP"
    // are therefore one name, and the later entry wins within an archive just as the later archive
    // does. A name without its extension finds nothing.
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"maps/e1l1.map", "new new new new"}, {"maps\\E1L1.MAP", "new new new new"}, {"|MAPS/e1l1.Map", "new new new new"},
        {"maps/only.map", "only"},            {"dup", "second"},                     {"maps/e1l1", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(readwhole(c.name), c.expected) << c.name;
    const char* archive = nullptr;
    int32_t offset = -1;
    EXPECT_EQ(zipdirlookup("MAPS/ONLY.MAP", &archive, &offset), 1);
    EXPECT_STREQ(archive, "old.zip");
    // maps/only.map is the second entry in its archive, so its offset cannot be 0.
    EXPECT_GT(offset, 0);
    EXPECT_EQ(zipdirlookup("none", &archive, &offset), 0);
}

TEST_F(ZipArchives, DeflatedReadsInPiecesEqualOneRead) {
    bytes data = sample(100000, 5);
    ASSERT_EQ(addzip("a.zip", {deflated("big", data)}), 0);
    ASSERT_NE(zipdiropen("|big"), nullptr);
    EXPECT_EQ(zipdirlength(), 100000);
    bytes pieces;
    uint8_t buffer[1000];
    // A read returns 0 at the end, which stops the loop. An error's -1 would enter the body and
    // fail the ASSERT.
    while (int32_t n = zipdirread(buffer, 1000)) {
        ASSERT_GT(n, 0);
        pieces.insert(pieces.end(), buffer, buffer + n);
    }
    EXPECT_EQ(zipdireof(), 1);
    EXPECT_EQ(zipdirgetc(), -1);
    EXPECT_TRUE(pieces == data);

    // Going back by less than the window copies from it; further back decodes again.
    struct Case {
        // Deflate's window is 32768 bytes. The first case goes from 100000 back to 90000, inside
        // the window; the next, to 0, lies outside it. Later, 75000 to 50000 is 25000 back and
        // again inside. The cases 70000 and 60000 go forward, and the last returns almost to the
        // start.
        int32_t position, count;
    } cases[] = {{90000, 10}, {0, 10}, {70000, 5000}, {50000, 100}, {60000, 40000}, {99990, 100}, {5, 1}};
    for (const auto& c : cases) {
        ASSERT_EQ(zipdirseek(c.position), c.position);
        bytes out(size_t(c.count));
        // A read across the end gives what is left: at 99990 a request for 100 returns 10.
        int32_t expected = std::min(c.count, 100000 - c.position);
        ASSERT_EQ(zipdirread(out.data(), c.count), expected) << c.position;
        EXPECT_EQ(std::memcmp(out.data(), data.data() + c.position, size_t(expected)), 0) << c.position;
        EXPECT_EQ(zipdirtell(), c.position + expected);
    }
    zipdirclose();
    // With nothing open, each call has its own answer: -1 for the position and the end test, 0 for
    // the length and a read.
    EXPECT_EQ(zipdirtell(), -1);
    EXPECT_EQ(zipdirlength(), 0);
    EXPECT_EQ(zipdireof(), -1);
    EXPECT_EQ(zipdirread(buffer, 10), 0);
}

TEST_F(ZipArchives, StoredReadFromAPositionEqualsSkipping) {
    bytes data = sample(300, 9);
    ASSERT_EQ(addzip("a.zip", {stored("s", data)}), 0);
    ASSERT_NE(zipdiropen("|s"), nullptr);
    uint8_t skip[50], after[100];
    ASSERT_EQ(zipdirread(skip, 50), 50);
    ASSERT_EQ(zipdirread(after, 100), 100);
    ASSERT_EQ(zipdirseek(50), 50);
    uint8_t direct[100];
    ASSERT_EQ(zipdirread(direct, 100), 100);
    EXPECT_EQ(std::memcmp(after, direct, 100), 0);
    EXPECT_EQ(std::memcmp(direct, data.data() + 50, 100), 0);
    // Seeking to 50 and reading 100 leaves the position at 150, and a single-byte read goes on
    // from there.
    EXPECT_EQ(zipdirgetc(), data[150]);
    zipdirclose();
}

TEST_F(ZipArchives, EntriesWithDataDescriptorsRead) {
    bytes data = sample(40000, 3);
    ZipEntry d = deflated("late.bin", data);
    // With a data descriptor the sizes follow the data instead of standing in the local header, so
    // a reader that relied on the header alone would not know how much to read.
    d.datadescriptor = true;
    ZipEntry s = stored("late.txt", text("stored with a descriptor"));
    s.datadescriptor = true;
    ASSERT_EQ(addzip("d.zip", {d, s}), 0);
    EXPECT_EQ(readwhole("|late.bin"), std::string(data.begin(), data.end()));
    EXPECT_EQ(readwhole("|late.txt"), "stored with a descriptor");
}

TEST_F(ZipArchives, ArchiveFromPythonsZipfile) {
    // Written to a pipe, zipfile cannot seek back: every entry gets a data descriptor.
    const char* script =
        "python3 -c \"import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED)\n"
        "z.writestr('Maps/E1L1.map', bytes(range(256)) * 400)\n"
        "z.writestr(zipfile.ZipInfo('plain.txt'), b'kept as it is')\n"
        "z.writestr('sub/', b'')\n"
        "z.close()\" > py.zip";
    // A failing script ends the test as skipped, so a machine without python3 does not report an
    // error.
    if (std::system(script) != 0) GTEST_SKIP() << "python3 is not available";
    ASSERT_EQ(zipdiraddarchive("py.zip"), 0);
    bytes expected;
    for (int i = 0; i < 400; i++)
        for (int b = 0; b < 256; b++) expected.push_back(uint8_t(b));
    EXPECT_EQ(readwhole("|maps/e1l1.map"), std::string(expected.begin(), expected.end()));
    // An entry made from a ZipInfo is stored by default even though the archive is set to deflate,
    // so both methods are read. The empty "sub/" folder entry must not keep the archive from being
    // added.
    EXPECT_EQ(readwhole("|plain.txt"), "kept as it is");
}

TEST_F(ZipArchives, UnsupportedEntriesCannotBeOpened) {
    ZipEntry method12{"bzip2", text("data"), 12, text("not really bzip2"), false};
    ZipEntry encrypted = stored("secret", text("data"));
    bytes file = support::makezipfile({method12, encrypted, stored("fine", text("ok"))});
    // Set the encryption flag of the second entry's local header.
    size_t second = 30 + 5 + 16;
    // The first entry takes 30 bytes of header, 5 of name and 16 of data, so the second starts at
    // 51. The check for 0x50, the first byte of a zip signature, catches a wrong sum before the
    // patch is made.
    ASSERT_EQ(file[second], 0x50);
    // The flags stand 6 bytes into the local header, and bit 0 marks encryption. The central
    // directory's copy is not changed.
    file[second + 6] |= 1;
    ASSERT_TRUE(support::writefile(dir.file("u.zip"), file));
    // The archive itself is accepted; just the two entries are refused, and the one after them
    // still reads.
    ASSERT_EQ(zipdiraddarchive("u.zip"), 0);
    EXPECT_EQ(zipdiropen("|bzip2"), nullptr);
    EXPECT_EQ(zipdiropen("|secret"), nullptr);
    EXPECT_EQ(readwhole("|fine"), "ok");
}

TEST_F(ZipArchives, DamagedArchivesAreRefused) {
    bytes good = support::makezipfile({stored("a", text("aaaa")), deflated("b", sample(2000, 4))});
    // Without a comment the end record is exactly the last 22 bytes. The entry count is at 10
    // within it and the directory's offset at 16.
    size_t end = good.size() - 22;
    // Works on a copy of the good archive, so each patched case has one kind of damage.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> values) {
        bytes b = good;
        for (uint8_t v : values) b[at++] = v;
        return b;
    };
    // Twenty bytes end inside the first 30-byte local header, and no directory is left.
    bytes truncatedlocal = bytes(good.begin(), good.begin() + 20);
    struct Case {
        const char* what;
        bytes file;
    } cases[] = {
        {"empty", {}},
        {"random bytes", sample(500, 1)},
        {"local chain cut short", truncatedlocal},
        {"entry count past the file", patched(end + 10, {0xFF, 0xFF})},
        {"directory offset past the file", patched(end + 16, {0xFF, 0xFF, 0xFF, 0x7F})},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(support::writefile(dir.file("bad.zip"), c.file));
        EXPECT_EQ(zipdiraddarchive("bad.zip"), -1) << c.what;
    }
    EXPECT_EQ(zipdiraddarchive("missing.zip"), -1);
    // A null name is refused in the same way as a missing file.
    EXPECT_EQ(zipdiraddarchive(nullptr), -1);
}

TEST_F(ZipArchives, DamagedEntriesFailToOpenOrRead) {
    bytes data = sample(20000, 8);
    bytes packed = rawdeflate(data);
    ZipEntry broken{"broken", data, 8, packed, false};
    // Flips bits in every seventh byte from a third of the way in. The headers stay intact, so the
    // entry opens and the damage comes to light while decoding.
    for (size_t i = packed.size() / 3; i < packed.size(); i += 7) broken.packed[i] ^= 0x5A;
    // Half of the stream, while the entry still claims all 20000 bytes.
    ZipEntry cut{"cut", data, 8, bytes(packed.begin(), packed.begin() + long(packed.size() / 2)), false};
    ZipEntry longer{"longer", data, 8, packed, false};
    longer.data.resize(30000);  // claims more bytes than the stream holds
    bytes file = support::makezipfile({broken, cut, longer, stored("oversized", text("tiny"))});
    // The stored entry's uncompressed size (local header) claims far more than the file holds.
    size_t last = (30 + 6 + packed.size()) + (30 + 3 + packed.size() / 2) + (30 + 6 + packed.size());
    // The sum skips three entries, each made of a 30-byte header, its name (6, 3 and 6 letters)
    // and its packed data.
    ASSERT_EQ(file[last], 0x50);
    // The uncompressed size starts 22 bytes into the local header, low byte first, so these two
    // bytes make it 65535 for 4 bytes of data.
    file[last + 22] = 0xFF;
    file[last + 23] = 0xFF;
    ASSERT_TRUE(support::writefile(dir.file("e.zip"), file));
    ASSERT_EQ(zipdiraddarchive("e.zip"), 0);

    for (const char* name : {"|broken", "|cut", "|longer"}) {
        ASSERT_NE(zipdiropen(name), nullptr) << name;
        bytes out(30000);
        // A stream that breaks off or runs out gives -1, not the count of bytes decoded before
        // that point.
        EXPECT_EQ(zipdirread(out.data(), 30000), -1) << name;
        zipdirclose();
    }
    EXPECT_EQ(zipdiropen("|oversized"), nullptr);
}

TEST_F(ZipArchives, DeflatedSizesBeyondWhatTheirDataCanHoldAreRefused) {
    // A deflate stream expands at most 1032 times; an entry claiming more
    // than that of its compressed bytes is refused before anything is read.
    bytes data = bytes(50000, 'a');
    bytes packed = rawdeflate(data);
    struct Case {
        // The limit is tested on both sides: exactly 1032 times the packed size opens, one byte
        // more does not. Opening at the limit does not mean that the stream holds that many bytes.
        uint32_t claimed;
        bool opens;
    } cases[] = {{50000, true}, {uint32_t(packed.size()) * 1032, true}, {uint32_t(packed.size()) * 1032 + 1, false},
                 {0x7FFFFFFF, false}};
    for (const Case& c : cases) {
        resetfilesystem();
        bytes file = support::makezipfile({deflated("big", data)});
        // The only entry starts the file, so its uncompressed size is at offset 22, low byte
        // first: 50000 is written as 0x50, 0xC3, 0, 0.
        for (int i = 0; i < 4; i++) file[22 + i] = uint8_t(c.claimed >> (8 * i));
        ASSERT_TRUE(support::writefile(dir.file("big.zip"), file));
        ASSERT_EQ(zipdiraddarchive("big.zip"), 0);
        EXPECT_EQ(zipdiropen("|big") != nullptr, c.opens) << c.claimed;
        if (c.opens) { EXPECT_EQ(zipdirlength(), int32_t(c.claimed)); }
        zipdirclose();
    }
}

TEST_F(ZipArchives, DiskFilesComeFirstUnlessTheNameHasABar) {
    ASSERT_EQ(mkdir(dir.file("Tex").c_str(), 0755), 0);
    ASSERT_TRUE(support::writefile(dir.file("Tex/Wall.png"), std::string("disk")));
    ASSERT_EQ(addzip("a.zip", {stored("tex/wall.png", text("archive"))}), 0);
    ASSERT_TRUE(support::writefile(dir.path() + "/../kovo-outside-test", std::string("outside")));
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"tex/wall.png", "disk"},
        {"TEX\\WALL.PNG", "disk"},
        {"|tex/wall.png", "archive"},
        {"tex", "<none>"},                     // a directory is no file
        {"../kovo-outside-test", "<none>"},    // never outside the game's folders
        {"/etc/hostname", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(readwhole(c.name), c.expected) << c.name;
    // It lies outside the test's folder and is therefore removed by hand.
    unlink((dir.path() + "/../kovo-outside-test").c_str());
}

TEST_F(ZipArchives, SearchListsDiskFilesThenArchiveEntriesNewestFirst) {
    ASSERT_EQ(mkdir(dir.file("maps").c_str(), 0755), 0);
    // A folder whose name fits the pattern. The search lists it too, marked by a backslash at the
    // end.
    ASSERT_EQ(mkdir(dir.file("maps/sub.map").c_str(), 0755), 0);
    ASSERT_TRUE(support::writefile(dir.file("maps/disk.map"), std::string("x")));
    ASSERT_TRUE(support::writefile(dir.file("maps/.hidden.map"), std::string("x")));
    ASSERT_TRUE(support::writefile(dir.file("maps/other.txt"), std::string("x")));
    ASSERT_EQ(addzip("1.zip", {stored("maps/a.map", text("a")), stored("MAPS/B.MAP", text("b"))}), 0);
    ASSERT_EQ(addzip("2.zip", {stored("maps/c.map", text("c")), stored("other/d.map", text("d"))}), 0);

    zipdirfindbegin("maps/*.map");
    std::vector<std::string> disk, archive;
    char name[ZIPDIR_FINDNAMESIZE];
    while (zipdirfindnext(name, sizeof(name))) (name[0] == '|' ? archive : disk).push_back(name);
    EXPECT_EQ(zipdirfindnext(name, sizeof(name)), 0);
    // The order in which a folder's files are read is not fixed, so the disk names are sorted
    // before comparing. The archive names are not: their order is part of the check.
    std::sort(disk.begin(), disk.end());
    EXPECT_EQ(disk, (std::vector<std::string>{"maps/disk.map", "maps/sub.map\\"}));
    // The newest archive comes first, and within 1.zip the later entry comes before the earlier
    // one. The names keep the case they have in the archive.
    EXPECT_EQ(archive, (std::vector<std::string>{"|maps/c.map", "|MAPS/B.MAP", "|maps/a.map"}));

    zipdirfindbegin("");
    // An empty pattern gives an empty search, not a list of everything.
    EXPECT_EQ(zipdirfindnext(name, sizeof(name)), 0);
    zipdirfindbegin("../*");  // no disk search outside the game's folders
    while (zipdirfindnext(name, sizeof(name))) ADD_FAILURE() << name;
}

TEST_F(ZipArchives, FreeForgetsEveryArchive) {
    ASSERT_EQ(addzip("a.zip", {stored("a", text("a"))}), 0);
    EXPECT_EQ(readwhole("|a"), "a");
    zipdirfree();
    EXPECT_EQ(readwhole("|a"), "<none>");
    // Archives can be added again after the free, without any other reset.
    ASSERT_EQ(addzip("b.zip", {stored("b", text("b"))}), 0);
    EXPECT_EQ(readwhole("|b"), "b");
}

}  // namespace
