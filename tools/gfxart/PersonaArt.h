// The network duel's portrait pictures for gfxart: the round portrait mask the participants'
// pictures are drawn through (personas/mask: white, its alpha the disc with a soft rim, clear
// outside) and the default persona picture a lobby card shows until the player's own persona
// picture is known (personas/persona001: a hooded figure before a dusk sky, square), and the
// portraits of the personas a profile can take (personas/portrait_00 to _07, square).
#pragma once

#include "BoxArt.h"

#include <string>

constexpr int QV_PERSONA_MASK_SIZE = 128;
constexpr int QV_PERSONA_PICTURE_SIZE = 128;
constexpr int QV_PERSONA_PORTRAIT_COUNT = 8;

// The art name of a persona's portrait ("personas/portrait_03").
std::string qv_PersonaArt_PortraitName(int persona);

// Draws the mask, the default picture and the portraits through write; false with why.
bool qv_PersonaArt_Draw(const qvBoxArtWriter& write, std::string& why);
