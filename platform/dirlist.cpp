// Directory listing and path helpers; see dirlist.h.
#include "platform/dirlist.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/groupfile.h"
#include "platform/oslayer.h"
#include "platform/zipdir.h"

namespace {

// Lists files from disk directories, archives and group files as one merged list, and supplies the
// path, wildcard and directory-reading helpers around it. listfiles collects from each source in
// turn and hands every name to addfilelistentry, which keeps the list sorted and lets the lowest
// source number win when names clash. Names from the three sources are filtered by wildcardmatch,
// or by the archive search given the same mask. The path functions rewrite the caller's buffer in
// place, while the directory iterator owns its open handle from opendirectory until
// closedirectory.
constexpr int32_t kMaxComponents = 64;

inline bool isseparator(char c) { return c == '/' || c == '\\'; }

// Letters to upper case and "/" to "\", as names are compared.
inline int foldchar(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c == '/') return '\\';
    return c;
}

// stat follows symbolic links, so a link to a directory counts as a directory. A path that cannot
// be examined counts as not being one.
bool isdirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Adds the entries of one disk directory that match mask and are of the kind asked for.
int32_t listdiskdirectory(filelistentry_t** list, const std::string& path, const char* mask, int32_t flags,
                          int32_t source) {
    DIR* dir = opendir(path.c_str());
    // A directory that cannot be opened adds nothing and is not an error; -1 is kept for a failed
    // insertion, which makes listfiles give up.
    if (!dir) return 0;
    int32_t result = 0;
    while (struct dirent* e = readdir(dir)) {
        // The parent entry is added once by listfiles, so the disk's own "." and ".." are left out
        // here.
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        if (!wildcardmatch(e->d_name, mask)) continue;
        bool directory = isdirectory(path + "/" + e->d_name);
        if (directory ? !(flags & FILELIST_DIRECTORY) : !(flags & FILELIST_FILE)) continue;
        if (addfilelistentry(list, e->d_name, directory ? FILELIST_DIRECTORY : FILELIST_FILE, source) < 0) {
            result = -1;
            break;
        }
    }
    closedir(dir);
    return result;
}

// True when name begins with prefix followed by a separator (case and separators alike).
bool hasdirectoryprefix(const char* name, const std::string& prefix) {
    size_t n = prefix.size();
    // The test for the end of name comes first, so a name shorter than the prefix is never read
    // past its NUL. With the prefix "maps", "MAPS\a.map" passes and "maps2/a.map" fails on the
    // final separator test.
    for (size_t i = 0; i < n; i++)
        if (!name[i] || foldchar(uint8_t(name[i])) != foldchar(uint8_t(prefix[i]))) return false;
    return isseparator(name[n]);
}

// The archive entries directly inside directory that match mask.
int32_t listarchives(filelistentry_t** list, const std::string& directory, const char* mask, int32_t flags) {
    std::string pattern = directory.empty() ? std::string(mask) : directory + "/" + mask;
    if (pattern.empty()) return 0;
    zipdirfindbegin(pattern.c_str());
    char found[ZIPDIR_FINDNAMESIZE];
    while (zipdirfindnext(found, sizeof(found))) {
        if (found[0] != '|') continue;  // disk names were listed already
        std::string name(found + 1);
        int32_t type = FILELIST_FILE;
        // A trailing separator marks a directory. It has to go before the nesting test below,
        // which would otherwise reject every directory.
        if (!name.empty() && isseparator(name.back())) {
            name.pop_back();
            type = FILELIST_DIRECTORY;
        }
        const char* rest = name.c_str();
        if (!directory.empty()) {
            if (!hasdirectoryprefix(rest, directory)) continue;
            rest += directory.size() + 1;
        }
        // Keeps direct children only. Under "maps", "maps/e1.map" leaves "e1.map" and is listed,
        // while "maps/old/a.map" leaves "old/a.map" and is skipped.
        if (!*rest || std::strpbrk(rest, "/\\")) continue;
        if (type == FILELIST_DIRECTORY ? !(flags & FILELIST_DIRECTORY) : !(flags & FILELIST_FILE)) continue;
        if (addfilelistentry(list, rest, type, FILELIST_SOURCE_ZIP) < 0) return -1;
    }
    return 0;
}

}  // namespace

