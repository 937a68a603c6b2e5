// ZIP archives; see zipdir.h.
#include "platform/zipdir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/dirlist.h"
#include "platform/groupfile.h"
#include "platform/inflate.h"

namespace {

// Indexes the entries of registered ZIP archives by name and reads them, or plain disk files,
// through one shared open-file slot. Registering an archive walks its central directory into a
// record list with hash buckets; a lookup follows a bucket, and opening a record reopens the
// archive by its stored path and checks the local header. Reads then go to the stored bytes or
// through the inflater, depending on the method. A separate search state lists matching disk names
// first and archive records after them. The slot, inflater, records and search are globals without
// locks, so opening a file ends the previous one.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr int32_t kLocalSize = 30;
constexpr int32_t kCentralSize = 46;
constexpr int32_t kEndSize = 22;
constexpr uint16_t kFlagEncrypted = 1;
constexpr uint16_t kFlagDataDescriptor = 8;


// One entry of the directory. All entries form one list, newest first (index order
// reversed); next links the entries of one hash bucket.
struct ziprecord {
    // Index of the next older record in the same bucket; -1 ends the chain.
    int32_t next;
    int32_t archive;       // index into archives
    uint32_t localoffset;  // of the local header
    uint32_t compressedsize;
    uint32_t uncompressedsize;
    std::string name;
};

std::vector<std::string> archives;
std::vector<ziprecord> records;
int32_t buckets[256];
bool bucketsready = false;

// Letter case and slash direction are folded away here, so "maps/a.map" and "MAPS\A.MAP" are one
// name. Both hashname and samename must use this same folding, or equal names would land in
// different buckets.
inline int foldchar(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c == '/') return '\\';
    return c;
}

// The result wraps at 8 bits, which keeps it inside the 256 buckets. For "ab": 'A' gives 65, then
// 66 - 3 * 65 = -129, which wraps to 127.
uint8_t hashname(const char* name) {
    uint8_t h = 0;
    for (const char* p = name; *p; p++) h = uint8_t(foldchar(uint8_t(*p)) - 3 * h);
    return h;
}

bool samename(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (foldchar(uint8_t(*a)) != foldchar(uint8_t(*b))) return false;
    // True when both names ended together; a name that is a mere prefix of the other fails here.
    return *a == *b;
}

// Static storage starts as zeros, and 0 is a valid record index, so the buckets must be set to -1
// before the first lookup or insertion. zipdirfree clears the flag to have this done again.
void readybuckets() {
    if (bucketsready) return;
    for (int32_t& b : buckets) b = -1;
    bucketsready = true;
}

// Returns a record index or -1. One leading '|' is skipped, since it marks archive names and is
// not part of the stored name. New records go to the head of their bucket, so among equal names
// the one added last wins.
int32_t findrecord(const char* name) {
    readybuckets();
    if (*name == '|') name++;
    for (int32_t r = buckets[hashname(name)]; r >= 0; r = records[size_t(r)].next)
        if (samename(records[size_t(r)].name.c_str(), name)) return r;
    return -1;
}

// Uses fstat, so the stream position stays where it was. On failure the -1 makes the callers'
// bounds checks against the size fail.
int64_t filelength(FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return -1;
    return int64_t(st.st_size);
}

bool readexact(FILE* f, void* buffer, size_t n) { return std::fread(buffer, 1, n, f) == n; }

// The open-file state: one disk file or archive entry at a time.
struct openfile {
    FILE* stream = nullptr;
    // 0 for stored entries and plain disk files, 8 for deflated entries.
    int32_t method = 0;
    int64_t dataoffset = 0;
    int32_t compressedsize = 0;
    int32_t compressedread = 0;
    int32_t length = 0;
    // Where the next read starts, counted in uncompressed bytes; zipdirseek changes this and
    // leaves the stream alone.
    int32_t position = 0;
    int32_t streamposition = 0;  // stored data: where the stream stands, from the data offset
    bool started = false;        // deflated data: decoding has begun
};
openfile current;
inflater_t inflater;

