/*
 * Pairs names with text objects and gives back an object's font when its entry is freed. Adding,
 * finding and removing have no effect until a holder has made the list, and a found pointer goes
 * stale once its entry is replaced, removed or cleared. Sizes and colours are only stored on the
 * object; qv_Text_ApplyFontScale must run before a layout for the font to take them. Font paths
 * are built from the shared folder, so it has to be set before the first load.
 */
#include "engine/render/TextObject.h"

#include "engine/render/Font.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Entry {
    std::unique_ptr<qvTextObject> object;
    std::string name;
};

struct List {
    std::vector<Entry> entries;
};

std::unique_ptr<List> g_list;
int g_users = 0;
uint32_t g_nextId = 0;
std::string g_folder;

// Leaves the entry without an object, so callers erase it at once: qv_FontList_FirstFont reads the
// object without a check.
void Free(Entry& e)
{
    if (e.object) qv_Font_Release(e.object->font);
    e.object.reset();
}

qvFont* LoadFont(const std::string& file)
{
    return qv_Font_Load((g_folder + "\\" + file).c_str());
}

} // namespace

void qv_FontList_Acquire()
{
    if (g_users++ == 0) g_list = std::make_unique<List>();
}

void qv_FontList_Release()
{
    // A surplus release is ignored. With two holders the count goes from 2 to 1 and returns, then
    // to 0 and frees the fonts before the list.
    if (g_users == 0 || --g_users > 0) return;
    qv_FontList_Clear();
    g_list.reset();
}

bool qv_FontList_Exists() { return g_list != nullptr; }

void qv_FontList_Clear()
{
    if (!g_list) return;
    for (Entry& e : g_list->entries) Free(e);
    g_list->entries.clear();
}

size_t qv_FontList_Count() { return g_list ? g_list->entries.size() : 0; }

void qv_Font_Add(const char* name, const char* file, float width, float height)
{
    if (!g_list || !name || !file) return;
    auto object = std::make_unique<qvTextObject>();
    object->width = object->defaultWidth = width;
    object->height = object->defaultHeight = height;
    object->file = file;
    object->id = g_nextId++;
    object->font = LoadFont(file);
    // A replaced name gets a new id and moves to the end of the list, which can change the first
    // font.
    qv_FontList_Remove(name);
    g_list->entries.push_back({std::move(object), name});
}

qvTextObject* qv_Font_FindByName(const char* name)
{
    if (!g_list || !name) return nullptr;
    for (Entry& e : g_list->entries)
        if (e.name == name) return e.object.get();
    return nullptr;
}

qvFont* qv_FontList_FirstFont()
{
    return g_list && !g_list->entries.empty() ? g_list->entries.front().object->font : nullptr;
}

const char* qv_FontList_FirstName()
{
    return g_list && !g_list->entries.empty() ? g_list->entries.front().name.c_str() : nullptr;
}

void qv_FontList_Remove(const char* name)
{
    if (!g_list || !name) return;
    auto& v = g_list->entries;
    auto it = std::find_if(v.begin(), v.end(), [&](const Entry& e) { return e.name == name; });
    if (it == v.end()) return;
    Free(*it);
    v.erase(it);
}

void qv_TextObject_SetColour(qvTextObject* object, uint32_t colour, float brightness)
{
    if (!object) return;
    object->brightness = brightness;
    // At brightness 1.5 a channel of 128 becomes 192, while 255 becomes 382 and is clamped to 255.
    // Alpha is not scaled.
    auto channel = [&](int shift) { return uint32_t(std::clamp(std::trunc(float(colour >> shift & 0xFF) * brightness), 0.0f, 255.0f)) << shift; };
    object->colour = (colour & 0xFF000000u) | channel(16) | channel(8) | channel(0);
}

void qv_TextObject_RestoreDefaults(qvTextObject* object, bool sizes, bool colour)
{
    if (!object) return;
    if (sizes) object->width = object->defaultWidth, object->height = object->defaultHeight;
    if (colour) object->colour = object->defaultColour, object->brightness = object->defaultBrightness;
}

// The object stays at its address, but its font pointer changes and any size or colour set since
// registration is lost.
void qv_TextObject_Reload(qvTextObject* object)
{
    if (!object) return;
    qv_Font_Release(object->font);
    object->font = LoadFont(object->file);
    qv_TextObject_RestoreDefaults(object, true, true);
}

void qv_Text_ApplyFontScale(qvTextObject* object)
{
    if (!object || !object->font) return;
    qv_Font_SetColourAndAlpha(object->font, object->colour, float(object->colour >> 24) / 255.0f);
    object->font->scaleX = object->width;
    object->font->scaleY = object->height;
}

void qv_Font_SetFontFolder() { g_folder = "Art_Assets\\Fonts"; }
const char* qv_Font_GetFontFolder() { return g_folder.c_str(); }
