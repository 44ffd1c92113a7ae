// gfxart: draws every picture the duel board shows and makes the board's data from them, into a
// folder the program mounts as its art root:
//   Art_Assets/textures/...      texture files (".tdx"): card frame masks and their watermark
//                                forms, the card back, power and toughness boxes, the 54 mana
//                                symbols, credits and expansion symbols, the foil maps, the felt
//   Art_Assets/illustrations/... one picture per card of the set, named by its art id: a pattern
//                                from the hash of the card's name, in the card's colour
//   Art_Assets/Models/...        each board model as a scene file (".CNT") over its model file
//                                (".MDL") with its picture beside it (".tdx"): badges, shield and
//                                state badges, counters, the targeting arrow, the reticule ring,
//                                the activator, the planar die, the coin and the table (its
//                                model's lump with a collision tree over the table's faces)
//   Art_Assets/Hud/...           the message boxes' plates, buttons, scroll parts and arrows, the
//                                HUD textures and gamepad glyphs the boxes use (BoxArt.cpp)
//   Art_Assets/HUD/...           the HUD's scroll bar parts and the last-played display's
//                                arrows (BoxArt.cpp)
//   Art_Assets/Frontend/cursor_* the duel's mouse cursors, normal and pressed (CursorArt.cpp)
//   Art_Assets/Frontend/GameOver/EN/... the end-of-duel screen's titled plates, one a result
//   Art_Assets/Frontend/...      the network waiting screen's background and panel, the panel
//                                also the notices' plate, and the overlay's spinner (WaitArt.cpp)
//   personas/...                 the network duel's round portrait mask, the default persona
//                                picture and the profile personas' portraits (PersonaArt.cpp)
// Models start as OBJ sources (with their material files) that this tool writes into a work
// folder and mdlpack's importer reads; scenes are cntpack's descriptions. Text is DejaVu through
// FreeType. The same inputs give the same bytes. Every picture is also left as PNG under the work
// folder's "pictures", to be looked at.
//
//   gfxart <cards folder> <out folder> [--work <folder>] [--fonts <folder>]
#include "BoxArt.h"
#include "CntPack.h"
#include "CursorArt.h"
#include "MdlImport.h"
#include "PersonaArt.h"
#include "Raster.h"
#include "TdxWriter.h"
#include "WaitArt.h"

#include "engine/data/FileSystem.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Context {
    fs::path out;
    fs::path work;
    qvArtFont serifBold;
    int files = 0;
};

const qvArtColour WHITE{255, 255, 255}, BLACK{0, 0, 0}, INK{24, 20, 16};

// The colours of the five colours of mana, colourless, gold and land.
qvArtColour ColourOf(char c)
{
    switch (c) {
    case 'W': return {236, 226, 190};
    case 'U': return {54, 110, 196};
    case 'B': return {62, 52, 64};
    case 'R': return {196, 58, 40};
    case 'G': return {46, 132, 64};
    case 'Z':
    case 'M': return {214, 170, 60};
    case 'L': return {150, 116, 78};
    case 'A': return {150, 156, 166};
    default: return {170, 166, 156};
    }
}

bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& why)
{
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) {
        why = "cannot write " + path.string();
        return false;
    }
    return true;
}

// A picture as a texture file under the out folder: 32-bit with its full mip chain.
bool Texture(Context& c, const std::string& name, const qvPicture& picture, std::string& why)
{
    qvTdxOptions o;
    o.format = qv_Tdx_FormatFromName("A8R8G8B8");
    o.levels = 0;
    std::vector<uint8_t> bytes;
    if (!qv_Tdx_Write(picture, o, bytes, why)) {
        why = name + ": " + why;
        return false;
    }
    ++c.files;
    // The picture also goes to the work folder as PNG, to be looked at.
    const fs::path png = c.work / "pictures" / (name + ".png");
    fs::create_directories(png.parent_path());
    return qv_Png_Write(png.string(), picture, true) && WriteBytes(c.out / (name + ".tdx"), bytes, why);
}

// ---- card pictures ------------------------------------------------------------------------------

// A card frame: the colour's border round the art window, the name and type bars and the text box.
qvPicture Frame(qvArtColour colour, bool land, bool watermark)
{
    const int w = 256, h = 356;
    qvPicture p = qv_Art_Blank(w, h, {0, 0, 0, 0});
    qv_Art_Fill(p, qv_Art_Rounded(0, 0, w, h, 14), {16, 14, 12});
    qv_Art_FillShaded(p, qv_Art_Rounded(8, 8, w - 8, h - 8, 8), [&](int, int y) {
        return qv_Art_Mix(qv_Art_Scale(colour, 115), qv_Art_Scale(colour, 80), y, h);
    });
    const qvArtColour bar = qv_Art_Mix(colour, WHITE, 3, 5);
    qv_Art_Fill(p, qv_Art_Rounded(14, 14, w - 14, 40, 6), bar);
    qv_Art_Fill(p, qv_Art_Rect(18, 44, w - 18, 196), {0, 0, 0, 0}); // the art window shows through
    qv_Art_Fill(p, qv_Art_Rounded(14, 198, w - 14, 222, 6), bar);
    const qvArtColour box = land ? qv_Art_Mix(colour, WHITE, 2, 5) : qv_Art_Mix(colour, WHITE, 4, 5);
    qv_Art_Fill(p, qv_Art_Rect(20, 226, w - 20, h - 22), box);
    if (watermark)
        qv_Art_Fill(p, qv_Art_Ring(w / 2.0f, 288, 18, 30), {colour.r, colour.g, colour.b, 90});
    return p;
}

