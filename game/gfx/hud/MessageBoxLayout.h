// Message-box layouts: every in-duel message box takes its look from one CONFIG layout file,
// one file per layout kind (MessageBoxLayoutFiles, 29 slots, 28 files read), and
// ReadMessageBoxLayout copies what a box needs from its file (K) and, for text styles, shared
// and numbered button keys, from the default file (D, slot 0) into a MessageBoxLayout, with its
// numbered choices and buttons. Lengths are authored for a screen 1080 units high and scaled by
// S = screen height / 1080 when read.
//
// What a caller must know:
// - The box's type is the file's MB_TYPE (0..32), not the layout kind asked for; a missing or
//   out-of-range type, a required key (an image's name too) missing, or a style or colour
//   incomplete in K and D leave the layout invalid, with the first failing key in failedKey and,
//   with the file's name, in the script log, so a broken layout file names its fault.
// - An image that is named but does not load leaves the layout valid: its part has no image and
//   is drawn as a plain plate in its colour; the name goes to missingImages and is logged once.
// - Images are found through IMessageBoxImages (name -> handle and size in pixels); an image
//   width or height key that is missing or not positive takes the image's own size x S.
// - Layout kinds 12, 13, 18 and above 30 have no file; kinds 19 and 23 read files of the same
//   name into two separate copies.
// - Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct qvFont;
namespace QV {
class CConfigFile;
}