// Compressed bytes of the open entry, never beyond its compressed size.
int32_t readcompressed(void*, uint8_t* buffer, int32_t capacity) {
    int32_t left = current.compressedsize - current.compressedread;
    int32_t n = capacity < left ? capacity : left;
    if (n <= 0) return 0;
    size_t got = std::fread(buffer, 1, size_t(n), current.stream);
    current.compressedread += int32_t(got);
    return int32_t(got);
}

void restartinflate() {
    // If decoding has begun but no compressed byte was taken yet, the stream still stands at the
    // data start and needs no seek.
    if (current.compressedread > 0 || !current.started) std::fseek(current.stream, long(current.dataoffset), SEEK_SET);
    current.compressedread = 0;
    inflatebegin(&inflater, nullptr, 0, readcompressed, nullptr);
    current.started = true;
}

// Serves a read at the current position from a decoder that can only run forwards. Bytes already
// decoded come from its window, the rest is decoded now. With 1000 bytes decoded, a read of 300 at
// 900 copies 100 from the window and decodes 200. Returns count, or -1 on damaged data with the
// position unchanged.
int32_t readdeflated(uint8_t* out, int32_t count) {
    int32_t pos = current.position;
    int32_t end = pos + count;
    // The inflater is shared between entries, so an entry not yet started must not use what it
    // holds. A position older than the window can only be reached by decoding again from the
    // start.
    if (!current.started || pos < inflater.decoded - INFLATE_WINDOW) restartinflate();
    int32_t done = 0;
    if (pos < inflater.decoded) {
        int32_t n = int32_t((end < inflater.decoded ? end : inflater.decoded) - pos);
        if (inflatewindowcopy(&inflater, pos, out, n) < 0) return -1;
        done = n;
    }
    if (pos + done < end) {
        int64_t skip = pos + done - inflater.decoded;
        // After a forward seek the bytes in between still have to be decoded; the null output
        // discards them.
        if (skip > 0 && inflateread(&inflater, nullptr, int32_t(skip)) != skip) return -1;
        int32_t want = end - (pos + done);
        // A stream that ends before the entry's length is damaged too.
        if (inflateread(&inflater, out + done, want) != want) return -1;
    }
    current.position = end;
    return count;
}

struct findstate {
    std::string pattern;
    std::string directory;  // the pattern's directory part, up to its last separator
    std::string diskpath;   // that directory as found on disk
    int32_t state = -1;     // -3 pattern set, -2 disk files, -1 finished, 0.. next record
    DIR* handle = nullptr;
};
findstate finder;

void closefinder() {
    if (finder.handle) closedir(finder.handle);
    finder.handle = nullptr;
}

// Opens a disk file by the name as given (its letter case aside).
FILE* opendiskfile(const char* name) {
    if (!pathissafe(name)) return nullptr;
    char path[4096];
    if (findfilenocase("", name, path, sizeof(path)) != 0) return nullptr;
    FILE* f = std::fopen(path, "rbe");
    if (!f) return nullptr;
    struct stat st;
    // Directories and other special files are refused, and so are sizes that the 32-bit length and
    // position cannot hold.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
        std::fclose(f);
        return nullptr;
    }
    // Overwrites the slot without closing it: zipdiropen has called zipdirclose first, otherwise
    // the old stream would leak.
    current = openfile{};
    current.stream = f;
    current.length = int32_t(st.st_size);
    return f;
}