qvPicture CardBack()
{
    const int w = 256, h = 356;
    qvPicture p = qv_Art_Blank(w, h, {0, 0, 0, 0});
    qv_Art_Fill(p, qv_Art_Rounded(0, 0, w, h, 14), {40, 26, 16});
    qv_Art_FillShaded(p, qv_Art_Rounded(10, 10, w - 10, h - 10, 10), [&](int x, int y) {
        return qv_Art_Mix({92, 54, 28}, {56, 30, 70}, x + y, w + h);
    });
    qv_Art_Fill(p, qv_Art_Ring(w / 2.0f, h / 2.0f, 70, 84), {226, 180, 80});
    qv_Art_Fill(p, qv_Art_Polygon({128, 110, 178, 178, 128, 246, 78, 178}), {236, 204, 120});
    return p;
}

qvPicture PowerToughnessBox(qvArtColour colour)
{
    qvPicture p = qv_Art_Blank(64, 40, {0, 0, 0, 0});
    qv_Art_Fill(p, qv_Art_Rounded(0, 0, 64, 40, 8), {20, 18, 14});
    qv_Art_Fill(p, qv_Art_Rounded(3, 3, 61, 37, 6), qv_Art_Mix(colour, WHITE, 3, 5));
    return p;
}

// A mana symbol: a disc in its colours (two halves for a hybrid) with its glyph.
qvPicture ManaSymbol(Context& c, const std::string& colours, const std::string& glyph, bool alternate, bool rough)
{
    const int s = 64;
    qvPicture p = qv_Art_Blank(s, s, {0, 0, 0, 0});
    qv_Art_Fill(p, qv_Art_Disc(32, 32, 31), {20, 18, 16});
    const qvArtColour first = alternate ? qvArtColour{70, 130, 230} : ColourOf(colours.empty() ? 'C' : colours[0]);
    const qvArtColour second = colours.size() > 1 ? ColourOf(colours[1]) : first;
    qv_Art_FillShaded(p, qv_Art_Disc(32, 32, 28), [&](int x, int y) { return x + y < s ? first : second; });
    if (rough)
        qv_Art_Fill(p, qv_Art_Polygon({32, 8, 54, 32, 32, 56, 10, 32}), {255, 255, 255, 70});
    const qvArtColour ink = (first.r + first.g + first.b) / 3 < 110 ? WHITE : INK;
    c.serifBold.DrawCentred(p, glyph, glyph.size() > 1 ? 30 : 38, 32, 46, ink);
    return p;
}

// The art of a card: bands and discs placed by the hash of its name, in its colour.
qvPicture Illustration(const std::string& name, qvArtColour colour)
{
    const int w = 256, h = 192;
    uint32_t seed = qv_Art_Hash(name);
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const qvArtColour deep = qv_Art_Scale(colour, 45), light = qv_Art_Mix(colour, WHITE, 1, 2);
    qvPicture p = qv_Art_Blank(w, h, deep);
    qv_Art_FillShaded(p, qv_Art_Rect(0, 0, w, h), [&](int, int y) { return qv_Art_Mix(light, deep, y, h); });
    const int bands = 2 + int(next() % 3);
    for (int i = 0; i < bands; ++i) {
        const float y = float(40 + next() % 140), lean = float(int(next() % 81) - 40);
        qv_Art_Fill(p, qv_Art_Polygon({0, y, float(w), y + lean, float(w), float(h), 0, float(h)}),
                    {deep.r, deep.g, deep.b, 120});
    }
    const int discs = 3 + int(next() % 5);
    for (int i = 0; i < discs; ++i) {
        const float x = float(next() % w), y = float(next() % h), r = float(8 + next() % 36);
        const qvArtColour tone = qv_Art_Mix(colour, i % 2 ? WHITE : BLACK, int(next() % 3), 4);
        qv_Art_Fill(p, qv_Art_Disc(x, y, r), {tone.r, tone.g, tone.b, 200});
    }
    return p;
}

// ---- models -------------------------------------------------------------------------------------

struct ObjFace {
    std::string material;
    std::vector<int> corners; // indices into the vertex list, counter-clockwise seen from outside
};

struct ObjMesh {
    std::vector<float> positions; // x y z
    std::vector<float> uvs;       // u v (v up, as OBJ has it)
    std::vector<float> normals;   // x y z
    std::vector<ObjFace> faces;
    int Vertex(float x, float y, float z, float u, float v, float nx, float ny, float nz)
    {
        positions.insert(positions.end(), {x, y, z});
        uvs.insert(uvs.end(), {u, v});
        normals.insert(normals.end(), {nx, ny, nz});
        return int(positions.size() / 3);
    }
};

