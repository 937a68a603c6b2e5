// Search paths, group files and file handles; see groupfile.h.
#include "platform/groupfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/crc.h"
#include "platform/dirlist.h"
#include "platform/osd.h"
#include "platform/util.h"
#include "platform/zipdir.h"

// Opens files by name from disk folders, ZIP archives or group files and serves them through one
// kind of integer handle. In mode 0, grpopen tries the disk through locatefile, then the archives,
// then the groups from newest to oldest; the handle arrays record which source won, and reads and
// seeks branch on that. Handles into one group share its descriptor, and all archive handles share
// one open entry, so positions are kept per handle and restored when another handle has moved on.
// Groups and search paths must therefore be added before the names they hold are opened.
int32_t literalpaths = 0;
// closeusergroup finds its group by comparing this with the slots' descriptors; -1 means there is
// none.
int32_t usergroupfd = -1;

namespace {

constexpr char kSignature[12] = {'T', 'o', 'l', 'v', 'a', 'n', 'd', 'e', 'r', 'i', 's', 'k'};
// The header is the 12-byte signature and a 4-byte entry count; a directory entry is a 12-byte
// name and a 4-byte size.
constexpr int32_t kHeaderSize = 16;
constexpr int32_t kEntrySize = 16;
constexpr int32_t kNameSize = 12;
// A handle kind below MAXGROUPFILES is a slot number, so MAXGROUPFILES must not grow past 254 or
// slots would collide with these two values.
constexpr uint8_t kDiskHandle = 255;
constexpr uint8_t kZipHandle = 254;

// Letters fold to upper case and "\" to "/" (on this system from the start).
constexpr std::array<uint8_t, 256> kFold = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; i++) t[size_t(i)] = uint8_t(i);
    for (int c = 'a'; c <= 'z'; c++) t[size_t(c)] = uint8_t(c - 'a' + 'A');
    t['\\'] = '/';
    return t;
}();

// The cast matters where char is signed: a byte of 128 or more would otherwise be a negative
// index.
inline bool isseparator(char c) { return kFold[uint8_t(c)] == '/'; }

// Owns its descriptor and both arrays but has no destructor, so a plain copy shares them and
// freeslot must run on just one copy. The size of entry i is offsets[i + 1] - offsets[i]: sizes 10
// and 5 are held as 0, 10, 15.
struct groupslot {
    int fd = -1;
    int32_t count = 0;
    char (*names)[kNameSize + 1] = nullptr;  // zero-terminated, at most 12 characters
    int32_t* offsets = nullptr;              // count + 1 running sums from the data start
    int32_t position = 0;                    // where the descriptor stands, from the data start
    // With 2 entries the data starts at 16 + 2 * 16 = 48.
    int64_t datastart() const { return kHeaderSize + int64_t(kEntrySize) * count; }
};
// Slots 0 to groupcount - 1 are in use without gaps, in the order of opening.
groupslot groups[MAXGROUPFILES];
int32_t groupcount = 0;

std::array<uint8_t, MAXOPENFILES> handlekinds{};
// What the value means depends on the kind: a descriptor for a disk file, the entry index for a
// group, and a mere in-use mark for an archive. In all cases -1 means the handle is free.
std::array<int32_t, MAXOPENFILES> handlefds = [] {
    std::array<int32_t, MAXOPENFILES> a{};
    a.fill(-1);
    return a;
}();
// The read position within a group entry. For an archive handle it is the position saved when the
// entry was released, and is stale while that handle is the owner; disk files use the descriptor's
// own position.
std::array<int32_t, MAXOPENFILES> handlepos{};
// Kept so that claimzipentry can open an archive entry again after another handle has displaced
// it.
char handlenames[MAXOPENFILES][ZIPDIR_MAXNAME + 1];
// The handle whose entry the archive layer has open at present, or -1.
int32_t zipentryhandle = -1;

// Newest last; searched from the back.
std::vector<std::string> searchpaths;

// Reads until count bytes, the end of the file or an error; a short read
// from the system (a signal, a slow device) is continued. -1 on an error
// before any byte.
ssize_t readupto(int fd, void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t got = read(fd, static_cast<uint8_t*>(buffer) + done, count - done);
        // A signal that interrupts the read before any data arrives is not an error, so the read
        // is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done > 0 ? ssize_t(done) : -1;
        if (got == 0) break;
        done += size_t(got);
    }
    return ssize_t(done);
}