// Keeps the list sorted without regard to case, with drives at the tail in the order they were
// added. Returns 0 when the entry was added or replaced an existing one, 1 when an entry of an
// equal or lower source already holds the name, and -1 on a null argument or when memory runs out.
// *list must be null or a list built here.
int32_t addfilelistentry(filelistentry_t** list, const char* name, int32_t type, int32_t source) {
    if (!list || !name) return -1;
    filelistentry_t* prev = nullptr;
    filelistentry_t* at = *list;
    if (type != FILELIST_DRIVE) {
        while (at && at->type != FILELIST_DRIVE) {
            int c = strcasecmp(at->name, name);
            if (c == 0) {
                if (source >= at->source) return 1;
                // Same length, so the lower source's spelling fits in place.
                std::memcpy(at->name, name, std::strlen(name));
                at->source = source;
                at->type = type;
                return 0;
            }
            if (c > 0) break;
            prev = at;
            at = at->next;
        }
    } else {
        while (at) {
            prev = at;
            at = at->next;
        }
    }
    size_t length = std::strlen(name);
    // Node and name share one allocation, so freefilelist releases both with a single free and the
    // name must not be freed separately.
    auto* node = static_cast<filelistentry_t*>(std::malloc(sizeof(filelistentry_t) + length + 1));
    if (!node) return -1;
    node->name = reinterpret_cast<char*>(node + 1);
    std::memcpy(node->name, name, length + 1);
    node->type = type;
    node->source = source;
    node->user[0] = node->user[1] = 0;
    node->prev = prev;
    node->next = at;
    if (at) at->prev = node;
    if (prev) prev->next = node;
    else *list = node;
    return 0;
}

void freefilelist(filelistentry_t* list) {
    while (list) {
        filelistentry_t* next = list->next;
        std::free(list);
        list = next;
    }
}

// Null stands for an empty result as well as for a failure. The caller releases the list with
// freefilelist.
filelistentry_t* listfiles(const char* directory, const char* mask, int32_t flags) {
    if (!directory) directory = "";
    if (!mask) mask = "";
    // Leading dots and separators are dropped, so "./maps/" becomes "maps" and "." becomes the
    // empty root. The literal disk listing below uses the directory as it was passed instead.
    const char* start = directory;
    while (*start == '.' || isseparator(*start)) start++;
    std::string dir(start);
    while (!dir.empty() && isseparator(dir.back())) dir.pop_back();

    filelistentry_t* list = nullptr;
    bool failed = false;
    if (!dir.empty() && (flags & FILELIST_DIRECTORY))
        failed = addfilelistentry(&list, "..", FILELIST_DIRECTORY, 1) < 0;

    bool literal = literalpaths != 0;
    if (!failed && !(flags & FILELIST_NODISK)) {
        if (literal) {
            failed = listdiskdirectory(&list, *directory ? directory : ".", mask, flags, 1) < 0;
        } else {
            char found[4096];
            // The current directory is source 1 and the search paths follow from 2, so a file
            // present in several places is listed once, under the first of them.
            if (findfilenocase("./", dir.c_str(), found, sizeof(found)) == 0)
                failed = listdiskdirectory(&list, found, mask, flags, 1) < 0;
            for (int32_t i = 0; !failed && searchpath(i); i++)
                if (findfilenocase(searchpath(i), dir.c_str(), found, sizeof(found)) == 0)
                    failed = listdiskdirectory(&list, found, mask, flags, 2 + i) < 0;
        }
    }
    // Literal mode lists the disk alone, unless the disk is excluded; then the archives and group
    // files are still consulted.
    if (!literal || (flags & FILELIST_NODISK)) {
        if (!failed) failed = listarchives(&list, dir, mask, flags) < 0;
        // Group entries are matched by their bare names, so they appear at the root and not under
        // a subdirectory.
        if (!failed && dir.empty() && (flags & FILELIST_FILE)) {
            for (int32_t slot = 0; !failed && slot < groupfilecount(); slot++)
                for (int32_t i = groupentrycount(slot) - 1; !failed && i >= 0; i--) {
                    const char* name = groupentryname(slot, i);
                    if (wildcardmatch(name, mask))
                        failed = addfilelistentry(&list, name, FILELIST_FILE, FILELIST_SOURCE_GROUP) < 0;
                }
        }
    }
    if (!failed && literal && (flags & FILELIST_DRIVE)) {
        if (char* drives = listdrives()) {
            // The drives come as strings laid end to end, closed by an empty one.
            for (char* d = drives; *d && !failed; d += std::strlen(d) + 1)
                failed = addfilelistentry(&list, d, FILELIST_DRIVE, 0) < 0;
            std::free(drives);
        }
    }
    if (failed) {
        freefilelist(list);
        return nullptr;
    }
    return list;
}