// A flat square of side size lying on the table (normal up), its picture the whole face.
ObjMesh Plate(float width, float depth, const std::string& material, float lift = 0.0f)
{
    ObjMesh m;
    const float x = width / 2, z = depth / 2;
    const int a = m.Vertex(-x, lift, -z, 0, 0, 0, 1, 0), b = m.Vertex(x, lift, -z, 1, 0, 0, 1, 0);
    const int c = m.Vertex(x, lift, z, 1, 1, 0, 1, 0), d = m.Vertex(-x, lift, z, 0, 1, 0, 1, 0);
    m.faces.push_back({material, {a, d, c}});
    m.faces.push_back({material, {a, c, b}});
    return m;
}

// A disc of the given segments: its top and, when bottom is named, its underside.
ObjMesh Disc(float radius, float thickness, int segments, const std::string& top, const std::string& bottom)
{
    ObjMesh m;
    const float half = thickness / 2;
    const int topCentre = m.Vertex(0, half, 0, 0.5f, 0.5f, 0, 1, 0);
    const int bottomCentre = m.Vertex(0, -half, 0, 0.5f, 0.5f, 0, -1, 0);
    std::vector<int> ring, under;
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * M_PI * i / segments;
        const float x = float(std::cos(a)) * radius, z = float(std::sin(a)) * radius;
        const float u = 0.5f + float(std::cos(a)) / 2, v = 0.5f + float(std::sin(a)) / 2;
        ring.push_back(m.Vertex(x, half, z, u, v, 0, 1, 0));
        under.push_back(m.Vertex(x, -half, z, 1 - u, v, 0, -1, 0));
    }
    for (int i = 0; i < segments; ++i) {
        const int j = (i + 1) % segments;
        m.faces.push_back({top, {topCentre, ring[size_t(j)], ring[size_t(i)]}});
        if (!bottom.empty())
            m.faces.push_back({bottom, {bottomCentre, under[size_t(i)], under[size_t(j)]}});
    }
    return m;
}

// A box of the given half sizes, every side the whole picture.
ObjMesh Box(float hx, float hy, float hz, const std::string& material)
{
    ObjMesh m;
    // Each side: its normal and two axes across it (u cross v along the normal).
    const float sides[6][9] = {{1, 0, 0, 0, 0, -1, 0, 1, 0}, {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, -1}, {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 0}, {0, 0, -1, -1, 0, 0, 0, 1, 0}};
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& f : sides) {
        int idx[4];
        for (int k = 0; k < 4; ++k) {
            const float s = corners[k][0], t = corners[k][1];
            const float x = (f[0] + s * f[3] + t * f[6]) * hx;
            const float y = (f[1] + s * f[4] + t * f[7]) * hy;
            const float z = (f[2] + s * f[5] + t * f[8]) * hz;
            idx[k] = m.Vertex(x, y, z, (s + 1) / 2, (t + 1) / 2, f[0], f[1], f[2]);
        }
        m.faces.push_back({material, {idx[0], idx[1], idx[2]}});
        m.faces.push_back({material, {idx[0], idx[2], idx[3]}});
    }
    return m;
}

bool WriteObj(const fs::path& path, const ObjMesh& mesh, std::string& why)
{
    std::string text = "mtllib " + path.stem().string() + ".mtl\n";
    char line[160];
    for (size_t i = 0; i < mesh.positions.size(); i += 3) {
        std::snprintf(line, sizeof line, "v %.5f %.5f %.5f\n", double(mesh.positions[i]), double(mesh.positions[i + 1]),
                      double(mesh.positions[i + 2]));
        text += line;
    }
    for (size_t i = 0; i < mesh.uvs.size(); i += 2) {
        std::snprintf(line, sizeof line, "vt %.5f %.5f\n", double(mesh.uvs[i]), double(1.0f - mesh.uvs[i + 1]));
        text += line;
    }
    for (size_t i = 0; i < mesh.normals.size(); i += 3) {
        std::snprintf(line, sizeof line, "vn %.5f %.5f %.5f\n", double(mesh.normals[i]), double(mesh.normals[i + 1]),
                      double(mesh.normals[i + 2]));
        text += line;
    }
    std::string mtl, current;
    std::vector<std::string> materials;
    for (const ObjFace& f : mesh.faces) {
        if (f.material != current) {
            text += "usemtl " + f.material + "\n";
            current = f.material;
            if (std::find(materials.begin(), materials.end(), f.material) == materials.end())
                materials.push_back(f.material);
        }
        text += "f";
        for (int k : f.corners)
            text += " " + std::to_string(k) + "/" + std::to_string(k) + "/" + std::to_string(k);
        text += "\n";
    }
    for (const std::string& m : materials)
        mtl += "newmtl " + m + "\nKd 1 1 1\nmap_Kd " + m + ".tdx\n";
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    std::ofstream(fs::path(path).replace_extension(".mtl"), std::ios::binary) << mtl;
    if (!fs::exists(path)) {
        why = "cannot write " + path.string();
        return false;
    }
    return true;
}