bool validhandle(int32_t h) { return h >= 0 && h < MAXOPENFILES && handlefds[size_t(h)] != -1; }

// Resetting the slot makes a second call harmless: the pointers are then null and the descriptor
// is -1.
void freeslot(groupslot& g) {
    std::free(g.names);
    std::free(g.offsets);
    if (g.fd >= 0) close(g.fd);
    g = groupslot{};
}

// A full read of n bytes.
bool readall(int fd, void* buffer, size_t n) { return readupto(fd, buffer, n) == ssize_t(n); }

// A group entry's name against a wanted name, through the fold table, within 12 characters.
bool groupnamematches(const char* entry, const char* name) {
    for (int32_t i = 0; i < kNameSize; i++) {
        if (kFold[uint8_t(entry[i])] != kFold[uint8_t(name[i])]) return false;
        // Both characters are equal here, so a zero in the name ends both texts. If all 12 match,
        // the name must end there too: the entry "ABCDEFGH.EXT" does not match "ABCDEFGH.EXTRA".
        if (!name[i]) return true;
    }
    return name[kNameSize] == 0;
}

// The archive handle h holds the archive layer's open file; false when its entry is gone.
bool claimzipentry(int32_t h) {
    if (zipentryhandle == h) return true;
    // Saves the present owner's position before its entry is closed; without this its next read
    // would resume at the wrong place.
    grpreleasezipentry();
    if (!openzipentry(handlenames[h])) return false;
    zipentryhandle = h;
    // Takes the reopened entry back to where this handle had stopped.
    zipdirseek(handlepos[size_t(h)]);
    return true;
}

int32_t freehandle() {
    // Handles are given out from the highest number down.
    for (int32_t h = MAXOPENFILES - 1; h >= 0; h--)
        if (handlefds[size_t(h)] == -1) return h;
    return -1;
}

const char* skipseparators(const char* name) {
    while (*name && isseparator(*name)) name++;
    return name;
}

// A disk path found for the name, as its components are on disk; false when none.
bool findunder(const char* base, const std::string& name, std::string& found) {
    char path[4096];
    if (findfilenocase(base, name.c_str(), path, sizeof(path)) != 0) return false;
    found = path;
    return true;
}

}  // namespace

int32_t addsearchpath(const char* path) {
    // The results differ by cause: -2 for an empty path or one that can't be found, -1 for
    // something that is not a folder.
    if (!path || !*path) return -2;
    std::string found;
    if (!findunder("", path, found)) return -2;
    struct stat st;
    if (stat(found.c_str(), &st) != 0) return -2;
    if (!S_ISDIR(st.st_mode)) return -1;
    // Stored with a closing separator, the same form as the "./" that locatefile passes as a base.
    if (!isseparator(found.back())) found += '/';
    searchpaths.push_back(found);
    logprintf("addsearchpath(): Added %s\n", found.c_str());
    return 0;
}

const char* searchpath(int32_t index) {
    if (index < 0 || size_t(index) >= searchpaths.size()) return nullptr;
    // Index 0 is the newest path: with three paths it picks element 2. The text belongs to the
    // list and must not be kept across a change to it.
    return searchpaths[searchpaths.size() - 1 - size_t(index)].c_str();
}

int locatefile(const char* name, char** outpath) {
    // On success the caller owns the path in *outpath and must free it; when nothing is found
    // *outpath is left as it was.
    if (!name || !outpath) return -1;
    std::string found;
    // A name as given may not reach outside the game's folders; the normalised form below
    // never can, as it has no leading separator and no "..".
    if (literalpaths && *name && pathissafe(name) && findunder("", name, found)) {
        *outpath = strdup(found.c_str());
        return *outpath ? 0 : -1;
    }
    std::string copy(skipseparators(name));
    if (normalisepath(copy.data(), 0) < 0) return -1;
    // normalisepath works on the characters in place, so the string's length has to be brought
    // back in line with the new terminator.
    copy.resize(std::strlen(copy.c_str()));
    if (copy.empty()) return -1;
    // The current folder comes before the search paths, which are then tried newest first until
    // one has the file.
    bool hit = findunder("./", copy, found);
    for (int32_t i = 0; !hit && searchpath(i); i++) hit = findunder(searchpath(i), copy, found);
    if (!hit) return -1;
    *outpath = strdup(found.c_str());
    return *outpath ? 0 : -1;
}