// Resolves "." and ".." and merges repeated separators, by text alone and without looking at the
// disk. With directoryflag set, a last part without a trailing separator is taken for a file name
// and dropped: "maps/../gfx/./tile.art" becomes "gfx/tile.art" without the flag and "gfx/" with
// it.
int32_t normalisepath(char* path, int32_t directoryflag) {
    if (!path) return -1;
    size_t length = std::strlen(path);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return -1;
    std::memcpy(copy, path, length + 1);
    for (char* p = copy; *p; p++)
        if (*p == '\\') *p = '/';
    bool absolute = copy[0] == '/';
    bool trailing = length > 0 && copy[length - 1] == '/';

    const char* parts[kMaxComponents];
    int32_t count = 0;
    char* cursor = nullptr;
    for (char* t = splittoken(copy, "/", &cursor); t; t = splittoken(nullptr, "/", &cursor)) {
        if (!std::strcmp(t, ".")) continue;
        if (!std::strcmp(t, "..")) {
            // A ".." with nothing before it is discarded, so "/../a" becomes "/a".
            if (count > 0) count--;
            continue;
        }
        if (count == kMaxComponents) break;
        parts[count++] = t;
    }
    if (directoryflag && !trailing) {
        if (count > 0) count--;
        trailing = true;
    }

    // Written back over the original; the result is never longer.
    char* out = path;
    if (absolute) *out++ = '/';
    for (int32_t i = 0; i < count; i++) {
        if (i) *out++ = '/';
        size_t n = std::strlen(parts[i]);
        std::memmove(out, parts[i], n);
        out += n;
    }
    // A relative path of which nothing remains stays empty rather than becoming "/".
    if (trailing && count > 0) *out++ = '/';
    *out = 0;
    std::free(copy);
    return 0;
}

// Leaves the absolute directory part of the path: from "/home/u", "maps/a.map" becomes
// "/home/u/maps/". The joined path is written before it is shortened, so the buffer must hold
// DIRLIST_MAXPATH + 1 bytes whatever the length of the input.
int32_t canonicalisepath(char* path) {
    if (!path) return -1;
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd))) return -1;
    std::string rest(path);
    for (char& c : rest)
        if (c == '\\') c = '/';
    std::string result;
    if (!rest.empty() && rest[0] == '/') {
        result = rest;
    } else {
        result = cwd;
        if (result.empty() || result.back() != '/') result += '/';
        result += rest;
    }
    if (result.size() > size_t(DIRLIST_MAXPATH)) return -1;
    std::memcpy(path, result.c_str(), result.size() + 1);
    if (normalisepath(path, 1) < 0) return -1;
    if (!path[0]) std::strcpy(path, "/");
    return 0;
}

// A null or empty pattern matches every name. A dot is an ordinary character, so "*.*" does not
// match a name without one.
int32_t wildcardmatch(const char* name, const char* pattern) {
    if (!name || !pattern || !*pattern) return 1;
    // Greedy matching with one step back to the last "*".
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && foldchar(uint8_t(*pattern)) == foldchar(uint8_t(*name)))) {
            pattern++;
            name++;
        } else if (star) {
            // Lets the last "*" take one more character and tries again. For "E1L1.MAP" against
            // "*1.map", the first "1" matches but "L" fails against ".", so matching resumes from
            // "L" and succeeds at the second "1".
            pattern = star + 1;
            name = ++resume;
        } else {
            return 0;
        }
    }
    while (*pattern == '*') pattern++;
    return *pattern ? 0 : 1;
}

// Cuts tokens out of the string in place, so the text must be writable. Pass the string first and
// null afterwards. "a//b" gives "a" and then "b"; the cursor is then null, and a further call
// returns null.
char* splittoken(char* string, const char* delimiters, char** cursor) {
    if (!cursor || !delimiters) return nullptr;
    char* s = string ? string : *cursor;
    if (!s) return nullptr;
    s += std::strspn(s, delimiters);
    if (!*s) {
        *cursor = nullptr;
        return nullptr;
    }
    char* end = s + std::strcspn(s, delimiters);
    if (*end) {
        *end = 0;
        *cursor = end + 1;
    } else {
        *cursor = nullptr;
    }
    return s;
}

// This system has no drive letters.
char* listdrives() { return nullptr; }

struct directoryiterator_t {
    DIR* dir;
    directoryentry_t entry;
    int32_t counter;
    std::string name;
};

directoryiterator_t* opendirectory(const char* directory) {
    if (!directory) return nullptr;
    std::string name(directory);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty()) name = ".";
    DIR* dir = opendir(name.c_str());
    if (!dir) return nullptr;
    auto* it = new (std::nothrow) directoryiterator_t;
    if (!it) {
        closedir(dir);
        return nullptr;
    }
    it->dir = dir;
    it->counter = 0;
    it->name = name;
    return it;
}