// A board model at data path folder\name: its OBJ source into the work folder, its model file,
// and a scene whose root lump is named after it with one child lump carrying the model. With
// collision the model's lump carries a collision tree over the model (the out folder is the model
// folder while the scene is packed, so the tree is built over the model file just written).
bool Model(Context& c, const std::string& folder, const std::string& name, const ObjMesh& mesh, std::string& why,
           bool collision = false)
{
    const fs::path obj = c.work / folder / (name + ".obj");
    if (!WriteObj(obj, mesh, why))
        return false;
    qvMdlImportOptions options;
    QV::Model* model = qv_MdlImport_Load(obj.string(), options, why);
    if (!model) {
        why = obj.string() + ": " + why;
        return false;
    }
    qvSceneWriter writer;
    // As drawn: the game's read of a board model is a check and a copy of its streams.
    const int result = qv_Model_WriteMDL(writer, model, false, true, qvMdlLayout::AsDrawn);
    model->Release();
    if (result) {
        why = name + ": " + qv_ErrorText(result);
        return false;
    }
    if (!WriteBytes(c.out / folder / (name + ".MDL"), writer.bytes, why))
        return false;
    std::string dataPath = folder + "/" + name;
    std::replace(dataPath.begin(), dataPath.end(), '/', '\\');
    const std::string scene = "<Scene>\n  <Lump name=\"" + name + "\">\n    <Lump name=\"" + name + "_model\"" +
                              (collision ? " collision=\"1\"" : "") + "><Model name=\"" + dataPath +
                              "\"/></Lump>\n  </Lump>\n</Scene>\n";
    std::vector<uint8_t> bytes;
    const bool mounted = collision && qv_FileSystem_MountFolder(c.out.string(), "#MODEL") == 0;
    if (collision && !mounted) {
        why = name + ": cannot use " + c.out.string() + " as the model folder";
        return false;
    }
    const bool built = qv_CntPack_Build(scene, false, bytes, why);
    if (mounted) qv_FileSystem_UnmountFolder(c.out.string());
    if (!built) {
        why = name + ": " + why;
        return false;
    }
    c.files += 2;
    return WriteBytes(c.out / folder / (name + ".CNT"), bytes, why);
}

// A round badge with a number or a letter on it.
qvPicture Badge(Context& c, qvArtColour colour, const std::string& text)
{
    qvPicture p = qv_Art_Blank(64, 64, {0, 0, 0, 0});
    qv_Art_Fill(p, qv_Art_Disc(32, 32, 31), {20, 18, 16});
    qv_Art_Fill(p, qv_Art_Disc(32, 32, 27), colour);
    const qvArtColour ink = (colour.r + colour.g + colour.b) / 3 < 110 ? WHITE : INK;
    c.serifBold.DrawCentred(p, text, text.size() > 2 ? 20 : 30, 32, 43, ink);
    return p;
}

qvPicture Shield(qvArtColour colour)
{
    qvPicture p = qv_Art_Blank(64, 64, {0, 0, 0, 0});
    qv_Art_Fill(p, qv_Art_Polygon({6, 6, 58, 6, 58, 30, 32, 60, 6, 30}), {20, 18, 16});
    qv_Art_Fill(p, qv_Art_Polygon({11, 11, 53, 11, 53, 29, 32, 53, 11, 29}), colour);
    return p;
}

bool Badges(Context& c, std::string& why)
{
    const std::string folder = "Art_Assets/Models/badges";
    const ObjMesh plate = Plate(0.22f, 0.22f, "badge", 0.002f);
    auto one = [&](const std::string& name, const qvPicture& picture) {
        ObjMesh m = plate;
        for (ObjFace& f : m.faces)
            f.material = name;
        return Texture(c, folder + "/" + name, picture, why) && Model(c, folder, name, m, why);
    };
    for (int i = 0; i < 42; ++i) {
        char name[24]; // room for any int, which the -O1 range analysis assumes
        std::snprintf(name, sizeof name, "badge_%02d", i);
        if (!one(name, Badge(c, {236, 226, 200}, std::to_string(i))))
            return false;
    }
    const struct {
        const char* name;
        char colour;
    } shields[] = {{"prevention", 'C'}, {"protection_W", 'W'}, {"protection_U", 'U'}, {"protection_B", 'B'}, {"protection_R", 'R'}, {"protection_G", 'G'}, {"protection", 'A'}};
    for (const auto& s : shields)
        if (!one(s.name, Shield(ColourOf(s.colour))))
            return false;
    const struct {
        const char* name;
        const char* text;
    } states[] = {{"regenerate", "Rg"}, {"legendary", "L"}, {"token_copy", "Tk"}, {"copy", "Cp"}, {"exiled", "Ex"}};
    for (const auto& s : states)
        if (!one(s.name, Badge(c, {120, 96, 170}, s.text)))
            return false;
    return true;
}