FILE* fopenlocated(const char* name, const char* mode) {
    // Accepts r, w or a, followed by "+", "b" and "t" in any order: "rb+" opens with O_RDWR and
    // reaches fdopen as "r+".
    if (!mode) return nullptr;
    int flags;
    bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
        case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
        case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: return nullptr;
    }
    for (const char* p = mode + 1; *p; p++)
        if (*p != '+' && *p != 'b' && *p != 't') return nullptr;
    // Text and binary are the same here: the "t" is dropped for fdopen.
    char streammode[4] = {mode[0], 0, 0, 0};
    if (plus) streammode[1] = '+';
    int fd = openlocated(name, flags, S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, streammode);
    // The stream takes over the descriptor only when fdopen succeeds; on failure it must be closed
    // here.
    if (!f) close(fd);
    return f;
}

int openlocated(const char* name, int flags, int permissions) {
    char* path = nullptr;
    // A name that locatefile does not find fails at this point whatever the flags are, before open
    // is reached.
    if (locatefile(name, &path) != 0) return -1;
    // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
    int fd = open(path, flags | O_CLOEXEC, permissions);
    std::free(path);
    return fd;
}

namespace {

// Describes the latest opengroupfile call, which clears it first. It stays empty when the file was
// not found, so a caller can tell a missing file from a damaged one.
std::string grouperror;

// A group file that exists but can't be used: the reason is logged and kept.
int32_t refusegroup(const char* name, const char* reason) {
    grouperror = reason;
    logprintf("Group file %s is damaged: %s.\n", name, reason);
    return -1;
}

}  // namespace

const char* groupfileerror() { return grouperror.c_str(); }

// Returns the group's descriptor, which also identifies its slot, 0 for a ZIP archive, or -1 on
// failure.
int32_t opengroupfile(const char* name) {
    grouperror.clear();
    char* path = nullptr;
    if (locatefile(name, &path) != 0) return -1;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // The reason is taken before the log call, which could change errno.
        grouperror = std::strerror(errno);
        logprintf("Group file %s could not be opened: %s.\n", name, grouperror.c_str());
        std::free(path);
        return -1;
    }
    uint8_t magic[4];
    // A file that starts with the ZIP signature goes to the archive layer and takes no group slot,
    // which is why the slot limit is tested only afterwards.
    if (readall(fd, magic, 4) && magic[0] == 0x50 && magic[1] == 0x4B && magic[2] == 0x03 && magic[3] == 0x04) {
        close(fd);
        int32_t result = zipdiraddarchive(path) == 0 ? 0 : -1;
        std::free(path);
        return result == 0 ? 0 : refusegroup(name, "its ZIP directory can't be read");
    }
    std::free(path);
    if (groupcount == MAXGROUPFILES) {
        close(fd);
        return -1;
    }

    groupslot g;
    g.fd = fd;
    uint8_t header[kHeaderSize];
    struct stat st;
    // The signature test above has already read 4 bytes, so the header has to be read from the
    // start again.
    if (lseek(fd, 0, SEEK_SET) != 0 || !readall(fd, header, kHeaderSize) ||
        std::memcmp(header, kSignature, sizeof(kSignature)) != 0 || fstat(fd, &st) != 0) {
        freeslot(g);
        return refusegroup(name, "it does not begin as a group file");
    }
    // The directory and every entry must lie within the file.
    int64_t count = int32_t(getleu32(header + 12));
    int64_t length = int64_t(st.st_size);
    // Worked out in 64 bits so that a huge count can't wrap around. A count of 3 needs 16 + 48 =
    // 64 bytes; one with the top bit set is negative and refused.
    if (count < 0 || kHeaderSize + kEntrySize * count > length) {
        freeslot(g);
        return refusegroup(name, "its directory runs past the end of the file");
    }
    g.count = int32_t(count);
    // The extra byte keeps the request above zero for a group without entries, where malloc may
    // return null and would look like a lack of memory.
    auto* directory = static_cast<uint8_t*>(std::malloc(size_t(kEntrySize * count) + 1));
    g.names = static_cast<char(*)[kNameSize + 1]>(std::malloc(size_t(count) * (kNameSize + 1) + 1));
    g.offsets = static_cast<int32_t*>(std::malloc(size_t(count + 1) * sizeof(int32_t)));
    if (!directory || !g.names || !g.offsets) FatalError("Not enough memory for file grouping system");
    bool ok = readall(fd, directory, size_t(kEntrySize * count));
    int64_t total = 0;
    for (int32_t i = 0; ok && i < g.count; i++) {
        const uint8_t* e = directory + kEntrySize * i;
        std::memcpy(g.names[i], e, kNameSize);
        g.names[i][kNameSize] = 0;
        int32_t size = int32_t(getleu32(e + kNameSize));
        g.offsets[i] = int32_t(total);
        total += size;
        // Tested after each entry, so the sum stored for the next one fits 32 bits. With sizes 10
        // and 5 the data starts at 48 and the file needs at least 63 bytes.
        if (size < 0 || g.datastart() + total > length || g.datastart() + total > INT32_MAX) ok = false;
    }
    std::free(directory);
    if (!ok) {
        freeslot(g);
        return refusegroup(name, "its entries run past the end of the file");
    }
    // The closing sum gives the last entry its size.
    g.offsets[g.count] = int32_t(total);
    // Having read the header and directory in full, the descriptor now stands exactly at the data
    // start.
    g.position = 0;
    // The table's copy becomes the owner, so g must not be freed after this.
    groups[groupcount++] = g;
    return fd;
}

