// The complete sample game: tiles, palettes and tables, the script, three
// levels, sounds, music, an RTS file and a definitions file, packed as the
// main group file "kovo3d.grp" whose CRC-32 is forced to its known row.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/groupwriter.h"
#include "tests/support/mapwriter.h"

namespace support {

inline constexpr const char* SAMPLEGROUPNAME = "kovo3d.grp";
// The CRC-32 of the sample group (the game's known-group table holds it).
inline constexpr uint32_t SAMPLEGAMECRC = 0x4B6F766Fu;
inline constexpr int32_t SAMPLELEVELCOUNT = 3;

// Level n (0 .. SAMPLELEVELCOUNT - 1) of the episode, and its file name.
MapData samplelevel(int32_t level);
std::string samplelevelname(int32_t level);
// "lookup.dat": the colour remaps and the five palettes.
std::vector<uint8_t> samplegamelookup();
// Every file of the group, in the order it holds them.
std::vector<GroupEntry> samplegamefiles();
// The group's bytes with the CRC-forcing trailer.
std::vector<uint8_t> samplegamegroup();
// Writes "kovo3d.grp" into a directory that exists; false when it can't.
bool writesamplegame(const std::string& directory);

}  // namespace support