bool Counters(Context& c, std::string& why)
{
    const std::string folder = "Art_Assets/Models/counters";
    const struct {
        const char* name;
        qvArtColour colour;
    } counters[] = {{"blaze", {235, 90, 20}}, {"charge", {80, 160, 255}}, {"husk", {120, 110, 90}}, {"plus_one", {40, 200, 60}}, {"minus_one", {200, 40, 40}}, {"ward", {230, 230, 240}}, {"default", {200, 200, 200}}};
    for (const auto& k : counters) {
        const std::string name = k.name;
        qvPicture p = qv_Art_Blank(64, 64, {0, 0, 0, 0});
        qv_Art_Fill(p, qv_Art_Disc(32, 32, 30), qv_Art_Scale(k.colour, 60));
        qv_Art_Fill(p, qv_Art_Disc(32, 32, 24), k.colour);
        if (!Texture(c, folder + "/" + name, p, why) || !Model(c, folder, name, Disc(0.12f, 0.04f, 16, name, name), why))
            return false;
    }
    return true;
}

// The end-of-duel screen's pictures, one titled plate a result, in the English game-over art.
bool GameOverPlates(Context& c, std::string& why)
{
    static const struct {
        const char* name;
        const char* title;
        qvArtColour rim;
    } plates[] = {{"message_victory", "VICTORY", {214, 170, 60}},
                  {"message_defeat", "DEFEAT", {150, 40, 36}},
                  {"message_failure", "FAILURE", {120, 110, 130}},
                  {"message_draw", "DRAW", {90, 130, 170}}};
    const int w = 512, h = 128;
    for (const auto& plate : plates) {
        qvPicture p = qv_Art_Blank(w, h, {0, 0, 0, 0});
        qv_Art_Fill(p, qv_Art_Rounded(0, 0, float(w), float(h), 18), {plate.rim.r, plate.rim.g, plate.rim.b, 255});
        qv_Art_FillShaded(p, qv_Art_Rounded(5, 5, float(w - 5), float(h - 5), 14),
                          [&](int, int y) { return qv_Art_Mix({40, 36, 48, 240}, {16, 14, 22, 240}, y, h); });
        c.serifBold.DrawCentred(p, plate.title, 72, w / 2, 92, {236, 226, 200});
        if (!Texture(c, std::string("Art_Assets/Frontend/GameOver/EN/") + plate.name, p, why)) return false;
    }
    return true;
}