void closeallgroups() {
    for (int32_t s = groupcount - 1; s >= 0; s--) freeslot(groups[s]);
    groupcount = 0;
    // Open handles into groups would point at slots that no longer exist, so they become free;
    // disk and archive handles stay open.
    for (int32_t h = 0; h < MAXOPENFILES; h++)
        if (handlefds[size_t(h)] != -1 && handlekinds[size_t(h)] < MAXGROUPFILES) handlefds[size_t(h)] = -1;
}

void closeusergroup() {
    int32_t slot = groupcount - 1;
    while (slot >= 0 && groups[slot].fd != usergroupfd) slot--;
    if (slot < 0 || usergroupfd < 0) return;
    freeslot(groups[slot]);
    for (int32_t s = slot; s + 1 < groupcount; s++) groups[s] = groups[s + 1];
    // Its arrays and descriptor now belong to the slot before it, or were already freed, so it is
    // reset without freeslot.
    groups[groupcount - 1] = groupslot{};
    groupcount--;
    for (int32_t h = 0; h < MAXOPENFILES; h++) {
        uint8_t& kind = handlekinds[size_t(h)];
        if (handlefds[size_t(h)] == -1 || kind >= MAXGROUPFILES) continue;
        // Handles into the closed group become free, and those into later slots follow the shift:
        // with slot 1 closed, kind 3 becomes 2.
        if (kind == slot) handlefds[size_t(h)] = -1;
        else if (kind > slot) kind--;
    }
}

uint32_t groupfilescrc() {
    if (groupcount == 0) return 0;
    crc32maketable();
    uint32_t value;
    // One running value covers all groups in slot order, so the same files opened in another order
    // give another result. ZIP archives are not part of it.
    crc32reset(&value);
    uint8_t buffer[65536];
    for (int32_t s = 0; s < groupcount; s++) {
        // Reads at an offset leave the descriptor, and so the slot's position, unchanged.
        off_t at = 0;
        ssize_t got;
        while ((got = pread(groups[s].fd, buffer, sizeof(buffer), at)) > 0) {
            crc32update(buffer, size_t(got), &value);
            at += got;
        }
    }
    return crc32result(&value);
}

int32_t reportmissingfile(const char* name) {
    if (!name) return 1;
    // Longer names skip the search and are reported as missing.
    if (std::strlen(name) <= size_t(DIRLIST_MAXPATH)) {
        int32_t saved = literalpaths;
        // Lets the name count as given too, if pathissafe accepts it; the caller's setting is put
        // back right after the search.
        literalpaths = 1;
        char* path = nullptr;
        int found = locatefile(name, &path);
        literalpaths = saved;
        std::free(path);
        if (found == 0) return 0;
        // Not on disk, so the archives are asked; group entries are not looked at.
        zipdirfindbegin(name);
        char match[ZIPDIR_FINDNAMESIZE];
        if (zipdirfindnext(match, sizeof(match))) return 0;
    }
    logprintf("Error: file \"%s\" does not exist\n", name);
    return 1;
}

