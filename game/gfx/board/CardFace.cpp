#include "game/gfx/board/CardFace.h"

#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/CardText.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/TextTable.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/TextLayout.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/TextModel.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <algorithm>
#include <cmath>

namespace GFX {

namespace {

constexpr uint32_t HIDDEN = 0x10000000;
// The frame picture is 256 x 356 pixels over the face's 0.63 x 0.88: one picture pixel in world
// units, and the face's parts in picture pixels from its top-left corner.
constexpr float PX = CardFace::WIDTH / 256.0f;
constexpr float FRONT = -0.0006f; // text, symbols and boxes lie this far in front of the frame
constexpr float BEHIND = 0.0004f; // the illustration shows through the frame's window
constexpr const char* CARD_BACK = "\\Art_Assets\\textures\\card_back";
constexpr uint32_t TEXT_STREAMS = 0xFFBF; // the compile steps text models take
constexpr size_t FILTER_HINT = 10;        // the highlight of a marked deck's cards
constexpr float WATERMARK_SIZE = 64.0f;   // the expansion's mark, in picture pixels
// A payment source's mark: a warm gold over the card's rim.
constexpr SettingsColour PAYMENT_MARK_COLOUR{1.0f, 0.82f, 0.25f, 0.85f};
// A material's draw flag that multiplies its own colour by the colour of the lump it is drawn for:
// the faces' tints and highlight colours are lump colours.
constexpr uint32_t TAKES_LUMP_COLOUR = 0x1;

float X(float px) { return (px - 128.0f) * PX; }
float Y(float py) { return (178.0f - py) * PX; }
// The same places on a face of its own extent: an upright face's are the picture's, a landscape
// face's are stretched across its long side and pressed down its short one.
float FaceX(const CardFace& face, float px) { return X(px) * (face.width / CardFace::WIDTH); }
float FaceY(const CardFace& face, float py) { return Y(py) * (face.height / CardFace::HEIGHT); }
float FaceW(const CardFace& face, float px) { return px * PX * (face.width / CardFace::WIDTH); }
float FaceH(const CardFace& face, float py) { return py * PX * (face.height / CardFace::HEIGHT); }

// The text styles of a face: the plane card styles on a landscape face.
int32_t NameStyle(const CardFace& face) { return face.landscape ? GfxSettings::STYLE_PLANE_NAME : GfxSettings::STYLE_CARD_NAME; }
int32_t TypeStyle(const CardFace& face) { return face.landscape ? GfxSettings::STYLE_PLANE_TYPE : GfxSettings::STYLE_TYPE; }
int32_t RulesStyle(const CardFace& face) { return face.landscape ? GfxSettings::STYLE_PLANE_RULE0 : GfxSettings::STYLE_RULE0; }

bool HasType(const VOR::CObject& object, int32_t type)
{
    const VOR::CCardType* types = object.GetCharacteristics().GetCardType();
    return types != nullptr && types->HasType(type);
}

std::wstring FromTable(const std::wstring& key)
{
    return !key.empty() && qv_TextTable_Contains(key) ? qv_TextTable_Find(key) : std::wstring();
}

std::wstring DefaultRulesText(const CCard& card)
{
    const VOR::CCardSpec* spec = card.Object().GetSpec();
    if (spec == nullptr)
        return {};
    std::wstring text;
    for (int32_t i = 0; i < spec->GetAbilityCount(); ++i) {
        const std::wstring line = FromTable(spec->MakeAbilityTextKey(uint32_t(i)));
        if (line.empty())
            continue;
        if (!text.empty())
            text += L'\n';
        text += line;
    }
    return CardText::ExpandMarkup(text);
}

// The symbol characters of a cost text ("{1}{R/G}" gives '1' and the red-green hybrid).
std::vector<char> CostSymbols(const std::wstring& text)
{
    static const char* const hybrids[] = {"BG", "BR", "GU", "GW", "RG", "RW", "UB", "UR", "WB", "WU"};
    std::vector<char> out;
    size_t at = 0;
    while ((at = text.find(L'{', at)) != std::wstring::npos) {
        const size_t close = text.find(L'}', at);
        if (close == std::wstring::npos)
            break;
        std::string s;
        for (size_t i = at + 1; i < close; ++i)
            if (text[i] != L'/' && text[i] < 128)
                s += char(std::toupper(int(text[i])));
        at = close + 1;
        if (s.empty())
            continue;
        if (std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const int n = std::atoi(s.c_str());
            if (n <= 9)
                out.push_back(char('0' + n));
            else if (n <= 15)
                out.push_back(char('k' + n - 10));
            continue;
        }
        if (s.size() == 1) {
            out.push_back(s[0]);
            continue;
        }
        for (int h = 0; h < 10; ++h) {
            const std::string pair = hybrids[h];
            if (s == pair || (s.size() == 2 && s[0] == pair[1] && s[1] == pair[0])) {
                out.push_back(char('a' + h));
                break;
            }
        }
    }
    return out;
}

void Hide(QV::Lump* lump, bool hidden)
{
    if (lump == nullptr)
        return;
    if (hidden)
        qv_Lump_SetFlagsRecursive(lump, HIDDEN);
    else
        qv_Lump_ClearFlagsRecursive(HIDDEN, lump);
}

} // namespace

CardFace::CardFace()
    : tint(1.0f, 1.0f, 1.0f, 1.0f), highlightColour(1.0f, 1.0f, 1.0f, 0.0f)
{
    // The face's own references: the lumps that share the colours drop theirs, never the last.
    tint.AddRef();
    highlightColour.AddRef();
}

CardFace::~CardFace()
{
    if (root != nullptr)
        qv_Lump_Destroy(root);
}

bool MayLookAt(const VOR::CObject& object, const VOR::CPlayer* viewer)
{
    if (viewer == nullptr) return !object.IsFaceDown();
    if (!object.IsVisibleTo(viewer)) return false;
    const int32_t zone = object.GetZone();
    if (zone != VOR::ZONE_HAND && zone != VOR::ZONE_LIBRARY) return true;
    // A hand is its owner's team's to see; a library nobody's, but for what was revealed.
    const VOR::CPlayer* owner = object.GetOwner();
    const VOR::CTeam* team = viewer->GetTeam();
    if (zone == VOR::ZONE_HAND && (owner == viewer || (team != nullptr && owner != nullptr && owner->GetTeam() == team)))
        return true;
    return team != nullptr && object.IsRevealedTo(team);
}

void CardFaces::RefreshLooks()
{
    for (CCard* card : m_faces) {
        if (card->face == nullptr || mayLook(*card) != card->face->showingBack)
            continue;
        UpdateFrame(*card);
        UpdateTexts(*card);
        UpdatePowerToughness(*card);
        UpdateRulesText(*card, true);
        UpdateLook(*card);
    }
}

CardFaces::CardFaces(BoardResources& resources, const GfxSettings& settings, const qvFont* font)
    : m_resources(resources), m_settings(settings), m_font(font)
{
    mayLook = [this](const CCard& card) { return MayLookAt(card.Object(), m_viewer); };
    rulesTextOf = DefaultRulesText;
}

CardFaces::~CardFaces()
{
    for (CCard* card : std::vector<CCard*>(m_faces.begin(), m_faces.end()))
        ReleaseFace(*card);
    for (auto& [handle, material] : m_materials)
        qv_Material_Release(material);
    for (auto& [argb, ink] : m_inks)
        qv_Material_Release(ink);
    if (m_plain != nullptr)
        qv_Material_Release(m_plain);
    ReleaseGlow();
}

QV::Material* CardFaces::MaterialFor(uint32_t imageHandle)
{
    qvImage* image = m_resources.Image(imageHandle);
    if (image == nullptr) {
        if (m_plain == nullptr) {
            m_plain = new QV::Material("card_plain", 0xFFFFFFFFu);
            m_plain->drawFlags |= QV_MDF_ALWAYS_TRANSLUCENT | QV_MDF_DOUBLE_SIDED | TAKES_LUMP_COLOUR;
            qv_Material_Rebuild(m_plain, QV_MATERIAL_REBUILD_ALL);
        }
        return m_plain;
    }
    auto it = m_materials.find(imageHandle);
    if (it != m_materials.end())
        return it->second;
    // Faces are see-through where their pictures are (the frame's art window) and seen from
    // both sides while a card turns, in the colour of the face's tint.
    auto* material = new QV::Material("card_face", image);
    material->drawFlags |= QV_MDF_ALWAYS_TRANSLUCENT | QV_MDF_DOUBLE_SIDED | TAKES_LUMP_COLOUR;
    qv_Material_Rebuild(material, QV_MATERIAL_REBUILD_ALL);
    m_materials[imageHandle] = material;
    return material;
}

QV::Material* CardFaces::GlowMaterial()
{
    if (m_glow != nullptr)
        return m_glow;
    // An opaque white plate whose picture carries no alpha: opaque draws alone write the scene's
    // alpha, and the frame's glow bloom reads an alpha of 0 as the parts of the picture that glow.
    // The face is drawn over it (blended draws keep the alpha), so the card and its rim glow.
    // The picture is not marked as one with alpha, which would make the plate a blended draw.
    if (m_glowImage == nullptr) {
        m_glowImage = qv_Image_Create("card_glow", 4, 4, QV_IMAGE_ARGB8888, 0, 0);
        if (m_glowImage != nullptr) {
            m_glowImage->flags2 |= QV_IMG2_SINGLE_LEVEL;
            qv_Image_ReleaseDeviceObjects(m_glowImage);
            if (qv_Image_CreateDeviceObjects(m_glowImage) == 0 && qv_LockImgMap(m_glowImage, -1) == 0) {
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                        qv_Image_SetPixel(m_glowImage, x, y, 0, 255, 255, 255);
                qv_Image_Unlock(m_glowImage, -1);
            }
        }
    }
    m_glow = new QV::Material("card_glow");
    qv_Material_Init(m_glow, "card_glow", 0xFFFFFFFFu, m_glowImage, QV_BLEND_MODE_NORMAL, false);
    m_glow->drawFlags |= QV_MDF_DOUBLE_SIDED;
    qv_Material_Rebuild(m_glow, QV_MATERIAL_REBUILD_ALL);
    return m_glow;
}

void CardFaces::ReleaseGlow()
{
    if (m_glow != nullptr)
        qv_Material_Release(m_glow);
    m_glow = nullptr;
    if (m_glowImage != nullptr)
        qv_Image_Release(m_glowImage);
    m_glowImage = nullptr;
}

QV::Material* CardFaces::InkFor(uint32_t argb)
{
    // The font page's glyphs in a style's colour (the page material draws them white), under the
    // face's tint.
    auto it = m_inks.find(argb);
    if (it != m_inks.end())
        return it->second;
    auto* ink = new QV::Material("card_ink");
    qv_Material_Init(ink, "card_ink", argb, m_font != nullptr ? m_font->page : nullptr, QV_BLEND_MODE_NORMAL, false);
    ink->drawFlags |= QV_MDF_ALWAYS_TRANSLUCENT | QV_MDF_DOUBLE_SIDED | TAKES_LUMP_COLOUR;
    qv_Material_Rebuild(ink, QV_MATERIAL_REBUILD_ALL);
    m_inks[argb] = ink;
    return ink;
}

QV::Lump* CardFaces::Quad(const char* lumpName, float width, float height, float x, float y, float z,
                          QV::Material* material, QV::Lump* parent)
{
    QV::Model* model = qv_FormMesh_HalfSpaceDefault(width, height);
    QV::Lump* lump = qv_Lump_New(lumpName);
    if (model != nullptr) {
        qv_Model_ReplaceMaterial(model, material, nullptr);
        qv_Lump_SetObject(lump, model);
    }
    qv_Lump_SetPosition(lump, {x, y, z});
    qv_Lump_AttachLast(lump, parent);
    return lump;
}

float CardFaces::FontLine() const
{
    if (m_font == nullptr)
        return 16.0f;
    return m_font->lineSpacing > 0.0f ? m_font->lineSpacing : m_font->lineHeight > 0.0f ? m_font->lineHeight
                                                                                        : 16.0f;
}

float CardFaces::Pixel(int32_t style) const
{
    // A style's line is 0.018 world units a unit of its scaling (the name's 2 fills most of its
    // bar), whatever the font's own size.
    const float scaling = m_settings.cardTextStyles[size_t(style)].scaling;
    return (scaling > 0.0f ? scaling : 1.5f) * 0.018f / FontLine();
}

QV::Lump* CardFaces::Text(const char* lumpName, const std::wstring& text, int32_t style, float x, float y,
                          QV::Lump* parent)
{
    const float pixel = Pixel(style);
    const SettingsColour c = m_settings.cardTextStyles[size_t(style)].colour;
    auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const uint32_t ink = (c.a > 0.0f ? byte(c.a) : 255u) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
    QV::Lump* lump = qv_Lump_New(lumpName);
    // Our baked fonts hold printable ASCII and Latin-1: the type line's dashes are drawn as
    // hyphens (the text itself is kept).
    std::wstring shown = text;
    std::replace_if(
        shown.begin(), shown.end(), [](wchar_t c) { return c == L'\u2014' || c == L'\u2013'; }, L'-');
    // The text model divides the font's pixels by its size arguments: pixels per world unit.
    if (!shown.empty() && pixel > 0.0f)
        if (QV::Model* model =
                qv_Font_CreateTextModel(shown, m_font, QV_TEXT_MODEL_KEEP_GEOMETRY, 1.0f / pixel, 1.0f / pixel, 0.0f,
                                        lumpName)) {
            // The glyphs take the style's colour: their own corner colours are those of a 2-D
            // draw without one, which leaves them clear.
            if (model->geometry != nullptr) {
                for (int f = 0; f < model->geometry->faceCount; ++f)
                    for (uint32_t& corner : model->geometry->faces[f].colour)
                        corner = ink;
                if (QV::Material* page = qv_Font_GetPageMaterial(m_font, 0))
                    qv_Model_ReplaceMaterial(model, InkFor(ink), page);
                qv_Model_UpdateVertexBuffers(model, TEXT_STREAMS);
                qv_Model_FreeGeometry(model);
            }
            qv_Lump_SetObject(lump, model);
        }
    // The text model stands on its first line's baseline: (x, y) is the top of the line.
    const float ascent = (m_font != nullptr && m_font->baseline > 0.0f ? m_font->baseline : 0.8f * FontLine()) * pixel;
    qv_Lump_SetPosition(lump, {x, y - ascent, FRONT});
    qv_Lump_AttachLast(lump, parent);
    return lump;
}

void CardFaces::DestroyChild(QV::Lump*& lump)
{
    if (lump != nullptr)
        qv_Lump_Destroy(lump);
    lump = nullptr;
}

bool CardFaces::IsLandscape(const CCard& card)
{
    const int32_t kind = card.GetDisplayKind();
    return kind == CCard::DISPLAY_PLANE || kind == CCard::DISPLAY_PHENOMENON;
}

void CardFaces::BuildFace(CCard& card)
{
    if (card.face != nullptr)
        ReleaseFace(card);
    auto* face = new CardFace;
    card.face = face;
    m_faces.insert(&card);
    face->landscape = IsLandscape(card);
    if (face->landscape) {
        face->width = CardFace::HEIGHT;
        face->height = CardFace::WIDTH;
        face->rulesWidth = CardFace::RULES_WIDTH * (face->width / CardFace::WIDTH);
        face->rulesVisible = CardFace::RULES_VISIBLE_HEIGHT * (face->height / CardFace::HEIGHT);
    }
    face->root = qv_Lump_New(CCard::LUMP_NAME);
    face->back = Quad("back", CardFace::WIDTH, CardFace::HEIGHT, 0.0f, 0.0f, 0.001f,
                      MaterialFor(m_resources.LoadImage(CARD_BACK)), face->root);
    qvM34 back = face->back->matrix;
    if (face->landscape) {
        // The card back's picture turned a quarter turn onto the landscape face, facing +Z.
        back.X = {0.0f, 1.0f, 0.0f};
        back.Y = {1.0f, 0.0f, 0.0f};
        back.Z = {0.0f, 0.0f, -1.0f};
    } else {
        back.X = {-1.0f, 0.0f, 0.0f}; // turned to face +Z
        back.Z = {0.0f, 0.0f, -1.0f};
    }
    qv_Lump_SetMatrix(face->back, back);
    face->highlight = Quad("highlight", face->width + 0.06f, face->height + 0.06f, 0.0f, 0.0f, 0.002f,
                           MaterialFor(0), face->root);
    qv_Lump_SetColour(face->highlight, &face->highlightColour);
    face->glow = Quad("glow", face->width + 0.1f, face->height + 0.1f, 0.0f, 0.0f, 0.003f, GlowMaterial(),
                      face->root);
    face->frameHolder = qv_Lump_New("frame_holder");
    qv_Lump_AttachLast(face->frameHolder, face->root);
    UpdateFrame(card);
    UpdateTexts(card);
    UpdatePowerToughness(card);
    UpdateRulesText(card, true);
    UpdateLook(card);
}

void CardFaces::UpdateFrame(CCard& card)
{
    CardFace* face = card.face;
    if (face == nullptr)
        return;
    DestroyChild(face->frame);
    DestroyChild(face->illustration);
    DestroyChild(face->foil);
    DestroyChild(face->watermark);
    const bool look = mayLook(card);
    face->showingBack = !look;
    uint32_t mask = m_resources.LoadImage(CARD_BACK);
    if (look) {
        mask = card.WatermarkLook() ? m_settings.GetFrameMask(card.FrameName(), true) : 0;
        if (mask == 0)
            mask = m_settings.GetFrameMask(card.FrameName(), false);
    }
    face->frame = Quad("frame", face->width, face->height, 0.0f, 0.0f, 0.0f, MaterialFor(mask), face->frameHolder);
    // The art window of the frame: 220 x 152 pixels from (18, 44).
    face->illustration = Quad("illustration", FaceW(*face, 220.0f), FaceH(*face, 152.0f), FaceX(*face, 128.0f),
                              FaceY(*face, 120.0f), BEHIND,
                              MaterialFor(look ? m_resources.LoadImage(card.IllustrationPath()) : 0), face->frameHolder);
    Hide(face->illustration, !look);
    if (!look)
        return;
    // The expansion's mark in the middle of the text box, behind the rules text.
    if (card.WatermarkLook() && m_settings.expansionWatermark != 0)
        face->watermark = Quad("watermark", WATERMARK_SIZE * PX, WATERMARK_SIZE * PX, FaceX(*face, 128.0f), FaceY(*face, 290.0f), FRONT / 2,
                               MaterialFor(m_settings.expansionWatermark), face->frameHolder);
    // The sheen in front of everything on the face.
    if (card.FoilLook()) {
        const VOR::CCardSpec* spec = card.Object().GetSpec();
        const int32_t rarity = spec != nullptr ? spec->GetRarity() : 0;
        const size_t map = rarity >= 4 ? 2 : rarity >= 2 ? 1
                                                         : 0;
        if (m_settings.foilCubeMaps[map] != 0)
            face->foil = Quad("foil", face->width, face->height, 0.0f, 0.0f, 1.5f * FRONT,
                              MaterialFor(m_settings.foilCubeMaps[map]), face->root);
    }
}

void CardFaces::BuildCost(CCard& card, CardFace& face)
{
    for (QV::Lump*& lump : face.cost)
        DestroyChild(lump);
    face.cost.clear();
    if (card.Object().GetSpec() == nullptr || face.showingBack)
        return;
    const std::vector<char> symbols =
        CostSymbols(CardText::FormatManaCostText(card.Object().GetCharacteristics().GetManaCost()));
    // Right to left from the name bar's right end, 20 pixels a symbol.
    float x = 228.0f - 20.0f * float(symbols.size() - 1);
    for (char symbol : symbols) {
        face.cost.push_back(Quad("cost", 18.0f * PX, 18.0f * PX, FaceX(face, x), FaceY(face, 27.0f), FRONT,
                                 MaterialFor(m_settings.GetManaSymbolTexture(symbol, false)), face.root));
        x += 20.0f;
    }
}

void CardFaces::UpdateTexts(CCard& card)
{
    CardFace* face = card.face;
    if (face == nullptr)
        return;
    DestroyChild(face->name);
    DestroyChild(face->type);
    const VOR::CCardSpec* spec = card.Object().GetSpec();
    const bool look = !face->showingBack && spec != nullptr;
    face->nameText = look ? spec->GetTitle() : std::wstring();
    face->typeText = look ? FromTable(spec->GetTypeLineKey()) : std::wstring();
    face->name = Text("name", face->nameText, NameStyle(*face), FaceX(*face, 22.0f), FaceY(*face, 18.0f), face->root);
    face->type = Text("type", face->typeText, TypeStyle(*face), FaceX(*face, 22.0f), FaceY(*face, 202.0f), face->root);
    BuildCost(card, *face);
}

void CardFaces::UpdatePowerToughness(CCard& card)
{
    CardFace* face = card.face;
    if (face == nullptr)
        return;
    DestroyChild(face->ptBox);
    DestroyChild(face->powerHighlight);
    DestroyChild(face->toughnessHighlight);
    DestroyChild(face->ptText);
    face->ptString.clear();
    if (face->showingBack || !HasType(card.Object(), VOR::CARD_TYPE_CREATURE))
        return;
    face->ptString = std::to_wstring(card.power) + L"/" + std::to_wstring(card.toughness);
    const float boxX = FaceX(*face, 206.0f), boxY = FaceY(*face, 322.0f);
    face->ptBox = Quad("ptbox", 64.0f * PX, 40.0f * PX, boxX, boxY, FRONT / 2,
                       MaterialFor(m_settings.GetPtBoxTexture(card.FrameName())), face->root);
    // The box's two halves, between the box and its text.
    face->powerHighlight = Quad("power_highlight", 30.0f * PX, 36.0f * PX, FaceX(*face, 190.0f), boxY, FRONT * 0.75f,
                                MaterialFor(0), face->root);
    face->toughnessHighlight = Quad("toughness_highlight", 30.0f * PX, 36.0f * PX, FaceX(*face, 222.0f), boxY, FRONT * 0.75f,
                                    MaterialFor(0), face->root);
    qv_Lump_SetColour(face->powerHighlight, &face->highlightColour);
    qv_Lump_SetColour(face->toughnessHighlight, &face->highlightColour);
    Hide(face->powerHighlight, !card.FigureHighlighted(CCard::FIGURE_POWER));
    Hide(face->toughnessHighlight, !card.FigureHighlighted(CCard::FIGURE_TOUGHNESS));
    const float pixel = Pixel(GfxSettings::STYLE_PT);
    const float width = m_font != nullptr ? qv_Font_MeasureText(m_font, 0, face->ptString) * pixel : 0.0f;
    const float height = FontLine() * pixel;
    face->ptText = Text("pt", face->ptString, GfxSettings::STYLE_PT, boxX - width / 2, boxY + height / 2, face->root);
}

void CardFaces::LayOutRules(CardFace& face, bool fresh)
{
    if (!fresh && !face.lines.empty())
        return;
    ++face.rulesLayouts;
    face.lines.clear();
    face.entryStarts.clear();
    const float pixel = Pixel(RulesStyle(face));
    const float wrap = face.rulesWidth / pixel; // in font pixels
    auto width = [this](const std::wstring& s) { return m_font != nullptr ? qv_Font_MeasureText(m_font, 0, s) : 0.0f; };
    // Paragraphs by '\n', words by spaces; a word wider than the box stands on its own line.
    size_t start = 0;
    const std::wstring& text = face.rulesSource;
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        face.entryStarts.push_back(int32_t(face.lines.size()));
        std::wstring line;
        size_t at = start;
        while (at < end) {
            size_t space = text.find(L' ', at);
            if (space == std::wstring::npos || space > end)
                space = end;
            const std::wstring word = text.substr(at, space - at);
            const std::wstring tried = line.empty() ? word : line + L' ' + word;
            if (!line.empty() && width(tried) > wrap) {
                face.lines.push_back(line);
                line = word;
            } else {
                line = tried;
            }
            at = space + 1;
        }
        face.lines.push_back(line);
        start = end + 1;
    }
    float lineHeight = 16.0f;
    if (m_font != nullptr)
        lineHeight = m_font->lineSpacing > 0.0f ? m_font->lineSpacing : m_font->lineHeight > 0.0f ? m_font->lineHeight
                                                                                                  : 16.0f;
    face.pixel = pixel;
    face.lineHeight = lineHeight * pixel;
    face.textHeight = face.lineHeight * float(face.lines.size());
    face.scroll = std::min(face.scroll, std::max(0.0f, face.textHeight - face.rulesVisible));
}