bool Pieces(Context& c, std::string& why)
{
    // The targeting arrow: a strip with a head, pale at its tail. The aimed model's tail is its
    // origin and its head one unit along its Z: the arrow pools stretch that unit to the distance
    // from the source card to the target.
    {
        qvPicture p = qv_Art_Blank(64, 256, {0, 0, 0, 0});
        qv_Art_FillShaded(p, qv_Art_Polygon({20, 255, 44, 255, 44, 64, 60, 64, 32, 0, 4, 64, 20, 64}),
                          [](int, int y) { return qvArtColour{255, 255, 255, 255 - y * 3 / 4}; });
        // (The model packer turns OBJ's Z round to ours: the strip lies on OBJ's -Z.)
        ObjMesh aimed = Plate(0.3f, 1.0f, "TARGET", 0.03f);
        for (size_t i = 2; i < aimed.positions.size(); i += 3)
            aimed.positions[i] -= 0.5f;
        if (!Texture(c, "Art_Assets/Models/TARGET/TARGET", p, why) ||
            !Model(c, "Art_Assets/Models/TARGET", "TARGET", aimed, why))
            return false;
        // The attack arrow: the same strip, twice as wide (the arrows scale its width again).
        ObjMesh combat = Plate(0.6f, 1.0f, "COMBAT_TARGET", 0.03f);
        for (size_t i = 2; i < combat.positions.size(); i += 3)
            combat.positions[i] -= 0.5f;
        if (!Texture(c, "Art_Assets/Models/TARGET/COMBAT_TARGET", p, why) ||
            !Model(c, "Art_Assets/Models/TARGET", "COMBAT_TARGET", combat, why))
            return false;
        if (!Texture(c, "Art_Assets/Models/arrow/arrow_strip", p, why) ||
            !Model(c, "Art_Assets/Models/arrow", "arrow_strip", Plate(0.2f, 1.0f, "arrow_strip", 0.03f), why))
            return false;
    }
    // The reticule: a ring, white (its colour comes from the state).
    {
        qvPicture p = qv_Art_Blank(128, 128, {0, 0, 0, 0});
        qv_Art_Fill(p, qv_Art_Ring(64, 64, 50, 62), WHITE);
        qv_Art_Fill(p, qv_Art_Ring(64, 64, 40, 44), {255, 255, 255, 128});
        if (!Texture(c, "Art_Assets/Models/reticule/reticule", p, why) ||
            !Model(c, "Art_Assets/Models/reticule", "reticule", Plate(0.9f, 0.9f, "reticule", 0.02f), why))
            return false;
    }
    // The activator: a gem on the table beside each seat.
    {
        qvPicture p = qv_Art_Blank(64, 64, {0, 0, 0, 0});
        qv_Art_Fill(p, qv_Art_Polygon({32, 2, 62, 32, 32, 62, 2, 32}), {250, 250, 250});
        qv_Art_Fill(p, qv_Art_Polygon({32, 14, 50, 32, 32, 50, 14, 32}), {210, 210, 230});
        if (!Texture(c, "Art_Assets/Models/activator/activator", p, why) ||
            !Model(c, "Art_Assets/Models/activator", "activator", Box(0.15f, 0.05f, 0.15f, "activator"), why))
            return false;
    }
    // The planar die: a pale cube with a rift mark.
    {
        qvPicture p = qv_Art_Blank(64, 64, {230, 226, 214});
        qv_Art_Fill(p, qv_Art_Ring(32, 32, 12, 20), {110, 60, 150});
        if (!Texture(c, "Art_Assets/Models/die/die", p, why) ||
            !Model(c, "Art_Assets/Models/die", "die", Box(0.2f, 0.2f, 0.2f, "die"), why))
            return false;
    }
    // The coin, a face on each side.
    {
        auto face = [&](const char* glyph, qvArtColour metal) {
            qvPicture p = qv_Art_Blank(128, 128, {0, 0, 0, 0});
            qv_Art_Fill(p, qv_Art_Disc(64, 64, 63), qv_Art_Scale(metal, 70));
            qv_Art_Fill(p, qv_Art_Disc(64, 64, 56), metal);
            c.serifBold.DrawCentred(p, glyph, 64, 64, 86, qv_Art_Scale(metal, 45));
            return p;
        };
        if (!Texture(c, "Art_Assets/Models/coin/coin1_heads", face("B", {226, 186, 82}), why) ||
            !Texture(c, "Art_Assets/Models/coin/coin1_tails", face("*", {200, 200, 210}), why) ||
            !Model(c, "Art_Assets/Models/coin", "coin1", Disc(0.5f, 0.06f, 32, "coin1_heads", "coin1_tails"), why))
            return false;
    }
    // The table: felt with a lighter middle.
    {
        qvPicture p = qv_Art_Blank(256, 256, {28, 84, 52});
        qv_Art_FillShaded(p, qv_Art_Rect(0, 0, 256, 256), [](int x, int y) {
            const int d = std::abs(x - 128) + std::abs(y - 128);
            const int grain = int((uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u) % 9u) - 4;
            const qvArtColour base = qv_Art_Mix({46, 118, 74}, {20, 62, 38}, d, 256);
            return qvArtColour{base.r + grain, base.g + grain, base.b + grain};
        });
        if (!Texture(c, "Art_Assets/textures/table_felt", p, why) ||
            !Texture(c, "Art_Assets/Models/table/table", p, why) ||
            !Model(c, "Art_Assets/Models/table", "table", Plate(20.0f, 14.0f, "table"), why, true))
            return false;
    }
    // The piles: a stack of cards' edges under the top card.
    {
        qvPicture p = qv_Art_Blank(64, 64, {210, 204, 190});
        for (int y = 0; y < 64; y += 4)
            qv_Art_Fill(p, qv_Art_Rect(0, float(y), 64, float(y + 1)), {150, 144, 130});
        if (!Texture(c, "Art_Assets/Models/pile/pile", p, why) ||
            !Model(c, "Art_Assets/Models/pile", "pile", Box(0.3f, 0.5f, 0.42f, "pile"), why))
            return false;
        qvPicture top = qv_Art_Blank(64, 64, {0, 0, 0, 0});
        qv_Art_Fill(top, qv_Art_Rounded(2, 2, 62, 62, 8), {255, 255, 255, 60});
        qv_Art_Fill(top, qv_Art_Ring(32, 32, 22, 26), {255, 255, 255, 160});
        if (!Texture(c, "Art_Assets/textures/pile_top", top, why))
            return false;
    }
    return true;
}

// The effects' particle sprites under SpecialFX/Textures, white so that each particle's own
// colour shows: a spark (a bright core with a soft edge), a smoke puff (soft throughout), a glow
// ring and a beam (a soft vertical streak). Their emitters name them by these paths.
bool Sprites(Context& c, std::string& why)
{
    auto soft = [](float d, float core, float edge) {
        if (d <= core) return 1.0f;
        if (d >= edge) return 0.0f;
        const float t = (edge - d) / (edge - core);
        return t * t;
    };
    struct Sprite {
        const char* name;
        std::function<float(float x, float y)> alpha; // x, y from -1 to 1
    };
    const Sprite sprites[] = {
        {"spark", [&](float x, float y) { return soft(std::sqrt(x * x + y * y), 0.15f, 1.0f); }},
        {"smoke", [&](float x, float y) { return 0.8f * soft(std::sqrt(x * x + y * y), 0.0f, 1.0f); }},
        {"glow_ring", [&](float x, float y) { return soft(std::fabs(std::sqrt(x * x + y * y) - 0.7f), 0.05f, 0.3f); }},
        {"beam", [&](float x, float y) { return soft(std::fabs(x), 0.1f, 0.6f) * soft(std::fabs(y), 0.5f, 1.0f); }},
    };
    for (const Sprite& sprite : sprites) {
        // White in every texel, the shape in the alpha alone (a blend that adds the colour
        // without its alpha shows no dark rim).
        qvPicture p = qv_Art_Blank(64, 64, {255, 255, 255, 0});
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const float a = sprite.alpha((float(x) + 0.5f) / 32.0f - 1.0f, (float(y) + 0.5f) / 32.0f - 1.0f);
                const auto alpha = uint32_t(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
                p.argb[size_t(y) * size_t(p.width) + size_t(x)] = (alpha << 24) | 0xFFFFFFu;
            }
        if (!Texture(c, std::string("SpecialFX/Textures/") + sprite.name, p, why))
            return false;
    }
    return true;
}

