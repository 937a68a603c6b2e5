// Settings-script library.
#include "platform/iniscript.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/osd.h"
#include "platform/util.h"

// Keeps INI scripts in memory as text and converts values only when they are read or written. Each
// slot of a fixed table owns a linked list of sections, and each section owns a list of entries.
// Loading runs from INI_ReadFile through INI_ParseBuffer, which hands each finished line to
// INI_SetValue; the typed putters end in that same call, so it alone creates entries or changes
// values. Most typed getters and putters work on the script that settingshandle names, so they
// find and store nothing until that is set to a live handle. INI_WriteFile turns the lists back
// into text and replaces the file in one step.
int32_t settingshandle = -1;

namespace {

// The index is the handle and a null slot is free, so a handle may be given out again after
// INI_Release.
iniscript_t* iniscripts[kMaxIniScripts];

constexpr const char* kKeyDefinitions = "KeyDefinitions";

bool isblanktab(char c) { return c == ' ' || c == '\t'; }
bool isbreak(char c) { return c == '\r' || c == '\n'; }
bool isletter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Gives null for a handle out of range as well as for a free slot. The public functions lean on
// this, so a settingshandle of -1 needs no check of its own.
iniscript_t* scriptof(int32_t handle) {
    return handle >= 0 && handle < kMaxIniScripts ? iniscripts[handle] : nullptr;
}

char* copytext(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(SafeMalloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

// The element after x, or null at the end of its list.
template <class T>
T* following(T* x) {
    // The last element links to itself rather than to null, so a plain loop on next would never
    // end. Walk the lists through this function.
    return x->next == x ? nullptr : x->next;
}

// Appends x to the list that starts at *first.
template <class T>
void append(T** first, T* x) {
    // The self link marks x as the new end and must be set before x is linked in, since following
    // reads it.
    x->next = x;
    if (!*first) {
        x->prev = x;
        *first = x;
        return;
    }
    T* last = *first;
    while (T* n = following(last)) last = n;
    last->next = x;
    x->prev = last;
}


// An n past the end stops at the last section and a negative n gives the first, so null means only
// a bad handle or a script with no sections.
inisection_t* nthsection(int32_t handle, int32_t n) {
    iniscript_t* script = scriptof(handle);
    if (!script || !script->sections) return nullptr;
    inisection_t* s = script->sections;
    for (int32_t i = 0; i < n; i++) {
        inisection_t* next = following(s);
        if (!next) break;
        s = next;
    }
    return s;
}

inientry_t* findentry(int32_t handle, const char* section, const char* entry) {
    if (!entry) return nullptr;
    return INI_FindEntry(INI_FindSection(handle, section), entry);
}

// The raw value of an entry of the settings script, or null when missing.
const char* settingsvalue(const char* section, const char* entry) {
    inientry_t* e = findentry(settingshandle, section, entry);
    return e ? e->value : nullptr;
}

// Reads one string of a value (quoted with escapes, or up to a blank) into
// buffer, cut to size - 1 bytes; returns where reading stopped.
const char* readstring(const char* p, char* buffer, size_t size) {
    // n counts the bytes stored and stays below size, which leaves room for the terminator. With
    // size 4, hello is stored as hel.
    size_t n = 0;
    auto put = [&](char c) {
        // Characters that do not fit are dropped while reading goes on, so the returned position
        // is still past the whole string and INI_ReadStringPair can find the second one there.
        if (n + 1 < size) buffer[n++] = c;
    };
    if (*p == '"') {
        for (p++; *p && *p != '"'; p++) {
            if (*p != '\\') {
                put(*p);
                continue;
            }
            // A backslash as the last character has nothing to escape; stopping here keeps p from
            // stepping over the terminator.
            if (!p[1]) break;
            p++;
            // Any other escaped character stands for itself, which covers the quote and backslash
            // that quoted writes.
            put(*p == 'n' ? '\n' : *p == 'r' ? '\r' : *p == 't' ? '\t' : *p);
        }
        if (*p == '"') p++;
    } else {
        for (; *p && !isblanktab(*p); p++) put(*p);
    }
    if (size) buffer[n] = 0;
    return p;
}

// text quoted, with line feed, carriage return, tab, quote and backslash
// escaped and other control characters left out.
std::string quoted(const char* text) {
    // The counterpart of readstring: a"b becomes "a\"b" and reads back as a"b. Escaping line
    // breaks also keeps the value on one line, as the parser and appendline need.
    std::string out = "\"";
    for (const char* p = text ? text : ""; *p; p++) {
        // Unsigned, so that bytes from 0x80 up are kept; as negative chars they would fall below
        // 0x20 and be dropped.
        unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c >= 0x20 && c != 0x7F) out += char(c);
        }
    }
    return out + "\"";
}

// A name or value for the written file: a line break inside it would end
// the line early and turn its rest into further lines, so breaks are left out.
void appendline(std::string& out, const char* text) {
    for (const char* p = text; *p; p++)
        if (!isbreak(*p)) out += *p;
}

std::string formatscript(const iniscript_t* script) {
    std::string out;
    for (inisection_t* s = script->sections; s; s = following(s)) {
        if (s != script->sections) out += '\n';
        // The section with the empty name holds entries that stand before any header, so it is
        // written without one.
        if (s->name[0]) {
            out += '[';
            appendline(out, s->name);
            out += "]\n";
        }
        for (inientry_t* e = s->entries; e; e = following(e)) {
            appendline(out, e->name);
            out += " = ";
            appendline(out, e->value);
            out += '\n';
        }
    }
    return out;
}

// Writes bytes to a new file beside path, then renames it over path. The
// new file has one fixed name per path, so an interrupted write leaves at
// most one leftover, which the next write removes first.
int writewhole(const char* path, const std::string& bytes) {
    std::string temp = std::string(path) + ".new";
    // Needed because O_EXCL below makes the open fail if the name still exists. A failure here is
    // ignored, as usually there is nothing to remove.
    unlink(temp.c_str());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        logprintf("Could not write %s: %s\n", path, std::strerror(errno));
        return -1;
    }
    int err = 0;
    // One write may take only part of the bytes, so done advances by what was accepted. A result
    // of 0 becomes EIO, since retrying it could loop forever.
    for (size_t done = 0; !err && done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) err = n < 0 ? errno : EIO;
        else done += size_t(n);
    }
    // The data is flushed before the rename, so that path does not come to name a file whose
    // contents have not reached the disk. EINVAL is let pass because it means the file does not
    // support syncing.
    if (!err && fsync(fd) != 0 && errno != EINVAL) err = errno;
    // The descriptor is closed even after an error, but a close failure does not replace the
    // earlier error code.
    if (close(fd) != 0 && !err) err = errno;
    if (!err && rename(temp.c_str(), path) != 0) err = errno;
    if (err) {
        unlink(temp.c_str());
        logprintf("Could not write %s: %s\n", path, std::strerror(err));
        return -1;
    }
    return 0;
}

}  // namespace

