/*
 * Checks path clean-up, wildcard matching, file lists, directory reading and a few system queries.
 * The PathHelpers tests need nothing on disk, while the Listing tests build a small tree under a
 * temporary directory and then name it by relative paths. Search paths and archives are added
 * after that and become numbered sources; a name found in several of them is listed once, from the
 * lowest source. The lists that listfiles returns belong to the caller, and rows turns them into
 * comparable strings and frees them.
 */
#include "platform/dirlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/groupfile.h"
#include "platform/zipdir.h"
#include "tests/platform/filesystemtest.h"
#include "tests/support/groupwriter.h"
#include "tests/support/support.h"

namespace {

using bytes = std::vector<uint8_t>;

// Works on a copy, because normalisepath edits its argument in place. The longest input is the
// path of 70 components, 10 * 3 + 60 * 4 = 270 characters, which fits the buffer.
std::string normalised(const char* path, int32_t directoryflag) {
    char buffer[300];
    std::strcpy(buffer, path);
    EXPECT_EQ(normalisepath(buffer, directoryflag), 0);
    return buffer;
}

// Backslashes become slashes, and empty and "." components vanish. A ".." removes the component
// before it, or is dropped when there is none, so a/b/../../../c/d ends as c/d. With directoryflag
// set, a last component without a trailing slash is cut off as a file name: a/b/c.txt gives a/b/
// and c.txt gives an empty path.
TEST(PathHelpers, NormalisePath) {
    struct Case {
        const char* path;
        int32_t directoryflag;
        const char* expected;
    } cases[] = {
        {"a\\b\\..\\c", 0, "a/c"},
        {"/x/./y/", 0, "/x/y/"},
        {"../z", 0, "z"},
        {"a/b/c.txt", 1, "a/b/"},
        {"a/b/", 1, "a/b/"},
        {"//a///b", 0, "/a/b"},
        {"/..", 0, "/"},
        {"/a/..", 0, "/"},
        {"a/../", 0, ""},
        {"c.txt", 1, ""},
        {"", 0, ""},
        {"./././f", 0, "f"},
        {"a/b/../../../c/d", 0, "c/d"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalised(c.path, c.directoryflag), c.expected) << c.path;

    // At most 64 components are kept.
    std::string many;
    for (int i = 0; i < 70; i++) many += "d" + std::to_string(i) + "/";
    std::string result = normalised(many.c_str(), 0);
    // Numbering starts at d0, so the 64th component is d63.
    EXPECT_EQ(result.substr(result.size() - 5), "/d63/");
    EXPECT_EQ(result.find("d64"), std::string::npos);
}

// Case is ignored and both kinds of slash are equal. A star may match nothing and may run across
// slashes, a question mark needs exactly one character, and an empty pattern accepts any name. In
// mississippi the pattern *sip* first meets "sis" and fails, so the star has to be extended until
// it reaches "sip".
TEST(PathHelpers, WildcardMatch) {
    struct Case {
        const char* name;
        const char* pattern;
        int32_t expected;
    } cases[] = {
        {"E1L1.MAP", "*.map", 1}, {"maps/x.map", "*.map", 1}, {"maps\\x.map", "MAPS/*.MAP", 1},
        {"abc", "a?c", 1},        {"ac", "a?c", 0},           {"anything", "", 1},
        {"", "*", 1},             {"", "?", 0},               {"abc", "abc*", 1},
        {"abcd", "abc", 0},       {"abc", "abcd", 0},         {"a.b.map", "*.*.map", 1},
        {"aXbXc", "a*b*c", 1},    {"aXbXd", "a*b*c", 0},      {"mississippi", "*sip*", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(wildcardmatch(c.name, c.pattern), c.expected) << c.name << " ~ " << c.pattern;
}

// Delimiters at the ends or in a row give no empty tokens, so ;a;;b; holds just a and b. The first
// call passes the text and later ones pass null, with the position kept in the cursor. When
// nothing is left the cursor is null, and calling again with both null still returns null.
TEST(PathHelpers, SplitToken) {
    char text[] = ";a;;b;";
    char* cursor = nullptr;
    EXPECT_STREQ(splittoken(text, ";", &cursor), "a");
    EXPECT_STREQ(splittoken(nullptr, ";", &cursor), "b");
    EXPECT_EQ(splittoken(nullptr, ";", &cursor), nullptr);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(splittoken(nullptr, ";", &cursor), nullptr);
    char words[] = "one two,three";
    EXPECT_STREQ(splittoken(words, " ,", &cursor), "one");
    EXPECT_STREQ(splittoken(nullptr, " ,", &cursor), "two");
    EXPECT_STREQ(splittoken(nullptr, " ,", &cursor), "three");
    // The call that returned the last word has already cleared the cursor, with no extra call
    // needed.
    EXPECT_EQ(cursor, nullptr);
}

// Only a whole ".." component is refused, so a..b passes. A leading slash of either kind is
// refused, and so is a letter followed by a colon; 1:x passes because a digit is no drive letter.
TEST(PathHelpers, PathIsSafe) {
    struct Case {
        const char* name;
        int32_t expected;
    } cases[] = {
        {"maps/e1l1.map", 1}, {"a..b/c", 1},  {"..", 0},      {"a/../b", 0},   {"a\\..\\b", 0},
        {"/etc/passwd", 0},   {"\\x", 0},     {"C:x.map", 0}, {"x:", 0},       {"1:x", 1},      {"./f", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(pathissafe(c.name), c.expected) << c.name;
}

// A result of 1 means that the new entry was not taken. B.MAP from source 7 loses to b.map from
// source 5, and a.map from source 3 only ties with A.map, so the first one stays. B.Map from
// source 2 wins, and its spelling, type and source replace those of b.map.
TEST(PathHelpers, AddFileListEntryKeepsTheLowestSource) {
    filelistentry_t* list = nullptr;
    struct Step {
        const char* name;
        int32_t type, source, result;
    } steps[] = {
        {"b.map", 1, 5, 0}, {"A.map", 1, 3, 0}, {"C:", 4, 0, 0}, {"B.MAP", 1, 7, 1},
        {"B.Map", 2, 2, 0}, {"c.map", 1, 1, 0}, {"D:", 4, 0, 0}, {"a.map", 1, 3, 1},
    };
    for (const auto& s : steps) EXPECT_EQ(addfilelistentry(&list, s.name, s.type, s.source), s.result) << s.name;
    // The order is by name without regard to case, except that the entries of type 4 follow all
    // the others.
    struct Row {
        const char* name;
        int32_t type, source;
    } expected[] = {{"A.map", 1, 3}, {"B.Map", 2, 2}, {"c.map", 1, 1}, {"C:", 4, 0}, {"D:", 4, 0}};
    filelistentry_t* e = list;
    // Trails one entry behind to check the back links; the first entry must have none.
    filelistentry_t* prev = nullptr;
    for (const auto& r : expected) {
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, r.name);
        EXPECT_EQ(e->type, r.type);
        EXPECT_EQ(e->source, r.source);
        EXPECT_EQ(e->prev, prev);
        prev = e;
        e = e->next;
    }
    EXPECT_EQ(e, nullptr);
    freefilelist(list);
}

// Names passed to touch and folder are relative to the temporary directory. mkdir creates one
// level only, so a parent folder has to be made before its children. A failed ASSERT inside these
// helpers ends the helper, not the calling test.
class Listing : public FileSystemTest {
protected:
    void touch(const std::string& name) { ASSERT_TRUE(support::writefile(dir.file(name), std::string("x"))); }
    void folder(const std::string& name) { ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0); }
    // "name:type:source" for every entry.
    static std::vector<std::string> rows(filelistentry_t* list) {
        std::vector<std::string> out;
        for (filelistentry_t* e = list; e; e = e->next) {
            std::string source = e->source == FILELIST_SOURCE_ZIP     ? "zip"
                                 : e->source == FILELIST_SOURCE_GROUP ? "grp"
                                                                      : std::to_string(e->source);
            out.push_back(std::string(e->name) + ":" + std::to_string(e->type) + ":" + source);
        }
        // Every name has been copied by now, so the caller must not use the list after this.
        freefilelist(list);
        return out;
    }
};

TEST_F(Listing, MergesSourcesWithTheLowestWinning) {
    folder("maps");
    touch("maps/Here.map");
    touch("maps/notes.txt");
    folder("maps/Sub");
    folder("music");
    folder("music/maps");
    touch("music/maps/here.map");
    touch("music/maps/music.map");
    ASSERT_EQ(addsearchpath("music"), 0);
    support::ZipEntry entries[] = {
        {"maps/here.map", {1}, 0, {}, false},   {"maps/zip.map", {1}, 0, {}, false},
        {"maps/deep/x.map", {1}, 0, {}, false}, {"maps/zipdir/", {}, 0, {}, false},
        {"top.map", {1}, 0, {}, false},
    };
    ASSERT_TRUE(support::writefile(dir.file("pack.zip"), support::makezipfile({std::begin(entries), std::end(entries)})));
    ASSERT_EQ(opengroupfile("pack.zip"), 0);

    // Here.map on disk is source 1 and hides the copies in music and in the zip, keeping its own
    // spelling. The other two names exist in one source each. Files in deeper folders, such as
    // maps/deep/x.map, don't appear.
    EXPECT_EQ(rows(listfiles("maps", "*.map", FILELIST_FILE)),
              (std::vector<std::string>{"Here.map:1:1", "music.map:1:2", "zip.map:1:zip"}));
    // zipdir is listed because the zip has an entry for the folder itself; deep is known only from
    // the path of a file and is not listed.
    EXPECT_EQ(rows(listfiles("./maps/", "*", FILELIST_DIRECTORY)),
              (std::vector<std::string>{"..:2:1", "Sub:2:1", "zipdir:2:zip"}));
    // Without the disk the zip's own here.map comes to light, and MAPS still finds maps there.
    EXPECT_EQ(rows(listfiles("MAPS", "*.map", FILELIST_FILE | FILELIST_NODISK)),
              (std::vector<std::string>{"here.map:1:zip", "zip.map:1:zip"}));
    // When nothing matches, the result is a null list.
    EXPECT_EQ(listfiles("maps", "*.none", FILELIST_FILE), nullptr);
}

TEST_F(Listing, RootListsGroupEntriesAndTheMainGroupOnce) {
    folder("addons");
    touch("kovo3d.grp");
    // Same name apart from case in a second source, so only the copy in source 1 may be listed.
    touch("addons/KOVO3D.GRP");
    ASSERT_EQ(addsearchpath("addons"), 0);
    ASSERT_TRUE(support::writegroupfile(dir.file("data.grp"), {{"E1L1.MAP", {1}}, {"README.TXT", {2}}}));
    ASSERT_GE(opengroupfile("data.grp"), 0);
    EXPECT_EQ(rows(listfiles("", "kovo3d.grp", FILELIST_FILE)), (std::vector<std::string>{"kovo3d.grp:1:1"}));
    // A lone slash means the root just as an empty path does, and the group file's entries appear
    // there.
    EXPECT_EQ(rows(listfiles("/", "*.map", FILELIST_FILE)), (std::vector<std::string>{"E1L1.MAP:1:grp"}));
    // No ".." at the root.
    EXPECT_EQ(rows(listfiles("", "add*", FILELIST_DIRECTORY)), (std::vector<std::string>{"addons:2:1"}));
}

TEST_F(Listing, LiteralPathsListOnlyThatDirectory) {
    folder("maps");
    touch("maps/a.map");
    folder("extra");
    folder("extra/maps");
    touch("extra/maps/b.map");
    ASSERT_EQ(addsearchpath("extra"), 0);
    ASSERT_TRUE(support::writefile(dir.file("pack.zip"), support::makezipfile({{"maps/c.map", {1}, 0, {}, false}})));
    ASSERT_EQ(opengroupfile("pack.zip"), 0);
    // One file comes from each source: a.map from the main directory, b.map from extra and c.map
    // from the zip.
    EXPECT_EQ(rows(listfiles("maps", "*.map", FILELIST_FILE)).size(), 3u);
    // From here on the search path and the zip drop out of the listing, which leaves a.map alone.
    literalpaths = 1;
    EXPECT_EQ(rows(listfiles("maps", "*.map", FILELIST_FILE | FILELIST_DRIVE)), (std::vector<std::string>{"a.map:1:1"}));
    EXPECT_EQ(listdrives(), nullptr);  // no drive letters here
}

TEST_F(Listing, DirectoryIterator) {
    folder("d");
    ASSERT_TRUE(support::writefile(dir.file("d/five"), std::string("12345")));
    folder("d/inner");
    // The folder is named d, so the trailing spaces must be ignored.
    directoryiterator_t* it = opendirectory("d  ");
    ASSERT_NE(it, nullptr);
    std::vector<std::string> seen;
    while (directoryentry_t* e = readdirectory(it)) {
        seen.push_back(e->name);
        EXPECT_EQ(e->namelength, std::strlen(e->name));
        if (!std::strcmp(e->name, "five")) {
            EXPECT_EQ(e->size, 5);
            // 0x4000 is the directory bit of a POSIX file mode, clear for a plain file and set for
            // inner below.
            EXPECT_EQ(e->mode & 0x4000, 0);
            EXPECT_GT(e->mtime, 0);
        }
        if (!std::strcmp(e->name, "inner")) {
            EXPECT_NE(e->mode & 0x4000, 0);
        }
    }
    // Reading again after the end must keep returning null.
    EXPECT_EQ(readdirectory(it), nullptr);
    closedirectory(it);
    // The order of reading depends on the file system, so the names are sorted before they are
    // compared.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{".", "..", "five", "inner"}));
    EXPECT_EQ(opendirectory("nowhere"), nullptr);
}

TEST_F(Listing, CanonicalisePathAndFindFileNoCase) {
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    // A relative path is resolved from the current directory. The last component has no trailing
    // slash and is dropped as a file name, so only the folder part remains.
    char path[DIRLIST_MAXPATH + 1] = "sub\\dir\\file.txt";
    ASSERT_EQ(canonicalisepath(path), 0);
    EXPECT_EQ(std::string(path), std::string(cwd) + "/sub/dir/");
    std::strcpy(path, "/abs/./x/../y/name");
    ASSERT_EQ(canonicalisepath(path), 0);
    EXPECT_STREQ(path, "/abs/y/");
    std::string longname(250, 'n');
    std::strcpy(path, longname.c_str());
    // Whether the joined path is too long depends on where the tests run, so the failure is
    // checked only when the directory, a slash and the 250 characters exceed the limit.
    if (std::strlen(cwd) + 1 + longname.size() > size_t(DIRLIST_MAXPATH)) {
        EXPECT_EQ(canonicalisepath(path), -1);
    }

    folder("Data");
    touch("Data/Tiles000.ART");
    char found[4096];
    // The base is kept as given and the name comes back in its spelling on disk, with forward
    // slashes. A folder counts as a match too, so data finds Data. A null expected marks a name
    // that must not be found.
    struct Case {
        const char* base;
        const char* name;
        const char* expected;
    } cases[] = {
        {"./", "data/tiles000.art", "./Data/Tiles000.ART"},
        {"", "DATA\\TILES000.art", "Data/Tiles000.ART"},
        {"./", "Data/Tiles000.ART", "./Data/Tiles000.ART"},
        {"./", "data/none", nullptr},
        {"", "data", "Data"},
    };
    for (const auto& c : cases) {
        int32_t r = findfilenocase(c.base, c.name, found, sizeof(found));
        if (c.expected) {
            EXPECT_EQ(r, 0) << c.name;
            EXPECT_STREQ(found, c.expected);
        } else {
            EXPECT_EQ(r, -1) << c.name;
        }
    }
    // The result takes 19 characters and a NUL, against the 5 bytes offered.
    EXPECT_EQ(findfilenocase("./", "data/tiles000.art", found, 5), -1);  // does not fit
}

TEST(SystemHelpers, MemoryFolderAndDescriptor) {
    int32_t memory = systemmemorysize();
    EXPECT_GT(memory, 0);
    char* folder = appdatafolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_GT(std::strlen(folder), 0u);
    // The string belongs to the caller and is released with free.
    std::free(folder);
    support::TempDir dir;
    ASSERT_TRUE(support::writefile(dir.file("f"), std::string("abc")));
    FILE* f = std::fopen(dir.file("f").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(descriptorlength(fileno(f)), 3);
    std::fclose(f);
    // A bad descriptor must give -1, which can't be confused with the length 0 of an empty file.
    EXPECT_EQ(descriptorlength(-1), -1);
}

}  // namespace