bool CardFaces::RulesEntryPlace(const CCard& card, int32_t entry, EntryPlace& out)
{
    const CardFace* face = card.face;
    if (face == nullptr || face->rules == nullptr || face->showingBack || entry < 0 ||
        entry >= int32_t(face->entryStarts.size()))
        return false;
    const int32_t first = face->entryStarts[size_t(entry)];
    const int32_t last = entry + 1 < int32_t(face->entryStarts.size()) ? face->entryStarts[size_t(entry) + 1]
                                                                       : int32_t(face->lines.size());
    if (last <= first)
        return false;
    // In the rules lump's space a line's top lies at -(index × line height − scroll).
    const float top = float(first) * face->lineHeight - face->scroll;
    const float bottom = float(last) * face->lineHeight - face->scroll;
    const float middle = 0.5f * (top + bottom);
    // The rules lump's world matrix as the face was last placed: its own, then each parent's.
    qvM34 world = face->rules->matrix;
    for (const QV::Lump* lump = face->root; lump != nullptr; lump = lump->parent) {
        qvM34 up;
        qv_M34_MulInto(world, lump->matrix, up);
        world = up;
        if ((lump->flags & LUMP_ABSOLUTE) != 0)
            break; // its matrix is in world space already
    }
    const float half = 0.5f * face->rulesWidth;
    qv_M34_TransformPoint(world, qvV3{half, -middle, 0.0f}, out.centre);
    qv_M34_TransformPoint(world, qvV3{half, -top, 0.0f}, out.top);
    qv_M34_TransformPoint(world, qvV3{face->rulesWidth, -middle, 0.0f}, out.right);
    out.shown = bottom > 0.0001f && top < face->rulesVisible - 0.0001f;
    return true;
}