// Opens the entry of a record; null when its header, sizes or method are wrong.
FILE* openrecord(const ziprecord& r) {
    FILE* f = std::fopen(archives[size_t(r.archive)].c_str(), "rbe");
    if (!f) return nullptr;
    uint8_t h[kLocalSize];
    int64_t total = filelength(f);
    if (std::fseek(f, long(r.localoffset), SEEK_SET) != 0 || !readexact(f, h, kLocalSize) ||
        getleu32(h) != kLocalSignature) {
        std::fclose(f);
        return nullptr;
    }
    uint16_t flags = getleu16(h + 6);
    uint16_t method = getleu16(h + 8);
    uint32_t compressed = getleu32(h + 18);
    uint32_t uncompressed = getleu32(h + 22);
    // With a data descriptor the local sizes are zero; the central directory has them.
    if (flags & kFlagDataDescriptor) {
        compressed = r.compressedsize;
        uncompressed = r.uncompressedsize;
    }
    // The name and extra lengths come from the local header, because its extra field may differ in
    // size from the central one. A header at 1000 with a 12-byte name and no extra field puts the
    // data at 1000 + 30 + 12 = 1042.
    int64_t data = int64_t(r.localoffset) + kLocalSize + getleu16(h + 26) + getleu16(h + 28);
    uint32_t stored = method == 0 ? uncompressed : compressed;
    // The sizes are held to what the archive can really hold: a stored entry
    // to its bytes in the file, a deflated one to the most its compressed
    // bytes can expand to, so no caller allocates for a false claim.
    constexpr int64_t kMostDeflateExpansion = 1032;
    if ((method != 0 && method != 8) || (flags & kFlagEncrypted) || uncompressed > uint32_t(INT32_MAX) || compressed > uint32_t(INT32_MAX) ||
        data + int64_t(stored) > total || (method == 8 && int64_t(uncompressed) > int64_t(compressed) * kMostDeflateExpansion)) {
        std::fclose(f);
        return nullptr;
    }
    current = openfile{};
    current.stream = f;
    current.method = method;
    current.dataoffset = data;
    current.compressedsize = int32_t(compressed);
    current.length = int32_t(uncompressed);
    // The stream stands just after the fixed header, not at the data; -1 never equals a position,
    // so the first stored read is forced to seek.
    current.streamposition = -1;
    if (method == 8) inflatemaketables();
    return f;
}

}  // namespace

// Returns 0 when the directory was walked, -1 when the file cannot be opened or its directory
// cannot be located. Records keep an index to the path, and the file itself is closed again before
// returning.
int32_t zipdiraddarchive(const char* path) {
    if (!path) return -1;
    readybuckets();
    FILE* f = std::fopen(path, "rbe");
    if (!f) return -1;
    int64_t total = filelength(f);
    int32_t archive;
    try {
        archives.emplace_back(path);
        archive = int32_t(archives.size() - 1);
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        return -1;
    }

    // The end record, when it is the last 22 bytes; else the chain of local headers.
    int64_t count = 0;
    uint8_t end[kEndSize];
    if (total >= kEndSize && std::fseek(f, long(total - kEndSize), SEEK_SET) == 0 && readexact(f, end, kEndSize) &&
        getleu32(end) == kEndSignature) {
        count = getleu16(end + 10);
        uint32_t directory = getleu32(end + 16);
        // The claimed entries must fit between the directory's start and the end of the file, at
        // 46 bytes each at least: 10 entries need 460 bytes.
        if (directory > total || count * kCentralSize > total - int64_t(directory) ||
            std::fseek(f, long(directory), SEEK_SET) != 0) {
            std::fclose(f);
            return -1;
        }
    } else {
        std::fseek(f, 0, SEEK_SET);
        for (;;) {
            uint8_t h[kLocalSize];
            if (!readexact(f, h, 4)) {
                std::fclose(f);
                return -1;
            }
            uint32_t signature = getleu32(h);
            if (signature == kCentralSignature) {
                // Steps back over the signature, since the loop below reads each central header
                // whole.
                std::fseek(f, -4, SEEK_CUR);
                break;
            }
            if (signature != kLocalSignature || !readexact(f, h + 4, kLocalSize - 4)) {
                std::fclose(f);
                return -1;
            }
            int64_t skip = int64_t(getleu16(h + 26)) + getleu16(h + 28) + getleu32(h + 18);
            int64_t here = std::ftell(f);
            if (here + skip > total || std::fseek(f, long(here + skip), SEEK_SET) != 0) {
                std::fclose(f);
                return -1;
            }
            count++;
        }
    }

    for (int64_t i = 0; i < count; i++) {
        uint8_t h[kCentralSize];
        // A damaged or short directory ends the walk but keeps the records read so far, and the
        // call still succeeds.
        if (!readexact(f, h, kCentralSize) || getleu32(h) != kCentralSignature) break;
        uint16_t namelength = getleu16(h + 28);
        char name[65536];
        if (!readexact(f, name, namelength)) break;
        name[namelength] = 0;
        // Moves past the extra field and comment before the name is judged, so that a skipped
        // entry leaves the stream at the next header.
        if (std::fseek(f, long(getleu16(h + 30)) + getleu16(h + 32), SEEK_CUR) != 0) break;
        // Names this layer cannot hold, and entries outside the file, are left out.
        size_t length = std::strlen(name);
        uint32_t offset = getleu32(h + 42);
        if (length == 0 || length > size_t(ZIPDIR_MAXNAME) || int64_t(offset) + kLocalSize > total) continue;
        try {
            readybuckets();
            uint8_t bucket = hashname(name);
            // The new record links to the old bucket head, and the head changes only after the
            // insertion has succeeded; if the allocation throws, the chain is still intact.
            records.push_back(ziprecord{buckets[bucket], archive, offset, getleu32(h + 20), getleu32(h + 24), name});
            buckets[bucket] = int32_t(records.size() - 1);
        } catch (const std::bad_alloc&) {
            std::fclose(f);
            return -1;
        }
    }
    std::fclose(f);
    return 0;
}