bool CardTextures(Context& c, std::string& why)
{
    const std::string frames = "Art_Assets/textures/card_frames/";
    const struct {
        const char* name;
        char colour;
        bool land, watermark;
    } masks[] = {{"C_ARTIFACT_MASK", 'A', false, true}, {"W_MASK", 'W', false, true}, {"U_MASK", 'U', false, true}, {"B_MASK", 'B', false, true}, {"R_MASK", 'R', false, true}, {"G_MASK", 'G', false, true}, {"Z_MASK", 'Z', false, true}, {"W_BASIC_LAND_MASK", 'W', true, false}, {"U_BASIC_LAND_MASK", 'U', true, false}, {"B_BASIC_LAND_MASK", 'B', true, false}, {"R_BASIC_LAND_MASK", 'R', true, false}, {"G_BASIC_LAND_MASK", 'G', true, false}, {"W_BASIC_LAND_FULL_MASK", 'W', true, false}, {"G_BASIC_LAND_FULL_MASK", 'G', true, false}, {"C_LAND_MASK", 'L', true, true}, {"C_FULL_MASK", 'C', false, true}};
    for (const auto& m : masks) {
        if (!Texture(c, frames + m.name, Frame(ColourOf(m.colour), m.land, false), why))
            return false;
        if (m.watermark && !Texture(c, frames + m.name + "_WMARK", Frame(ColourOf(m.colour), m.land, true), why))
            return false;
    }
    if (!Texture(c, "Art_Assets/textures/card_back", CardBack(), why))
        return false;
    const struct {
        const char* name;
        char colour;
    } boxes[] = {{"ptbox_A", 'A'}, {"ptbox_C", 'C'}, {"ptbox_W", 'W'}, {"ptbox_U", 'U'}, {"ptbox_B", 'B'}, {"ptbox_G", 'G'}, {"ptbox_R", 'R'}, {"ptbox_gold", 'Z'}, {"ptbox_full", 'L'}};
    for (const auto& b : boxes)
        if (!Texture(c, std::string("Art_Assets/textures/") + b.name, PowerToughnessBox(ColourOf(b.colour)), why))
            return false;
    // Credits, expansion symbols by rarity and the watermark.
    const struct {
        const char* name;
        qvArtColour colour;
    } smalls[] = {{"credit_black", {20, 20, 20}}, {"credit_white", {240, 240, 240}}, {"expansion_common", {30, 30, 30}}, {"expansion_uncommon", {170, 180, 196}}, {"expansion_rare", {214, 170, 60}}, {"expansion_mythic", {226, 100, 30}}, {"expansion_watermark", {255, 255, 255, 70}}};
    for (const auto& s : smalls) {
        qvPicture p = qv_Art_Blank(32, 32, {0, 0, 0, 0});
        qv_Art_Fill(p, qv_Art_Polygon({16, 1, 31, 16, 16, 31, 1, 16}), s.colour);
        if (!Texture(c, std::string("Art_Assets/textures/") + s.name, p, why))
            return false;
    }
    // The foil maps: the texture files hold no cube faces, so each is one reflection band laid
    // over a card's face in the card's own shape, see-through (more at the band's bright middle).
    const struct {
        const char* name;
        qvArtColour a, b;
    } foils[] = {{"cube_uncommon", {120, 140, 170, 40}, {230, 236, 250, 130}},
                 {"cube_rare", {170, 120, 40, 40}, {255, 236, 170, 130}},
                 {"cube_mythic", {190, 60, 30, 40}, {255, 190, 120, 130}}};
    for (const auto& f : foils) {
        const int w = 128, h = 178;
        qvPicture p = qv_Art_Blank(w, h, {0, 0, 0, 0});
        qv_Art_FillShaded(p, qv_Art_Rounded(0, 0, w, h, 7), [&](int x, int y) {
            const int t = (x + 2 * y) % 64;
            return qv_Art_Mix(f.a, f.b, t < 32 ? t : 63 - t, 31);
        });
        if (!Texture(c, std::string("Art_Assets/textures/foil/") + f.name, p, why))
            return false;
    }
    return true;
}