// The result lives inside the iterator: the next call overwrites it and closedirectory frees it.
// After the end the counter stays at -1 and further calls return null.
directoryentry_t* readdirectory(directoryiterator_t* it) {
    if (!it || it->counter < 0) return nullptr;
    struct dirent* e = readdir(it->dir);
    if (!e) {
        it->counter = -1;
        return nullptr;
    }
    directoryentry_t& d = it->entry;
    size_t n = std::strlen(e->d_name);
    if (n > size_t(DIRLIST_MAXPATH)) n = size_t(DIRLIST_MAXPATH);
    std::memcpy(d.name, e->d_name, n);
    d.name[n] = 0;
    d.namelength = uint16_t(n);
    d.mode = d.size = d.mtime = 0;
    struct stat st;
    std::string full = it->name + "/" + e->d_name;
    // When stat fails the entry is still returned, with mode, size and time left at zero.
    if (stat(full.c_str(), &st) == 0) {
        d.mode = int32_t(st.st_mode);
        d.size = st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
        d.mtime = int32_t(uint32_t(uint64_t(st.st_mtime)));
    }
    it->counter++;
    return &d;
}

void closedirectory(directoryiterator_t* it) {
    if (!it) return;
    closedir(it->dir);
    delete it;
}

// The caller owns the returned copy and releases it with free.
char* appdatafolder() {
    char folder[4096];
    if (osappdatafolder(folder, sizeof(folder)) != 0) return nullptr;
    return strdup(folder);
}

int32_t systemmemorysize() {
    uint64_t total = osmemorytotal();
    // A total of zero gives the same result as one too large for the type: the largest positive
    // value.
    return total == 0 || total > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(total);
}

int32_t descriptorlength(int descriptor) {
    struct stat st;
    if (descriptor < 0 || fstat(descriptor, &st) != 0) return -1;
    return st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
}

// Refuses null, a leading separator, a drive prefix such as "c:" and any component that is exactly
// "..". "a\..\b" is refused, while "a/..b" passes because that component has three characters.
int32_t pathissafe(const char* name) {
    if (!name || isseparator(name[0])) return 0;
    if (std::isalpha(uint8_t(name[0])) && name[1] == ':') return 0;
    for (const char* p = name; *p;) {
        const char* end = p;
        while (*end && !isseparator(*end)) end++;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return 0;
        p = *end ? end + 1 : end;
    }
    return 1;
}

// Finds the on-disk spelling of name under base; only name is matched without regard to case, so
// base must be spelled exactly. The result goes to out on success alone, and size must include
// room for the NUL.
int32_t findfilenocase(const char* base, const char* name, char* out, int32_t size) {
    if (!base || !name || !out || size < 1) return -1;
    std::string path(base);
    std::string exact = path;
    std::string tail(name);
    for (char& c : tail)
        if (c == '\\') c = '/';
    if (!exact.empty() && exact.back() != '/' && !tail.empty() && tail[0] != '/') exact += '/';
    exact += tail;
    struct stat st;
    // The spelling as given is tried first, so an exact match wins and costs no directory scan.
    if (stat(exact.empty() ? "." : exact.c_str(), &st) != 0) {
        // Walk the name component by component, matching each without regard to case.
        bool absolute = path.empty() && !tail.empty() && tail[0] == '/';
        // Only an empty base lets a leading separator mean the root; otherwise the name stays
        // relative to base.
        if (absolute) path = "/";
        size_t i = 0;
        while (i < tail.size()) {
            size_t end = tail.find('/', i);
            if (end == std::string::npos) end = tail.size();
            std::string part = tail.substr(i, end - i);
            i = end + 1;
            if (part.empty() || part == ".") continue;
            std::string joined = path;
            if (!joined.empty() && joined.back() != '/') joined += '/';
            if (stat((joined + part).c_str(), &st) != 0) {
                DIR* dir = opendir(path.empty() ? "." : path.c_str());
                if (!dir) return -1;
                bool found = false;
                while (struct dirent* e = readdir(dir)) {
                    if (strcasecmp(e->d_name, part.c_str()) == 0) {
                        // Takes the spelling found on disk. If several names differ only in case,
                        // the first one readdir returns is used.
                        part = e->d_name;
                        found = true;
                        break;
                    }
                }
                closedir(dir);
                if (!found) return -1;
            }
            path = joined + part;
        }
        if (stat(path.empty() ? "." : path.c_str(), &st) != 0) return -1;
        exact = path;
    }
    if (exact.size() + 1 > size_t(size)) return -1;
    std::memcpy(out, exact.c_str(), exact.size() + 1);
    return 0;
}