void INI_FreeSection(inisection_t* section) {
    for (inientry_t* e = section->entries; e;) {
        // The successor is fetched first because following reads the entry that is about to be
        // freed.
        inientry_t* n = following(e);
        std::free(e->name);
        std::free(e->value);
        std::free(e);
        e = n;
    }
    std::free(section->name);
    std::free(section);
}

int32_t INI_Create() {
    for (int32_t h = 0; h < kMaxIniScripts; h++) {
        if (iniscripts[h]) continue;
        auto* script = static_cast<iniscript_t*>(SafeMalloc(sizeof(iniscript_t)));
        // Zeroing gives an empty section list and an empty filename, which the other functions
        // take as a valid empty script.
        std::memset(script, 0, sizeof(*script));
        iniscripts[h] = script;
        return h;
    }
    return -1;
}

int32_t INI_CreateNamed(const char* name) {
    int32_t h = INI_Create();
    // A name longer than 127 characters is cut to fit the field; this copy is not what
    // INI_WriteFile writes to.
    if (h >= 0 && name) std::snprintf(iniscripts[h]->filename, sizeof(iniscripts[h]->filename), "%s", name);
    return h;
}

int32_t INI_ReadFile(const char* path) {
    if (!path) return -1;
    // The slot is taken before the file is opened, so a full table returns -1 without touching the
    // file.
    int32_t handle = INI_CreateNamed(path);
    if (handle < 0) return -1;
    int fd = SafeOpenRead(path);
    int32_t length = FileLengthOfHandle(fd);
    // INT32_MAX is refused along with negative lengths because length + 1, used below for the
    // added line end, would overflow.
    if (length < 0 || length == INT32_MAX) ReadFailureExit(fd, length);
    char* text = static_cast<char*>(SafeMalloc(size_t(length) + 1));
    int32_t got = 0;
    while (got < length) {
        ssize_t n = read(fd, text + got, size_t(length - got));
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 here means the file ended before its reported length, which is treated as a
        // failure, not as a shorter script.
        if (n <= 0) ReadFailureExit(fd, length);
        got += int32_t(n);
    }
    SafeCloseFile(fd);
    // A value is stored at its line end, so a last line without one still counts.
    text[length] = '\n';
    // The parse result is dropped: a file with bad lines still gives a handle, holding the lines
    // that were good.
    INI_ParseBuffer(handle, text, length + 1);
    std::free(text);
    return handle;
}

