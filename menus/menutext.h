// Small text routines of the menu pages: markup escaping, setting an
// element's markup by id, and clamping.
#pragma once
#include <cstdint>

#include "rocket/Core.h"

// The text with the double quote, ampersand, apostrophe and angle brackets
// written as entities; every other byte as it is. The result grows with the
// text (no fixed limit).
Rocket::Core::String EscapeXml(const Rocket::Core::String& text);
// The same, in place.
void EscapeXmlString(Rocket::Core::String& text);
// The element's inner markup becomes text; logs "Element not found: %s" when
// the document has no element of that id.
void SetElementText(Rocket::Core::ElementDocument* document, const Rocket::Core::String& id,
                    const Rocket::Core::String& text);
// Copies text to out and returns the end of the copy (its terminator).
char* StringAppend(char* out, const char* text);
// v clamped into [lo, hi].
constexpr int32_t ClampMiddle(int32_t lo, int32_t v, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
