// User-made maps: the CRC that identifies one between machines, the record
// of a workshop item, and the item properties the map pages carry. The
// pages' fill operations are members of the shell.
#pragma once
#include <cstdint>

// The inverted CRC-32 of "maps/<name>", or 0 when it cannot be opened (or
// the name is not a plain file name).
uint32_t GetUserMapHash(const char* name);

// A subscribed workshop item as the service reports it.
struct WorkshopItem {
    uint64_t item;
    char title[129];
    char description[8000];
    char text[1025];
    char filename[260];
    char extra[256];
};
// False at the first difference: item, description, file name, the further
// text, the 1025-character text and the title (texts as zero-terminated
// strings, read no further than their fields).
bool WorkshopItemCompare(const WorkshopItem& a, const WorkshopItem& b);
bool WorkshopItemEquals(const WorkshopItem& a, const WorkshopItem& b);

// The inline string properties "map-name" and "item-id" of the map pages'
// items; registered once per start of the style system.
void RegisterMapItemProperties();
