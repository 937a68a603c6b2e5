// Puts the engine's sine, arctangent and square-root tables in place from
// the project's own "tables.dat", for tests of the geometry queries.
#pragma once

namespace support {

// Writes "tables.dat" in a temporary folder and reads it there; false when
// the tables could not be read.
bool loadenginetables();

}  // namespace support