// Runs a state machine over the bytes and adds to what the script already holds. An entry is
// stored only when its line break is reached, so the text must end with one, as INI_ReadFile
// ensures. A repeated section name adds to the first such section, and a repeated entry replaces
// the value but keeps its place.
int INI_ParseBuffer(int32_t handle, const char* text, int32_t length) {
    if (!text || length < 0 || !scriptof(handle)) return 1;
    enum { kBetween, kSection, kName, kValue } state = kBetween;
    int result = 0;
    int32_t line = 1;
    std::string section, name;
    int32_t start = 0;
    // Leaves i on the last byte before the line break, so the loop's own step lands on the break
    // and the kBetween state counts it.
    auto skipline = [&](int32_t& i) {
        while (i + 1 < length && !isbreak(text[i + 1])) i++;
    };
    int32_t i = 0;
    for (; i < length; i++) {
        char c = text[i];
        switch (state) {
            case kBetween:
                if (isblanktab(c)) break;
                // Counts CR, LF and CR LF as one line end each: the LF of a pair is recognised by
                // the CR before it and falls to the empty branch below.
                if (c == '\r' || (c == '\n' && !(i > 0 && text[i - 1] == '\r'))) {
                    line++;
                } else if (c == '\n') {
                } else if (c == ';') {
                    skipline(i);
                } else if (c == '[') {
                    state = kSection;
                    start = i + 1;
                } else if (isletter(c)) {
                    state = kName;
                    start = i;
                } else {
                    std::printf("Illegal character (ASCII %d) on line %d.\n", int(static_cast<unsigned char>(c)),
                                int(line));
                    result = -1;
                    skipline(i);
                }
                break;
            case kSection:
                if (c == ']') {
                    // Only the name is remembered here, blanks inside the brackets included. The
                    // section is created with its first entry, so a header with no entries leaves
                    // nothing in the script.
                    section.assign(text + start, size_t(i - start));
                    state = kBetween;
                    skipline(i);
                } else if (isbreak(c)) {
                    std::printf("Unexpected newline on line %d.\n", int(line));
                    result = -1;
                    state = kBetween;
                    i--;  // the line end is counted between items
                }
                break;
            case kName:
                if (c == '=') {
                    // Drops the blanks before the equals sign. For "Foo = 3" starting at 0, i is 4
                    // and stop moves back to 3, giving Foo.
                    int32_t stop = i;
                    while (stop > start && isblanktab(text[stop - 1])) stop--;
                    name.assign(text + start, size_t(stop - start));
                    state = kValue;
                    start = i + 1;
                } else if (isbreak(c)) {
                    std::printf("Unexpected newline on line %d.\n", int(line));
                    result = -1;
                    state = kBetween;
                    i--;
                } else if (c == ';') {
                    // A semicolon cannot follow an unfinished name, so the line is given up.
                    // Inside a value it is an ordinary character and is kept.
                    std::printf("Unexpected comment on line %d.\n", int(line));
                    std::printf("Unexpected newline on line %d.\n", int(line));
                    result = -1;
                    state = kBetween;
                    skipline(i);
                }
                break;
            case kValue:
                if (isbreak(c)) {
                    // Trims both ends but keeps quotes and escapes as written; readstring decodes
                    // them when the value is read. A line with nothing after the equals sign
                    // stores an empty value.
                    int32_t from = start, stop = i;
                    while (from < stop && isblanktab(text[from])) from++;
                    while (stop > from && isblanktab(text[stop - 1])) stop--;
                    std::string value(text + from, size_t(stop - from));
                    INI_SetValue(handle, section.c_str(), name.c_str(), value.c_str());
                    state = kBetween;
                    // Steps back so that the break is seen again in kBetween, where lines are
                    // counted.
                    i--;
                }
                break;
        }
    }
    // Skipping stops at the last byte, so reading never passes the length.
    if (i > length) std::printf("Stepped outside the fence!\n");
    return result;
}