void CardFaces::PlaceRulesLines(CardFace& face)
{
    for (size_t i = 0; i < face.rulesLines.size(); ++i) {
        QV::Lump* line = face.rulesLines[i];
        const float top = float(i) * face.lineHeight - face.scroll;
        qv_Lump_SetPosition(line, {line->matrix.P.x, -top - face.ascent, line->matrix.P.z});
        // Only the lines inside the text window are drawn.
        const bool inside = top >= -0.0001f && top + face.lineHeight <= face.rulesVisible + 0.0001f;
        Hide(line, !inside || face.showingBack);
    }
}

void CardFaces::UpdateRulesText(CCard& card, bool fresh)
{
    CardFace* face = card.face;
    if (face == nullptr)
        return;
    const std::wstring source = face->showingBack ? std::wstring() : rulesTextOf(card);
    if (source != face->rulesSource) {
        face->rulesSource = source;
        fresh = true;
    }
    if (!fresh && face->rules != nullptr)
        return;
    LayOutRules(*face, true);
    DestroyChild(face->rules);
    face->rulesLines.clear();
    face->rules = qv_Lump_New("rules");
    qv_Lump_SetPosition(face->rules, {FaceX(*face, 24.0f), FaceY(*face, 232.0f), 0.0f});
    qv_Lump_AttachLast(face->rules, face->root);
    for (const std::wstring& line : face->lines)
        face->rulesLines.push_back(Text("rules_line", line, RulesStyle(*face), 0.0f, 0.0f, face->rules));
    PlaceRulesLines(*face);
}