namespace GFX {

class FontRegistry;

// The button keys, one bit each, and their labels.
int32_t ButtonKeyFromLabel(const std::string& label);
// The control whose press stands for a button key; -1 for a value that is not a key.
int32_t ControlForButtonKey(int32_t key);

class IMessageBoxImages {
public:
    virtual ~IMessageBoxImages() = default;
    // The image of a name: its handle (not 0) and size in pixels; false when it cannot be found.
    virtual bool FindImage(const std::string& name, uint32_t& handle, float& width, float& height) = 0;
};

struct MessageBoxTextStyle {
    qvFont* font = nullptr;
    uint32_t colour = 0;
    float scaling = 0.0f;
    int32_t blendMode = 0;
    int32_t alignment = 0;
    float maxWidth = 0.0f, maxHeight = 0.0f, minWidth = 0.0f, minHeight = 0.0f;
    bool hasMaxWidth = false, hasMaxHeight = false;
};

struct LayoutImage {
    uint32_t image = 0;
    float width = 0.0f, height = 0.0f;
    uint32_t colour = 0;
};

struct Borders {
    std::array<float, 4> read = {}; // top, bottom, left, right as written
    std::array<float, 4> scaled = {};
};

struct LayoutChoice {
    int32_t number = 0;
    float x = 0.0f, y = 0.0f, labelX = 0.0f, labelY = 0.0f;
    MessageBoxTextStyle text, symbol;
    uint32_t highlightColour = 0, inactiveColour = 0;
    LayoutImage background, backgroundSelected, backgroundPressed;
    float backgroundPaddingH = 0.0f, backgroundPaddingV = 0.0f;
    uint32_t backgroundHighlight = 0, backgroundInactive = 0;
    LayoutImage image, imageHighlight, imageSelected;
    uint32_t imageInactiveColour = 0;
    float imagePaddingH = 0.0f, imagePaddingV = 0.0f;
    float minFocusScale = 1.0f, maxFocusScale = 1.0f;
    std::wstring labelTag;
    bool textButton = false, counter21 = false, counter25 = false;
};

struct LayoutButton {
    int32_t number = 0;
    std::wstring label;
    int32_t key = 0;
    std::string image; // at most 255 characters
    uint32_t highlightImage = 0;
    std::string highlightImageName;
    float imageWidth = 0.0f, imageHeight = 0.0f;
    uint32_t textBg = 0, textBgSelected = 0, textBgPressed = 0, padTextBg = 0;
    float textBgWidth = 0.0f, padTextBgWidth = 0.0f, textBgHeight = 0.0f, padTextBgHeight = 0.0f;
    qvFont* font = nullptr;
    qvFont* symbolFont = nullptr;
    float textScale = 0.0f, symbolScale = 0.0f;
    float textMaxWidth = 0.0f;
    bool hasMaxWidth = false;
    int32_t blendMode = 0;
    std::wstring textTag;
    float x = 0.0f, y = 0.0f, imageX = 0.0f, imageY = 0.0f;
    Borders labelBorders;
    std::array<float, 6> textOffsets = {}; // centre, left, right label positions (x, y each)
    // MB_BUTTON_%d, _HIGHLIGHT, _LABEL_TEXT, _LABEL_TEXT_SYMBOL, _XBOX_LABEL_BG, _LABEL_BG,
    // _LABEL_BG_HIGHLIGHT, _PRESSED, _INACTIVE, and the four _LABEL_BG_ADD colours.
    std::array<uint32_t, 13> colours = {};
    int32_t alignment = 36;
};

struct MessageBoxLayout {
    int32_t type = -1;
    bool fixedWidth = false, fixedHeight = false;
    float width = 0.0f, height = 0.0f, currentWidth = 0.0f, currentHeight = 0.0f;
    float minWidth = 0.0f, minHeight = 0.0f;
    float titleBodyPadding = 0.0f, bodyButtonPadding = 0.0f, bodyChoicePadding = 0.0f;
    float displayTime = 0.0f;
    LayoutImage background;
    float bgImagePaddingH = 0.0f, bgImagePaddingV = 0.0f, bgPaddingH = 0.0f, bgPaddingV = 0.0f;
    Borders backgroundBorders;
    // Type 10.
    LayoutImage closeButton, closeGlow;
    std::array<uint32_t, 3> closeGlowColours = {}; // normal, highlight, pressed
    LayoutImage scrollBackground, scrollPip, scrollBar;
    float scrollPipEnds = 0.0f;
    Borders scrollBorders;
    LayoutImage arrowLeft, arrowRight, pageSlider;
    Borders pageSliderBorders;
    // Types 5, 6, 21, 25.
    LayoutImage labelArrowLeft, labelArrowRight, labelBackground;
    float labelArrowLeftX = 0.0f, labelArrowLeftY = 0.0f, labelArrowRightX = 0.0f, labelArrowRightY = 0.0f;
    float labelBgPaddingH = 0.0f, labelBgPaddingV = 0.0f, labelBgMinWidth = 0.0f;
    Borders labelBgBorders;
    MessageBoxTextStyle title, titleSymbol, titleSecondSymbol;
    MessageBoxTextStyle body, bodySymbol, bodySecondSymbol, bodyItalic;
    MessageBoxTextStyle rightTitle, rightTitleSymbol, rightTitleSecondSymbol;
    MessageBoxTextStyle bottomBody, bottomBodySymbol, bottomBodySecondSymbol, bottomBodyItalic;
    MessageBoxTextStyle pageSliderText;
    float titleX = 0.0f, titleY = 0.0f, bodyX = 0.0f, bodyY = 0.0f, bottomBodyX = 0.0f, bottomBodyY = 0.0f;
    // Type 10: scroll bar, scroll background, pip, page slider, left and right slider arrows.
    std::array<float, 12> scrollOffsets = {};
    // Type 15: the centre, left and right offset pairs.
    std::array<float, 6> pantsOffsets = {};
    bool choicesHorizontal = true;
    float choiceSpacingX = 0.0f, choiceSpacingY = 0.0f;
    Borders choiceBorders;
    int32_t buttonSet = 0;
    bool valid = false;
    std::string failedKey; // "<file>: <key>" of the first failure
    // Images the layout names that did not load: their parts are drawn as plain plates (a box
    // still opens), and each name is reported once a run.
    std::vector<std::string> missingImages;
    std::vector<LayoutChoice> choices;
    std::vector<LayoutButton> buttons;
};

// What the reading needs of the screen and the duel.
struct LayoutContext {
    float screenWidth = 1920.0f, screenHeight = 1080.0f;
    // No current duel, or a team game (narrow boxes for types 1, 2, 9 and 26).
    bool teamGameOrNoDuel = false;
    float mainViewportVisibleWidth = 0.0f;
    const FontRegistry* fonts = nullptr;
    IMessageBoxImages* images = nullptr;
    float S() const { return screenHeight / 1080.0f; }
};

// K: the box's own file; D: the default file (slot 0). Returns layout.valid; a failure is
// logged with fileName (K's) and the first failing key.
bool ReadMessageBoxLayout(const QV::CConfigFile* K, const QV::CConfigFile* D, const LayoutContext& context,
                          MessageBoxLayout& layout, const char* fileName = nullptr);

class MessageBoxLayoutFiles {
public:
    static constexpr int32_t SLOT_COUNT = 29;
    static constexpr int32_t EMPTY_SLOT = 17;
    static const char* SlotFile(int32_t slot);
    // The slot of a layout kind, -1 for kinds without a file.
    static int32_t SlotOfKind(int32_t kind);

    MessageBoxLayoutFiles();
    ~MessageBoxLayoutFiles();
    // Reads every slot but the empty one through the "#DATA" alias; a file that cannot be read
    // gives an empty configuration. The number of files read.
    int32_t Load();
    const QV::CConfigFile* GetLayout(int32_t kind) const;
    const QV::CConfigFile* Default() const { return m_files[0].get(); }

private:
    std::array<std::unique_ptr<QV::CConfigFile>, SLOT_COUNT> m_files;
};

} // namespace GFX
