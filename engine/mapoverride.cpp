// Map override files: "sprite" picks a sprite, then "angleoff", "notmd" and
// "nomdanim" (and their other spellings) set its display extras.
#include "engine/mapoverride.h"

#include <cstring>
#include <strings.h>

#include "engine/internal.h"
#include "engine/world.h"
#include "platform/deftok.h"
#include "platform/osd.h"

namespace {

// Reads a map override file token by token and turns its directives into display settings for
// single sprites. lookup maps a word to a directive kind, and loadspriteoverrides keeps the sprite
// picked last and applies each later setting to it, so a setting must follow a sprite directive
// with a number in range. Results go into the shared spriteextras array, which is cleared first; a
// bad directive is logged or skipped and reading goes on.
enum class directive { sprite, angleoffset, nomodel, noanimation, other };

struct keyword {
    const char* word;
    directive kind;
};
constexpr keyword kKeywords[] = {
    {"sprite", directive::sprite},       {"angleoff", directive::angleoffset}, {"angoff", directive::angleoffset},
    {"notmd", directive::nomodel},       {"notmd2", directive::nomodel},       {"notmd3", directive::nomodel},
    {"nomdanim", directive::noanimation}, {"nomd2anim", directive::noanimation}, {"nomd3anim", directive::noanimation},
};

// Case is ignored; a word missing from the table gives other, which the caller passes over without
// a message.
directive lookup(const char* token) {
    for (const keyword& k : kKeywords)
        if (strcasecmp(token, k.word) == 0) return k.kind;
    return directive::other;
}

}  // namespace

int32_t loadspriteoverrides(const char* filename) {
    deftokenizer* tok = deftokopenfile(filename);
    if (!tok) return -1;
    std::memset(spriteextras, 0, sizeof spriteextras);

    int32_t current = -1;
    while (char* token = deftokgettoken(tok)) {
        // Taken before any argument is read, so messages name the directive's own line.
        int line = int(deftoklinenum(tok, token));
        directive kind = lookup(token);
        if (kind == directive::sprite) {
            // If the read fails and stores nothing, -1 remains and no sprite is selected.
            int32_t value = -1;
            int r = deftokgetint(tok, &value);
            if (r == 0 && (value < 0 || value >= MAXSPRITES))
                logprintf("Sprite number out of range 0-%d on line %s:%d\n", int(MAXSPRITES - 1), filename, line);
            // After a read error the value stored so far stands.
            current = value >= 0 && value < MAXSPRITES ? value : -1;
        } else if (kind == directive::angleoffset) {
            int32_t value;
            // An unreadable number skips the directive and keeps the selected sprite.
            if (deftokgetint(tok, &value) != 0) continue;
            if (current < 0)
                logprintf("Ignoring angle offset directive because of absent/invalid sprite number on line %s:%d\n",
                          filename, line);
            else
                spriteextras[current].angleoffset = int16_t(value);
        } else if (kind == directive::nomodel) {
            // Flags are ORed in, so one sprite can have both notmd and nomdanim.
            if (current < 0)
                logprintf("Ignoring not-MD2/MD3 directive because of absent/invalid sprite number on line %s:%d\n",
                          filename, line);
            else
                spriteextras[current].flags |= SPRITEEXTRA_NOMODEL;
        } else if (kind == directive::noanimation) {
            if (current < 0)
                logprintf(
                    "Ignoring no-MD2/MD3-anim directive because of absent/invalid sprite number on line %s:%d\n",
                    filename, line);
            else
                spriteextras[current].flags |= SPRITEEXTRA_NOANIM;
        }
    }
    deftokclose(tok);
    return 0;
}