int32_t groupfilecount() { return groupcount; }

int32_t groupentrycount(int32_t slot) { return slot >= 0 && slot < groupcount ? groups[slot].count : 0; }

const char* groupentryname(int32_t slot, int32_t index) {
    if (slot < 0 || slot >= groupcount || index < 0 || index >= groups[slot].count) return nullptr;
    // The text belongs to the slot and lasts until its group is closed.
    return groups[slot].names[index];
}

int32_t grpopen(const char* name, int32_t mode) {
    int32_t h = freehandle();
    // The code below uses h as an index, so it relies on FatalError not returning.
    if (h < 0) FatalError("TOO MANY FILES OPEN IN FILE GROUPING SYSTEM!");
    if (!name) return -1;
    size_t hs = size_t(h);

    if (mode == 0) {
        char* path = nullptr;
        if (locatefile(name, &path) == 0) {
            int fd = open(path, O_RDONLY | O_CLOEXEC);
            std::free(path);
            struct stat st;
            // A directory of that name passes the existence test but is no file.
            if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
                close(fd);
                fd = -1;
            }
            if (fd >= 0) {
                handlekinds[hs] = kDiskHandle;
                handlefds[hs] = fd;
                handlepos[hs] = 0;
                return h;
            }
        }
    }

    name = skipseparators(name);
    // The archive layer holds one open entry, so the present one is given up first. Its handle
    // stays valid and reopens the entry when next used.
    grpreleasezipentry();
    // The length test must come first, as the strcpy below writes into a buffer of ZIPDIR_MAXNAME
    // + 1 bytes.
    if (mode == 0 && std::strlen(name) <= size_t(ZIPDIR_MAXNAME) && openzipentry(name)) {
        handlekinds[hs] = kZipHandle;
        handlefds[hs] = 1;
        handlepos[hs] = 0;
        std::strcpy(handlenames[hs], name);
        zipentryhandle = h;
        return h;
    }

    // Mode 0 goes from the newest group to the oldest, for instance 2, 1, 0; any other mode looks
    // in slot 0 alone. Without groups s starts at -1 and the loop is skipped.
    for (int32_t s = mode == 0 ? groupcount - 1 : (groupcount > 0 ? 0 : -1); s >= 0; s--) {
        const groupslot& g = groups[s];
        // Searched from the end, so of two entries with the same name the later one wins.
        for (int32_t i = g.count - 1; i >= 0; i--) {
            if (!groupnamematches(g.names[i], name)) continue;
            handlekinds[hs] = uint8_t(s);
            handlefds[hs] = i;
            handlepos[hs] = 0;
            return h;
        }
    }
    return -1;
}

// A free handle answers as one whose group was closed: reads give 0 bytes,
// its length is 0, and seek and tell give -1.
int32_t grpread(int32_t h, void* buffer, int32_t count) {
    if (!validhandle(h)) return 0;
    if (count <= 0 || !buffer) return 0;
    size_t hs = size_t(h);
    uint8_t kind = handlekinds[hs];
    if (kind == kDiskHandle) {
        ssize_t got = readupto(handlefds[hs], buffer, size_t(count));
        return got < 0 ? -1 : int32_t(got);
    }
    if (kind == kZipHandle) {
        if (!claimzipentry(h)) return 0;
        return zipdirread(buffer, count);
    }
    if (kind >= groupcount) return 0;
    groupslot& g = groups[kind];
    int32_t entry = handlefds[hs];
    int32_t size = g.offsets[entry + 1] - g.offsets[entry];
    int32_t pos = handlepos[hs];
    if (pos >= size) return 0;
    // With size 10 and position 8, a request for 5 bytes is cut to 2, so a read can't run into the
    // next entry.
    if (count > size - pos) count = size - pos;
    int32_t at = g.offsets[entry] + pos;
    // Another handle may have moved the shared descriptor. Reading one entry straight through
    // needs no seek, as the two values stay equal.
    if (at != g.position) {
        if (lseek(g.fd, off_t(g.datastart() + at), SEEK_SET) < 0) return 0;
        g.position = at;
    }
    ssize_t got = readupto(g.fd, buffer, size_t(count));
    if (got < 0) {
        g.position = -1;  // unknown: the next read seeks
        return 0;
    }
    handlepos[hs] += int32_t(got);
    g.position += int32_t(got);
    return int32_t(got);
}

