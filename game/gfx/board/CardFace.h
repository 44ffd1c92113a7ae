// CardFace and CardFaces: the lumps and materials of the card faces the board shows. A face hangs
// under its card's lump ("card"): the frame (its mask texture), the illustration behind the
// frame's window, the name and type line, the rules text one lump a line, the cost symbols, the
// power and toughness box with its text, the back, and the highlight and hover-glow plates.
// CardFaces is the scene's ICardFaceBuilder: every card model calls it when the rules call one of
// its set-up operations, and only then is anything laid out; a steady frame builds nothing.
//
// What a caller must know:
// - The face lies in its lump's X-Y plane, 0.63 by 0.88 world units, facing -Z; the board places
//   the card lump. A plane or a phenomenon lies landscape, 0.88 by 0.63: its parts keep their
//   places on the wider face, its texts in the plane card styles, its rules box wider and
//   lower, and its back is the card back turned a quarter turn.
// - Textures come from the board's loader (BoardResources), fonts from the caller: the builder
//   keeps the font pointer and one material per texture, and frees every face it made when it
//   goes (destroy it before the loader).
// - The face's tint and highlight colours live in the face with a reference of its own, so
//   the lumps that share them never free them.
// - Main thread only.
#pragma once

#include "game/gfx/board/Card.h"

#include "engine/maths/FloatColour.h"
#include "engine/maths/Matrix.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

struct qvFont;
struct qvImage;
namespace QV {
class Lump;
class Material;
} // namespace QV

namespace GFX {

class BoardResources;
class GfxSettings;

class CardFace {
public:
    static constexpr float WIDTH = 0.63f;
    static constexpr float HEIGHT = 0.88f;
    static constexpr float RULES_WIDTH = 0.5f;
    static constexpr float RULES_VISIBLE_HEIGHT = 0.26f;

    CardFace();
    ~CardFace();
    CardFace(const CardFace&) = delete;
    CardFace& operator=(const CardFace&) = delete;

    // Laid out landscape (a plane or a phenomenon): the face's extent, and the rules text box's
    // width and the height of its window, which scrolls.
    bool landscape = false;
    float width = WIDTH, height = HEIGHT;
    float rulesWidth = RULES_WIDTH, rulesVisible = RULES_VISIBLE_HEIGHT;

    QV::Lump* root = nullptr; // the card lump, named "card"
    // The frame's lumps hang under a holder of their own, drawn before the texts that lie in front
    // of them however often the frame is laid out again.
    QV::Lump* frameHolder = nullptr;
    QV::Lump* frame = nullptr;
    QV::Lump* illustration = nullptr;
    QV::Lump* back = nullptr;
    QV::Lump* name = nullptr;
    QV::Lump* type = nullptr;
    QV::Lump* rules = nullptr; // the rules text's lines below it
    QV::Lump* ptBox = nullptr;
    QV::Lump* ptText = nullptr;
    // The plates behind the power and the toughness figure, shown while that figure is highlighted.
    QV::Lump* powerHighlight = nullptr;
    QV::Lump* toughnessHighlight = nullptr;
    QV::Lump* highlight = nullptr;
    QV::Lump* glow = nullptr;
    QV::Lump* foil = nullptr;      // the foil sheen over the face (its foil look)
    QV::Lump* watermark = nullptr; // the expansion's mark in the text box (its watermark look)
    std::vector<QV::Lump*> cost;
    std::vector<QV::Lump*> rulesLines;

    std::wstring nameText, typeText, ptString, rulesSource;
    std::vector<std::wstring> lines;  // the rules text as laid out
    std::vector<int32_t> entryStarts; // the first line of each text entry (a paragraph)
    int32_t rulesLayouts = 0;         // how often the rules text was laid out
    bool showingBack = false;
    bool onTable = false;      // the board's scene draws it where its model is placed
    bool paymentShown = false; // drawn with the payment mark (a source of the payment previewed)
    // The board's scene: whether the last frame drew the card in a hand's fan, and while a card
    // that left a fan moves away, the matrix it was last drawn at there.
    bool fanned = false;
    bool leavingFan = false;
    qvM34 fanMatrix = {};
    // Where the board drew the card when its recently-played flight's running leg set out.
    qvM34 flightFrom = {};
    float scroll = 0.0f;     // how far the rules text is scrolled (world units)
    float pixel = 0.0f;      // one font pixel of the rules text
    float lineHeight = 0.0f; // one rules line
    float ascent = 0.0f;     // from a line's top to its baseline
    float textHeight = 0.0f; // the whole rules text
    QV::FloatColour tint;    // the face's colour, on every lump of the face
    QV::FloatColour highlightColour;
};

// Whether a viewer may see an object's face: a face-down card only where the rules let the
// viewer look at it; a card in a hand only for its owner's team and the teams it was revealed
// to; a card in a library only for the teams it was revealed to. Without a viewer: every face-up
// card.
bool MayLookAt(const VOR::CObject& object, const VOR::CPlayer* viewer);

class CardFaces : public ICardFaceBuilder {
public:
    CardFaces(BoardResources& resources, const GfxSettings& settings, const qvFont* font);
    ~CardFaces() override;
    CardFaces(const CardFaces&) = delete;
    CardFaces& operator=(const CardFaces&) = delete;

