// The viewed player's weapon, hands and diving mask over the 3D view. Drawing
// reads the player and writes nothing back to the world.
#pragma once
#include <cstdint>

struct gameplayer;

// Draws the viewed player's weapon, hand and leg overlays and the screen
// splatter; nothing through a camera, in the third-person view or when dead.
void drawplayerweapon();
// Draws the diving mask along the bottom of the view while the viewed player
// wears the diving gear.
void drawmaskoverlay();

// The hand overlays; each draws with shade g and answers true when it drew.
// The first that draws replaces the weapon for the frame.
bool drawfistoverlay(int32_t g, const gameplayer& player);
bool drawidlegesture(int32_t g, const gameplayer& player);
bool drawhandgesture(int32_t g, const gameplayer& player);
bool drawkeycardhand(int32_t g, const gameplayer& player);
// The stomping leg, drawn together with the weapon.
bool drawstompleg(int32_t g, const gameplayer& player);
// The blobs of the screen splatter.
void drawsplatter(const gameplayer& player);

// Forgets the swing phase of a shrunk player's hands (tests).
void resetweapondrawing();