void CardFaces::UpdateLook(CCard& card)
{
    CardFace* face = card.face;
    if (face == nullptr)
        return;
    const QV::FloatColour& tint = card.Tint();
    face->tint.Set(tint.r, tint.g, tint.b, tint.a);
    // Every part of the face but its plates is drawn in its own colours times the tint (the
    // texts' inks are their materials' colours).
    for (QV::Lump* lump = face->root; lump != nullptr; lump = qv_Lump_NextInTree(lump, face->root))
        if (lump != face->highlight && lump != face->glow && lump != face->powerHighlight &&
            lump != face->toughnessHighlight)
            qv_Lump_SetColour(lump, &face->tint);
    // The payment mark: the highlight in the mark's own colour, unless the card is highlighted
    // for something else.
    const bool paymentMark = face->paymentShown && !card.Highlighted();
    const SettingsColour hint = m_settings.cardFilterColours[FILTER_HINT];
    if (paymentMark)
        face->highlightColour.Set(PAYMENT_MARK_COLOUR.r, PAYMENT_MARK_COLOUR.g, PAYMENT_MARK_COLOUR.b, PAYMENT_MARK_COLOUR.a);
    else
        face->highlightColour.Set(hint.r, hint.g, hint.b, hint.a);
    // A model is drawn once the rules have shown it or the board has placed it; then only the
    // parts its state asks for.
    const bool shown = card.Visible() || face->onTable;
    Hide(face->root, !shown);
    if (shown) {
        Hide(face->highlight, !card.Highlighted() && !paymentMark);
        Hide(face->glow, !card.HoverGlow());
        Hide(face->powerHighlight, !card.FigureHighlighted(CCard::FIGURE_POWER));
        Hide(face->toughnessHighlight, !card.FigureHighlighted(CCard::FIGURE_TOUGHNESS));
        Hide(face->illustration, face->showingBack);
        PlaceRulesLines(*face);
    }
}