    // Whether a card's face is laid out landscape: a plane or a phenomenon.
    static bool IsLandscape(const CCard& card);

    void BuildFace(CCard& card) override;
    void UpdateFrame(CCard& card) override;
    void UpdatePowerToughness(CCard& card) override;
    void UpdateTexts(CCard& card) override;
    void UpdateRulesText(CCard& card, bool fresh) override;
    void UpdateLook(CCard& card) override;
    void ReleaseFace(CCard& card) override;

    // The rules text window: whether the text is longer than it, and one step on or back (0.04
    // with fastStep, else 0.005); false at the end (the start).
    static bool CanScrollText(const CCard& card);
    static bool ScrollTextStepDown(CCard& card, bool fastStep);
    static bool ScrollTextStepUp(CCard& card, bool fastStep);
    // The text scrolled so that a text entry's first line is the window's top (as far as the
    // text's end allows), or back to its start; false when nothing moved or there is no entry.
    static bool ScrollTextTo(CCard& card, int32_t entry);
    static bool ScrollTextToTop(CCard& card);
    // Where one text entry (a paragraph of the rules text, one per ability text) lies on the card
    // as it was last placed, in world units: its centre, the middle of its top edge and the
    // middle of its right edge (the rules box's); shown is whether any of its lines lies inside
    // the text window. False when the face has no such entry.
    struct EntryPlace {
        qvV3 centre = {}, top = {}, right = {};
        bool shown = false;
    };
    static bool RulesEntryPlace(const CCard& card, int32_t entry, EntryPlace& out);

    // Who may see a card's face: by default MayLookAt for the viewer (without one, every face-up
    // card).
    std::function<bool(const CCard&)> mayLook;
    // The player the table is seen for; the cards hidden from it are drawn face down.
    void SetViewer(const VOR::CPlayer* viewer) { m_viewer = viewer; }
    const VOR::CPlayer* Viewer() const { return m_viewer; }
    // Each face whose look no longer fits (its card went into or out of hiding: drawn, played,
    // revealed) built again; the rest untouched.
    void RefreshLooks();
    // The rules text of a card: by default its card's ability texts from the text table.
    std::function<std::wstring(const CCard&)> rulesTextOf;
    // Told before a face's lumps go (the card model is released, or its face is built again):
    // whatever hangs under the face's root must come off it now.
    std::function<void(const CCard&)> faceLeaving;

    size_t FaceCount() const { return m_faces.size(); }
    // Every face released and built again from its model (a display device reset: the faces'
    // device objects go with the old device); the board's scene hangs them again on its update.
    void RebuildFaces();

private:
    QV::Material* MaterialFor(uint32_t imageHandle);
    QV::Material* GlowMaterial(); // the hover glow's plate (made on first use)
    void ReleaseGlow();
    QV::Material* InkFor(uint32_t argb);
    QV::Lump* Quad(const char* lumpName, float width, float height, float x, float y, float z,
                   QV::Material* material, QV::Lump* parent);
    // A text in a style's colour and size with its top-left corner at (x, y).
    QV::Lump* Text(const char* lumpName, const std::wstring& text, int32_t style, float x, float y, QV::Lump* parent);
    float FontLine() const;           // the font's line in its own pixels
    float Pixel(int32_t style) const; // one font pixel of a style in world units
    void BuildCost(CCard& card, CardFace& face);
    void LayOutRules(CardFace& face, bool fresh);
    static void PlaceRulesLines(CardFace& face);
    static void DestroyChild(QV::Lump*& lump);

    BoardResources& m_resources;
    const GfxSettings& m_settings;
    const qvFont* m_font;
    std::map<uint32_t, QV::Material*> m_materials;
    std::map<uint32_t, QV::Material*> m_inks;
    QV::Material* m_plain = nullptr;
    QV::Material* m_glow = nullptr;
    qvImage* m_glowImage = nullptr;
    std::set<CCard*> m_faces;
    const VOR::CPlayer* m_viewer = nullptr;
};

} // namespace GFX