bool ManaSymbols(Context& c, std::string& why)
{
    const std::string folder = "Art_Assets/textures/mana/";
    for (int i = 0; i < 16; ++i) {
        if (!Texture(c, folder + "mana_" + std::to_string(i), ManaSymbol(c, "C", std::to_string(i), false, false), why) ||
            !Texture(c, folder + "blue_mana_" + std::to_string(i), ManaSymbol(c, "C", std::to_string(i), true, false), why))
            return false;
    }
    for (const char* colour : {"W", "U", "B", "R", "G"})
        if (!Texture(c, folder + "mana_" + colour, ManaSymbol(c, colour, colour, false, false), why))
            return false;
    for (const char* pair : {"BG", "BR", "GU", "GW", "RG", "RW", "UB", "UR", "WB", "WU"})
        if (!Texture(c, folder + "mana_" + pair, ManaSymbol(c, pair, "", false, false), why))
            return false;
    if (!Texture(c, folder + "mana_X", ManaSymbol(c, "C", "X", false, false), why) ||
        !Texture(c, folder + "mana_T", ManaSymbol(c, "C", "T", false, false), why))
        return false;
    const struct {
        const char* name;
        const char* colour;
    } rough[] = {{"zhorrite_white_mana", "W"}, {"zhorrite_Blue_mana", "U"}, {"zhorrite_Black_mana", "B"}, {"zhorrite_red_mana", "R"}, {"zhorrite_green_mana", "G"}};
    for (const auto& r : rough)
        if (!Texture(c, folder + r.name, ManaSymbol(c, r.colour, r.colour, false, true), why))
            return false;
    return true;
}

// The text between the first `start` after `after` and the next `end` (empty when absent).
std::string Field(const std::string& text, const std::string& after, const std::string& start, char end)
{
    const size_t anchor = text.find(after);
    if (anchor == std::string::npos)
        return {};
    const size_t from = text.find(start, anchor);
    if (from == std::string::npos)
        return {};
    const size_t stop = text.find(end, from + start.size());
    return stop == std::string::npos ? std::string() : text.substr(from + start.size(), stop - from - start.size());
}

// One illustration per card file of the set: by art id, in the frame's colour.
bool Illustrations(Context& c, const fs::path& cards, std::string& why)
{
    std::error_code error;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(cards, error))
        if (entry.path().extension() == ".xml" || entry.path().extension() == ".XML")
            files.push_back(entry.path());
    if (error || files.empty()) {
        why = "no card files in " + cards.string();
        return false;
    }
    std::sort(files.begin(), files.end());
    std::map<std::string, bool> done;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string id = Field(text, "<ARTID", "value=\"", '"');
        if (id.empty() || done[id])
            continue; // a card without art (or one sharing another's) has nothing of its own to draw
        done[id] = true;
        std::string name = Field(text, "<TITLE>", "CDATA[", ']');
        if (name.empty())
            name = file.stem().string();
        const std::string frame = Field(text, "<FRAMECOLOUR", "name=\"", '"');
        if (!Texture(c, "Art_Assets/illustrations/" + id, Illustration(name, ColourOf(frame.empty() ? 'C' : frame[0])), why))
            return false;
    }
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: gfxart <cards folder> <out folder> [--work <folder>] [--fonts <folder>]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    Context c;
    c.out = argv[2];
    c.work = c.out.string() + ".work";
    fs::path fonts = "/usr/share/fonts/truetype/dejavu";
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--work") == 0 && i + 1 < argc)
            c.work = argv[++i];
        else if (std::strcmp(argv[i], "--fonts") == 0 && i + 1 < argc)
            fonts = argv[++i];
        else
            return Usage();
    }
    std::string why;
    if (!c.serifBold.Open((fonts / "DejaVuSerif-Bold.ttf").string(), why)) {
        std::fprintf(stderr, "gfxart: %s\n", why.c_str());
        return 1;
    }
    std::error_code ignored;
    fs::remove_all(c.out / "Art_Assets", ignored);
    fs::remove_all(c.out / "personas", ignored);
    fs::remove_all(c.work, ignored);
    const bool ok = CardTextures(c, why) && ManaSymbols(c, why) && Badges(c, why) && Counters(c, why) &&
                    Pieces(c, why) && GameOverPlates(c, why) && Sprites(c, why) && Illustrations(c, argv[1], why) &&
                    qv_BoxArt_Draw(
                        fonts, [&](const std::string& name, const qvPicture& p, std::string& w) { return Texture(c, name, p, w); }, why) &&
                    qv_CursorArt_Draw([&](const std::string& name, const qvPicture& p, std::string& w) { return Texture(c, name, p, w); }, why) &&
                    qv_WaitArt_Draw([&](const std::string& name, const qvPicture& p, std::string& w) { return Texture(c, name, p, w); }, why) &&
                    qv_PersonaArt_Draw([&](const std::string& name, const qvPicture& p, std::string& w) { return Texture(c, name, p, w); }, why);
    if (!ok) {
        std::fprintf(stderr, "gfxart: %s\n", why.c_str());
        return 1;
    }
    std::printf("gfxart: %d files in %s\n", c.files, c.out.string().c_str());
    return 0;
}