void INI_Release(int32_t handle) {
    iniscript_t* script = scriptof(handle);
    if (!script) return;
    for (inisection_t* s = script->sections; s;) {
        inisection_t* n = following(s);
        INI_FreeSection(s);
        s = n;
    }
    std::free(script);
    iniscripts[handle] = nullptr;
}

inisection_t* INI_FindSection(int32_t handle, const char* name) {
    iniscript_t* script = scriptof(handle);
    if (!script || !name) return nullptr;
    for (inisection_t* s = script->sections; s; s = following(s))
        if (strcasecmp(s->name, name) == 0) return s;
    return nullptr;
}

inientry_t* INI_FindEntry(const inisection_t* section, const char* name) {
    if (!section || !name) return nullptr;
    for (inientry_t* e = section->entries; e; e = following(e))
        if (strcasecmp(e->name, name) == 0) return e;
    return nullptr;
}

inisection_t* INI_AddSection(int32_t handle, const char* name) {
    iniscript_t* script = scriptof(handle);
    if (!script || !name) return nullptr;
    if (inisection_t* s = INI_FindSection(handle, name)) return s;
    auto* s = static_cast<inisection_t*>(SafeMalloc(sizeof(inisection_t)));
    std::memset(s, 0, sizeof(*s));
    s->name = copytext(name);
    append(&script->sections, s);
    return s;
}

void INI_SetValue(int32_t handle, const char* section, const char* entry, const char* value) {
    // All arguments are checked before anything is created, so a rejected call does not leave an
    // empty section behind.
    if (!scriptof(handle) || !section || !entry || !value) return;
    inisection_t* s = INI_AddSection(handle, section);
    inientry_t* e = INI_FindEntry(s, entry);
    if (!e) {
        e = static_cast<inientry_t*>(SafeMalloc(sizeof(inientry_t)));
        e->name = copytext(entry);
        e->value = nullptr;
        append(&s->entries, e);
    }
    // Copied before the old text is freed, so value may point at this entry's own current value.
    // Pointers from INI_RawValue to the old text are dead after this.
    char* copy = copytext(value);
    std::free(e->value);
    e->value = copy;
}

int32_t INI_SectionCount(int32_t handle) {
    iniscript_t* script = scriptof(handle);
    int32_t n = 0;
    for (inisection_t* s = script ? script->sections : nullptr; s; s = following(s)) n++;
    return n;
}

const char* INI_SectionName(int32_t handle, int32_t n) {
    inisection_t* s = nthsection(handle, n);
    return s ? s->name : "";
}

int32_t INI_EntryCount(int32_t handle, const char* section) {
    inisection_t* s = INI_FindSection(handle, section);
    int32_t n = 0;
    for (inientry_t* e = s ? s->entries : nullptr; e; e = following(e)) n++;
    return n;
}

// Past the end the last name repeats, so a caller going through the entries needs INI_EntryCount
// to know where to stop.
const char* INI_EntryName(int32_t handle, const char* section, int32_t n) {
    inisection_t* s = INI_FindSection(handle, section);
    inientry_t* e = s ? s->entries : nullptr;
    if (!e) return "";
    for (int32_t i = 0; i < n; i++) {
        inientry_t* next = following(e);
        if (!next) break;
        e = next;
    }
    return e->name;
}

// The pointer belongs to the script: it must not be freed, and it lasts until the entry is set
// again or the script is released.
const char* INI_RawValue(int32_t handle, const char* section, const char* entry) {
    iniscript_t* script = scriptof(handle);
    if (!script || !script->sections) return nullptr;
    inientry_t* e = findentry(handle, section, entry);
    return e ? e->value : "";
}

int INI_EntryMissing(int32_t handle, const char* section, const char* entry) {
    return findentry(handle, section, entry) ? 0 : 1;
}