// Returns 1 when found, else 0 with the outputs untouched. The archive pointer refers to the path
// held in the list, so copy it before adding another archive or calling zipdirfree.
int32_t zipdirlookup(const char* name, const char** archive, int32_t* offset) {
    if (!name) return 0;
    int32_t r = findrecord(name);
    if (r < 0) return 0;
    if (archive) *archive = archives[size_t(records[size_t(r)].archive)].c_str();
    if (offset) *offset = int32_t(records[size_t(r)].localoffset);
    return 1;
}

// A disk file takes precedence over an archive entry unless the name starts with '|'. The previous
// file is closed even when this open fails. The returned stream stays owned by the slot: end it
// with zipdirclose, not fclose, and read through zipdirread, as the raw stream of a deflated entry
// yields compressed bytes.
FILE* zipdiropen(const char* name) {
    if (!name) return nullptr;
    grpreleasezipentry();
    zipdirclose();
    if (name[0] != '|') {
        if (FILE* f = opendiskfile(name)) return f;
    }
    int32_t r = findrecord(name);
    if (r < 0) return nullptr;
    return openrecord(records[size_t(r)]);
}

FILE* openzipentry(const char* name) {
    if (!name) return nullptr;
    // The added bar makes zipdiropen pass over the disk, so the name is looked up in the archives
    // alone.
    char bar[ZIPDIR_MAXNAME + 5] = "|";
    std::strncat(bar, name, 262);
    return zipdiropen(bar);
}

int32_t zipdirread(void* buffer, int32_t count) {
    if (!current.stream || count < 1 || !buffer) return 0;
    int32_t left = current.length - current.position;
    if (left <= 0) return 0;
    if (count > left) count = left;
    auto* out = static_cast<uint8_t*>(buffer);
    if (current.method == 8) return readdeflated(out, count);
    // Seeks are carried out here, when data is wanted. After reading 10 bytes both positions are
    // 10; a zipdirseek to 50 leaves the stream's at 10, and this read then moves it to the data
    // offset plus 50.
    if (current.streamposition != current.position) {
        if (std::fseek(current.stream, long(current.dataoffset + current.position), SEEK_SET) != 0) return 0;
        current.streamposition = current.position;
    }
    int32_t got = int32_t(std::fread(out, 1, size_t(count), current.stream));
    current.position += got;
    current.streamposition += got;
    return got;
}