void CardFaces::ReleaseFace(CCard& card)
{
    if (faceLeaving && card.face != nullptr)
        faceLeaving(card);
    delete card.face;
    card.face = nullptr;
    m_faces.erase(&card);
}

void CardFaces::RebuildFaces()
{
    const std::vector<CCard*> cards(m_faces.begin(), m_faces.end());
    std::vector<float> scrolls;
    for (CCard* card : cards) {
        scrolls.push_back(card->face->scroll);
        ReleaseFace(*card);
    }
    // The materials hold the old device's textures: made again as the faces are built.
    for (auto& [handle, material] : m_materials)
        qv_Material_Release(material);
    m_materials.clear();
    for (auto& [argb, ink] : m_inks)
        qv_Material_Release(ink);
    m_inks.clear();
    ReleaseGlow();
    for (size_t i = 0; i < cards.size(); ++i) {
        BuildFace(*cards[i]);
        CardFace& face = *cards[i]->face;
        face.scroll = std::min(scrolls[i], std::max(0.0f, face.textHeight - face.rulesVisible));
        // The lines at the kept scroll, through the look: a hidden face keeps its lines hidden.
        UpdateLook(*cards[i]);
    }
}

bool CardFaces::CanScrollText(const CCard& card)
{
    return card.face != nullptr && card.face->textHeight > card.face->rulesVisible + 0.0001f;
}