// A number as the string-to-long rules read one: leading blanks, an optional
// sign, then decimal digits, or hexadecimal after "0x" or "0X"; reading stops
// at the first character that does not belong. Wraps to 32 bits.
static int32_t readsettingsnumber(const char* v) {
    while (*v == ' ' || *v == '\t' || *v == '\n' || *v == '\r' || *v == '\f' || *v == '\v') v++;
    bool negative = *v == '-';
    if (*v == '-' || *v == '+') v++;
    // Text with no digit after the sign reads as 0. The cast is needed because isdigit is
    // undefined for negative char values.
    if (!std::isdigit(uint8_t(*v))) return 0;
    // The prefix counts only when a hexadecimal digit follows it; otherwise the text goes to the
    // decimal reader.
    bool hex = v[0] == '0' && (v[1] == 'x' || v[1] == 'X') && std::isxdigit(uint8_t(v[2]));
    uint32_t n = uint32_t(hex ? hextoint(v) : decimaltoint(v));
    // Negating as unsigned avoids signed overflow: for -2147483648, n is 0x80000000 and 0 - n is
    // the same bits, which is the wanted value.
    return int32_t(negative ? 0u - n : n);
}

int INI_ReadNumber(const char* section, const char* entry, int32_t* out) {
    const char* v = settingsvalue(section, entry);
    if (!v || !out) return 1;
    *out = readsettingsnumber(v);
    return 0;
}

int INI_ReadBoolean(const char* section, const char* entry, int32_t* out) {
    const char* v = settingsvalue(section, entry);
    if (!v || !out) return 1;
    // Only the leading letters are compared, in any case, so text after the word does not matter.
    // A digit must stand alone or before a blank: "1 x" gives 1, while "10" changes nothing and
    // still returns 0.
    if (strncasecmp(v, "true", 4) == 0) *out = 1;
    else if (strncasecmp(v, "false", 5) == 0) *out = 0;
    else if ((v[0] == '1' || v[0] == '0') && (v[1] == 0 || isblanktab(v[1]))) *out = v[0] - '0';
    return 0;
}

int INI_ReadString(const char* section, const char* entry, char* buffer, size_t size) {
    const char* v = settingsvalue(section, entry);
    if (!v || !buffer) return 1;
    // Only a raw value with no characters is skipped; a quoted empty string reaches readstring and
    // clears the buffer.
    if (v[0]) readstring(v, buffer, size);
    return 0;
}

int INI_ReadStringPair(const char* entry, char* first, size_t firstsize, char* second, size_t secondsize) {
    const char* v = settingsvalue(kKeyDefinitions, entry);
    if (!v || !first || !second) return 1;
    // The first string's end is where the search for the second begins. Unlike INI_ReadString
    // there is no check for an empty value, so one clears both buffers.
    const char* p = readstring(v, first, firstsize);
    while (isblanktab(*p)) p++;
    readstring(p, second, secondsize);
    return 0;
}

void INI_WriteNumber(const char* section, const char* entry, int32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%" PRId32, value);
    INI_SetValue(settingshandle, section, entry, text);
}

void INI_WriteDouble(int32_t handle, const char* section, const char* entry, double value) {
    char text[64];
    // %g keeps six significant digits, so 1234567 is stored as 1.23457e+06 and the value read back
    // may differ from the one given.
    std::snprintf(text, sizeof(text), "%g", value);
    INI_SetValue(handle, section, entry, text);
}

void INI_WriteBoolean(const char* section, const char* entry, int32_t flag) {
    INI_SetValue(settingshandle, section, entry, flag ? "1" : "0");
}

void INI_WriteString(const char* section, const char* entry, const char* text) {
    INI_SetValue(settingshandle, section, entry, quoted(text).c_str());
}

void INI_WriteStringPair(const char* entry, const char* first, const char* second) {
    INI_SetValue(settingshandle, kKeyDefinitions, entry, (quoted(first) + " " + quoted(second)).c_str());
}

int INI_WriteFile(int32_t handle, const char* path) {
    iniscript_t* script = scriptof(handle);
    if (!script || !path) return -1;
    // The whole text is built in memory first, so the file work starts only once the contents are
    // complete.
    return writewhole(path, formatscript(script));
}