int32_t grpseek(int32_t h, int32_t offset, int32_t whence) {
    if (!validhandle(h) || whence < 0 || whence > 2) return -1;
    size_t hs = size_t(h);
    uint8_t kind = handlekinds[hs];
    if (kind == kDiskHandle) {
        off_t r = lseek(handlefds[hs], offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
        return r < 0 || r > INT32_MAX ? -1 : int32_t(r);
    }
    int64_t base;
    int64_t limit = INT32_MAX;
    if (kind == kZipHandle) {
        if (!claimzipentry(h)) return -1;
        limit = zipdirlength();
        // The owner's live position is in the archive layer, not in handlepos.
        base = whence == 0 ? 0 : whence == 1 ? zipdirtell() : limit;
    } else {
        if (kind >= groupcount) return -1;
        const groupslot& g = groups[kind];
        int32_t entry = handlefds[hs];
        base = whence == 0 ? 0 : whence == 1 ? handlepos[hs] : g.offsets[entry + 1] - g.offsets[entry];
    }
    // Never before the entry's start; archive entries also never past their end.
    int64_t pos = base + offset;
    // In a 10-byte entry, offset -4 from the end gives 6 and offset -20 gives 0. A group entry may
    // be placed past its end, where grpread returns 0.
    if (pos < 0) pos = 0;
    if (pos > limit) pos = limit;
    if (kind == kZipHandle) return zipdirseek(int32_t(pos));
    handlepos[hs] = int32_t(pos);
    return int32_t(pos);
}

int32_t grptell(int32_t h) {
    if (!validhandle(h)) return -1;
    size_t hs = size_t(h);
    uint8_t kind = handlekinds[hs];
    if (kind == kDiskHandle) {
        off_t r = lseek(handlefds[hs], 0, SEEK_CUR);
        return r < 0 || r > INT32_MAX ? -1 : int32_t(r);
    }
    // Even asking for the position may reopen this entry and displace the handle that had the
    // archive layer.
    if (kind == kZipHandle) return claimzipentry(h) ? zipdirtell() : -1;
    if (kind >= groupcount) return -1;
    return handlepos[hs];
}

int32_t grplength(int32_t h) {
    if (!validhandle(h)) return 0;
    size_t hs = size_t(h);
    uint8_t kind = handlekinds[hs];
    if (kind == kDiskHandle) return descriptorlength(handlefds[hs]);
    if (kind == kZipHandle) return claimzipentry(h) ? zipdirlength() : 0;
    if (kind >= groupcount) return 0;
    const groupslot& g = groups[kind];
    int32_t entry = handlefds[hs];
    return g.offsets[entry + 1] - g.offsets[entry];
}

void grpclose(int32_t h) {
    if (!validhandle(h)) return;
    size_t hs = size_t(h);
    if (handlekinds[hs] == kDiskHandle) close(handlefds[hs]);
    // If another handle is the owner, this one's entry is already closed and the open one must be
    // left alone. A group handle has nothing to close, since the descriptor belongs to the slot.
    if (handlekinds[hs] == kZipHandle && zipentryhandle == h) {
        zipdirclose();
        zipentryhandle = -1;
    }
    handlefds[hs] = -1;
}

void grpreleasezipentry() {
    if (zipentryhandle < 0) return;
    int32_t owner = zipentryhandle;
    zipentryhandle = -1;
    // The position has to be read before zipdirclose, while the entry is still open.
    handlepos[size_t(owner)] = zipdirtell();
    zipdirclose();
}

void resetfilesystem() {
    // Handles go first, while their kinds still match the slots and the archive entry they refer
    // to.
    for (int32_t h = 0; h < MAXOPENFILES; h++) grpclose(h);
    closeallgroups();
    zipentryhandle = -1;
    zipdirclose();
    zipdirfree();
    searchpaths.clear();
    literalpaths = 0;
    usergroupfd = -1;
}