bool CardFaces::ScrollTextStepDown(CCard& card, bool fastStep)
{
    CardFace* face = card.face;
    if (face == nullptr)
        return false;
    const float end = std::max(0.0f, face->textHeight - face->rulesVisible);
    if (face->scroll >= end)
        return false;
    face->scroll = std::min(end, face->scroll + (fastStep ? 0.04f : 0.005f));
    PlaceRulesLines(*face);
    return true;
}

bool CardFaces::ScrollTextStepUp(CCard& card, bool fastStep)
{
    CardFace* face = card.face;
    if (face == nullptr || face->scroll <= 0.0f)
        return false;
    face->scroll = std::max(0.0f, face->scroll - (fastStep ? 0.04f : 0.005f));
    PlaceRulesLines(*face);
    return true;
}

bool CardFaces::ScrollTextTo(CCard& card, int32_t entry)
{
    CardFace* face = card.face;
    if (face == nullptr || entry < 0 || entry >= int32_t(face->entryStarts.size()))
        return false;
    const float end = std::max(0.0f, face->textHeight - face->rulesVisible);
    const float to = std::clamp(float(face->entryStarts[size_t(entry)]) * face->lineHeight, 0.0f, end);
    if (to == face->scroll)
        return false;
    face->scroll = to;
    PlaceRulesLines(*face);
    return true;
}

bool CardFaces::ScrollTextToTop(CCard& card)
{
    CardFace* face = card.face;
    if (face == nullptr || face->scroll == 0.0f)
        return false;
    face->scroll = 0.0f;
    PlaceRulesLines(*face);
    return true;
}

} // namespace GFX
