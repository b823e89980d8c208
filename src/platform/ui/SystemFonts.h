#pragma once
// The fonts the system draws its own parts in: hints (tool tips), menus
// (popup menus and their items) and icon titles. Each is a font object of
// the process; a change to it applies to every hint and menu shown from then
// on. They start as the layer's interface font.
#include "platform/ui/Graphics.h"

TFont& ScreenHintFont();
TFont& ScreenMenuFont();
// Kept for icon captions; no control of the layer draws icon captions in a
// font of its own, so nothing else follows it.
TFont& ScreenIconFont();
