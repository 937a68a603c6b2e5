// PLACEHOLDER until the GL texture manager is built: the invalidation call
// the palette code makes. Replaced by the real module.
#pragma once

// Marks every GL texture to be made again (here: nothing to mark).
void pthinvalidateall();
