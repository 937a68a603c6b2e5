// The scan of the group files by CRC-32 and the "grpfiles.cache" list.
#include "game/grpscan.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/commandline.h"
#include "platform/crc.h"
#include "platform/dirlist.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "platform/util.h"

// The checksums of the original releases are not known here: only the
// project's own sample group file is listed.
const knowngroup_t knowngroups[MAXKNOWNGROUPS] = {
    {"Kovo Tarsk 3D sample data", SAMPLEGROUPCRC, 0, {0, 0}},
};

// Owned list with the last file scanned at its head. Nodes and names are heap blocks that
// freegroupscan releases, and another scan without that call adds to the entries already here.
foundgroup_t* foundgroups = nullptr;

namespace {

constexpr const char* kMainGroup = "kovo3d.grp";
constexpr const char* kCacheFile = "grpfiles.cache";

// One line of "grpfiles.cache", newest first.
struct groupline {
    groupline* next;
    char name[DIRLIST_MAXPATH + 1];
    int32_t size;
    int32_t mtime;
    uint32_t crc;
};

// The CRC-32 of a whole open file, read in blocks of 8192 bytes.
uint32_t checksumfile(FILE* f) {
    static uint8_t buffer[8192];
    uint32_t crc;
    crc32reset(&crc);
    for (;;) {
        size_t n = std::fread(buffer, 1, sizeof buffer, f);
        crc32update(buffer, n, &crc);
        // A short read ends the loop, so a file of exactly 8192 bytes takes a second, empty read
        // first.
        if (n < sizeof buffer) break;
    }
    return crc32result(&crc);
}

// Records each readable file twice: in foundgroups for the later check, and in lines for the cache
// file. A file that cannot be located, opened or queried is skipped. The caller keeps ownership of
// list and must free lines.
void scanlisting(filelistentry_t* list, groupline** lines) {
    for (filelistentry_t* e = list; e; e = e->next) {
        char* path = nullptr;
        if (locatefile(e->name, &path) != 0) continue;
        FILE* f = std::fopen(path, "rb");
        std::free(path);
        if (!f) continue;
        struct stat st;
        if (fstat(fileno(f), &st) != 0) {
            std::fclose(f);
            continue;
        }
        logprintf(" Checksumming %s...", e->name);
        uint32_t crc = checksumfile(f);
        std::fclose(f);
        logprintf(" Done\n");

        auto* found = static_cast<foundgroup_t*>(SafeMalloc(sizeof(foundgroup_t)));
        size_t length = std::strlen(e->name);
        // The name is copied because scangroupfiles frees the listing while foundgroups lives on.
        found->name = static_cast<char*>(SafeMalloc(length + 1));
        std::memcpy(found->name, e->name, length + 1);
        found->crc = crc;
        found->size = int32_t(st.st_size);
        found->next = foundgroups;
        foundgroups = found;

        auto* line = static_cast<groupline*>(SafeMalloc(sizeof(groupline)));
        std::snprintf(line->name, sizeof line->name, "%s", e->name);
        line->size = int32_t(st.st_size);
        line->mtime = int32_t(st.st_mtime);
        line->crc = crc;
        line->next = *lines;
        *lines = line;
    }
}

// Writes the lines beside the cache file and renames them over it.
void writecachefile(const groupline* lines) {
    char temporary[64];
    std::snprintf(temporary, sizeof temporary, "%s.new", kCacheFile);
    FILE* f = std::fopen(temporary, "w");
    if (!f) return;
    bool ok = true;
    // After the first failed write, ok short-circuits the remaining ones. The checksum is written
    // as a signed number, so 0xFFFFFFFF appears as -1.
    for (const groupline* l = lines; l; l = l->next)
        ok = ok && std::fprintf(f, "\"%s\" %d %d %d\n", l->name, int(l->size), int(l->mtime), int(int32_t(l->crc))) > 0;
    // fclose comes first in the expression so that it runs even after a failed write; buffered
    // data may also fail only here.
    ok = std::fclose(f) == 0 && ok;
    // The rename waits for a complete file, so a failed write leaves the previous cache file as it
    // was.
    if (!ok || std::rename(temporary, kCacheFile) != 0) std::remove(temporary);
}

}  // namespace

int32_t scangroupfiles() {
    logprintf("Scanning for GRP files...\n");
    groupline* lines = nullptr;
    if (filelistentry_t* list = listfiles("", kMainGroup, FILELIST_FILE)) {
        scanlisting(list, &lines);
        freefilelist(list);
    }
    if (addonid > 0 && addonid < MAXADDONS && addontable[addonid].groupfile) {
        if (filelistentry_t* list = listfiles("", addontable[addonid].groupfile, FILELIST_FILE)) {
            scanlisting(list, &lines);
            freefilelist(list);
        }
    }
    // When nothing was scanned, an existing cache file is left alone.
    if (lines) writecachefile(lines);
    while (groupline* l = lines) {
        lines = l->next;
        std::free(l);
    }
    return 0;
}

const foundgroup_t* findunknowngroup() {
    for (const foundgroup_t* g = foundgroups; g; g = g->next) {
        bool known = false;
        // A null title marks an unused slot. Its zero checksum would otherwise match an empty
        // file, whose CRC-32 is 0.
        for (const knowngroup_t& k : knowngroups)
            if (k.title && k.crc == g->crc) known = true;
        if (!known) return g;
    }
    return nullptr;
}

// Needs scangroupfiles to have run, since an empty list passes. Success frees the list, so a later
// findunknowngroup returns null until the next scan.
void checkgroupfiles() {
    if (const foundgroup_t* g = findunknowngroup()) {
        errormessage("zrKovo3D Error", "%s is not an Meridel 1.5 compatible KOVO3D.GRP or correct version add-on .GRP",
                     g->name);
        std::exit(1);
    }
    freegroupscan();
}

void freegroupscan() {
    // Advancing the head before freeing leaves foundgroups null at the end, so a repeated call
    // does nothing.
    while (foundgroup_t* g = foundgroups) {
        foundgroups = g->next;
        std::free(g->name);
        std::free(g);
    }
}
