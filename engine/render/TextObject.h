// Text objects and the registered-font list: menu scripts register a font under a name with its
// file and the size texts should use it at ("CLubeCmd:add_font"), and menu text parts find the
// entry by name (exactly, case-sensitive) and apply its size and colour to the font before laying
// text out. The list exists while someone holds it (a use count); an entry lives until a
// registration of the same name replaces it, it is removed, or the list is cleared. Main thread.
#pragma once

#include <cstdint>
#include <string>

struct qvFont;

struct qvTextObject {
    float height = 0, width = 0;
    uint32_t colour = 0xFFFFFFFFu; // after brightness
    float brightness = 1.0f;
    std::string file;
    float defaultWidth = 0, defaultHeight = 0;
    uint32_t defaultColour = 0xFFFFFFFFu;
    float defaultBrightness = 1.0f;
    uint32_t id = 0;
    qvFont* font = nullptr; // released with the object
};

// The list is made by the first holder and freed when the last lets go.
void qv_FontList_Acquire();
void qv_FontList_Release();
bool qv_FontList_Exists();
void qv_FontList_Clear();
size_t qv_FontList_Count();

// Registers "name": the font "<folder>\<file>" at the given size; a same-named entry goes first.
void qv_Font_Add(const char* name, const char* file, float width, float height);
qvTextObject* qv_Font_FindByName(const char* name);
qvFont* qv_FontList_FirstFont();
// The name of the first registered font, or null when none is registered.
const char* qv_FontList_FirstName();
void qv_FontList_Remove(const char* name);

void qv_TextObject_SetColour(qvTextObject* object, uint32_t colour, float brightness);
void qv_TextObject_RestoreDefaults(qvTextObject* object, bool sizes, bool colour);
void qv_TextObject_Reload(qvTextObject* object);
void qv_Text_ApplyFontScale(qvTextObject* object);

void qv_Font_SetFontFolder();
const char* qv_Font_GetFontFolder();