void zipdirclose() {
    if (current.stream) std::fclose(current.stream);
    current = openfile{};
}

int32_t zipdirtell() { return current.stream ? current.position : -1; }
int32_t zipdirlength() { return current.stream ? current.length : 0; }

// Clamps to 0 through the length and returns the position taken, or -1 with nothing open.
int32_t zipdirseek(int32_t position) {
    if (!current.stream) return -1;
    if (position < 0) position = 0;
    if (position > current.length) position = current.length;
    current.position = position;
    return position;
}

int32_t zipdireof() {
    if (!current.stream) return -1;
    return current.position >= current.length ? 1 : 0;
}

int32_t zipdirgetc() {
    uint8_t b;
    return zipdirread(&b, 1) == 1 ? b : -1;
}

// An entry that is open stays readable, as the slot holds its own stream and sizes. The search
// must end, because its state may index a record that is gone.
void zipdirfree() {
    archives.clear();
    archives.shrink_to_fit();
    records.clear();
    records.shrink_to_fit();
    bucketsready = false;
    closefinder();
    finder.state = -1;
}

// A null or overlong pattern becomes an empty one, which makes the first zipdirfindnext report the
// end.
void zipdirfindbegin(const char* pattern) {
    closefinder();
    finder.pattern = pattern && std::strlen(pattern) <= size_t(ZIPDIR_MAXNAME) ? pattern : "";
    finder.state = -3;
}

// Writes one match per call and returns 1, or 0 at the end. The state moves from -3 to the disk
// directory (-2), then down through the record indices to -1. Names too long for the buffer are
// skipped, and a name present in several archives is reported for each.
int32_t zipdirfindnext(char* out, int32_t size) {
    if (!out || size < 2) return 0;
    if (finder.state == -3) {
        if (finder.pattern.empty()) {
            finder.state = -1;
            return 0;
        }
        size_t cut = finder.pattern.find_last_of("/\\");
        finder.directory = cut == std::string::npos ? "" : finder.pattern.substr(0, cut + 1);
        // Starts with the newest record; this stands when no disk directory can be opened.
        finder.state = records.empty() ? -1 : int32_t(records.size() - 1);
        // Disk directories are only searched for names that stay inside the game's folders.
        char path[4096];
        if (pathissafe(finder.pattern.c_str()) &&
            findfilenocase("", finder.directory.empty() ? "." : finder.directory.c_str(), path, sizeof(path)) == 0 &&
            (finder.handle = opendir(path))) {
            finder.diskpath = path;
            finder.state = -2;
        }
    }
    if (finder.state == -2) {
        const char* mask = finder.pattern.c_str() + finder.directory.size();
        while (struct dirent* e = readdir(finder.handle)) {
            // Hidden names (a leading ".") are left out; ".." is a directory like any other.
            if (e->d_name[0] == '.' && std::strcmp(e->d_name, "..") != 0) continue;
            if (!wildcardmatch(e->d_name, mask)) continue;
            struct stat st;
            bool directory = stat((finder.diskpath + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            std::string name = finder.directory + e->d_name + (directory ? "\\" : "");
            if (name.size() + 1 > size_t(size)) continue;
            std::memcpy(out, name.c_str(), name.size() + 1);
            return 1;
        }
        closefinder();
        finder.state = records.empty() ? -1 : int32_t(records.size() - 1);
    }
    while (finder.state >= 0 && size_t(finder.state) < records.size()) {
        const ziprecord& r = records[size_t(finder.state)];
        // Steps on before the test, so that neither a skipped nor a returned record is visited
        // again.
        finder.state--;
        if (!wildcardmatch(r.name.c_str(), finder.pattern.c_str()) || r.name.size() + 2 > size_t(size)) continue;
        out[0] = '|';
        std::memcpy(out + 1, r.name.c_str(), r.name.size() + 1);
        return 1;
    }
    finder.state = -1;
    return 0;
}
