/*
 * Runs one message box from its layout and texts to the player's answer. Configure copies the
 * content, builds buttons and choices and sizes the first page; Open starts the fades, Update
 * advances them and the selection each frame, and Draw sizes, places, colours and draws the box
 * and registers its hot spots. Input goes from HandleInput to OnButton, which answers, cancels or
 * finishes a query or calls a service. Close only starts the fade out; Update hides the box when
 * it ends. Fonts are shared with other texts, so a scale set earlier may be gone at drawing time.
 */
#include "game/gfx/hud/MessageBox.h"

#include "game/gfx/hud/MessageBoxManager.h"

#include "game/gfx/settings/Hotspots.h"

#include "engine/data/TextTable.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/TextPlace.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TargetQuery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

namespace GFX {

namespace {

// A box of the live manager (a question may name a box that already went).
bool IsLiveBox(const GFX::MessageBox* box)
{
    // The pointer is not dereferenced here. Cancel and Finish turn a question's box handle into a
    // pointer and ask this before they call Close on it. Null, or no manager at all, reads as not
    // live.
    const GFX::MessageBoxManager* manager = GFX::MessageBoxManager::Get();
    return box && manager && manager->Contains(box);
}

// A query of the main duel of a network game that the player backed out of is counted as its
// player's answer, as a submission is: the peers keep the same count.
void CountCancelled(const VOR::CQueryBase& query)
{
    VOR::CDuel* duel = query.GetDuel();
    VOR::CPlayer* player = query.GetPlayer();
    // Call this after Cancel, since a query that does not report itself cancelled is not counted,
    // and before the pointer to the query is dropped. Outside the main duel of a network game it
    // does nothing, so the callers need not ask first.
    if (!duel || !player || !duel->IsMainDuel() || !query.IsCancelled()) return;
    const VOR::INetworkServices* game = duel->GetServices().network;
    if (!game || !game->IsNetworkGame()) return;
    if (VOR::IQueryNetwork* network = duel->GetQueryPool().GetServices().network) network->CountRemoteQuery(query, *player);
}

bool InSet(int32_t type, std::initializer_list<int32_t> set) { return std::find(set.begin(), set.end(), type) != set.end(); }

uint32_t ScaleAlpha(uint32_t colour, float factor)
{
    // Only the top byte changes. 0x80FFFFFF with a factor of 0.5 has its alpha of 128 halved to 64
    // and becomes 0x40FFFFFF; a factor above 1 or below 0 is clamped and cannot spill into the
    // colour bytes.
    const float a = float(colour >> 24) * std::clamp(factor, 0.0f, 1.0f);
    return (colour & 0x00FFFFFFu) | (uint32_t(std::lround(a)) << 24);
}

uint32_t Blend(uint32_t from, uint32_t to, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = float((from >> shift) & 0xFF), b = float((to >> shift) & 0xFF);
        // Each of the four bytes is mixed by itself, alpha included. From 0x00 to 0xFF at t = 0.5
        // gives 127.5, which lround takes up to 128. Clamping t keeps the sum within a byte, so no
        // channel carries into its neighbour.
        out |= uint32_t(std::lround(a + (b - a) * std::clamp(t, 0.0f, 1.0f))) << shift;
    }
    return out;
}

// Hot-spot alignment from a text style's alignment flags.
int32_t HorizontalAlign(int32_t flags)
{
    // 0 means that the point given is the centre, -1 that it is the left edge and 1 the right
    // edge. The centre flag wins over the others. The alignment 36 of the button labels is 4 + 32,
    // centred both ways; 33 and 34 are left and right aligned on the same middle line.
    if (flags & 4) return 0;
    if (flags & 1) return -1;
    if (flags & 2) return 1;
    return 0;
}
int32_t VerticalAlign(int32_t flags)
{
    // The same scheme for the vertical flags: 0 takes the point as the middle, 2 as the top edge
    // and 3 as the bottom edge. ClampToScreen reads its anchor modes in the same way.
    if (flags & 32) return 0;
    if (flags & 8) return 2;
    if (flags & 16) return 3;
    return 0;
}

// For measuring a style that brings no font of its own. The result is const, so this way no caller
// can rescale the shared default font.
const qvFont* FontOf(const MessageBoxTextStyle* style) { return style && style->font ? style->font : qv_Font_GetDefault(); }

// A style's scaling goes into its own font; the engine's shared default font is never rescaled.
void ApplyScaling(const MessageBoxTextStyle& style)
{
    if (style.font && style.scaling > 0.0f) qv_Font_SetScaleXY(style.font, style.scaling, style.scaling);
}

// A button's label font takes its label scale times the scale its label was fitted to (the
// font is shared, and holds whatever scale it was last drawn in); a button without a scale of
// its own leaves the font as it is. The symbol font is left to the texts that share it.
void ApplyButtonFonts(const MessageBoxButton& b)
{
    if (b.layout.font && b.layout.textScale > 0.0f)
        qv_Font_SetScaleXY(b.layout.font, b.layout.textScale * b.labelScale, b.layout.textScale * b.labelScale);
}

void MeasureButtonLabels(MessageBoxButton& b)
{
    // The widths hold for the scale the label font has at this moment, so ApplyButtonFonts has to
    // run first. Both texts are measured, with and without the control marker, because the seat
    // may change its device while the box is open. The heights get a tenth extra.
    b.labelWidth = qv_Text_MeasureWidth(b.layout.font, b.layout.symbolFont, 0, b.label, 0);
    b.labelHeight = qv_Text_MeasureHeight(b.layout.font, b.layout.symbolFont, 0, b.label, 0) * 1.1f;
    b.markedWidth = qv_Text_MeasureWidth(b.layout.font, b.layout.symbolFont, 0, b.markedLabel, 0);
    b.markedHeight = qv_Text_MeasureHeight(b.layout.font, b.layout.symbolFont, 0, b.markedLabel, 0) * 1.1f;
}

void ApplyStyle(const MessageBoxTextStyle& style, uint32_t colour)
{
    if (!style.font) return;
    ApplyScaling(style);
    qv_Font_SetColour(style.font, colour);
    qv_Font_SetBlendMode(style.font, uint32_t(style.blendMode));
}

// The line height of the page steps' own measuring: glyph height x scale x the layer's
// vertical scale x 1.1, plus the font's line spacing.
float PageLineHeight(const qvFont* font)
{
    // Uses the scale the font holds now, so the style's scaling must already be applied.
    // LayoutText has a line height formula of its own for the wrapped bodies; the two values are
    // not interchangeable.
    font = font ? font : qv_Font_GetDefault();
    return font->lineHeight * font->scaleY * qv_Text_VerticalScale() * 1.1f + font->lineSpacing;
}

// Adds nothing to the interface's own default methods. A box made without services gets the one
// shared instance, which is why m_services can be used without a null test.
class NeutralServices : public IMessageBoxServices {};

// One bit per key. Configure walks the list to take out every button whose bit is set in the
// content's removeButtons mask.
constexpr int32_t BUTTON_KEYS[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};

} // namespace

// List types own choices, focusable types show their buttons, title and body types draw those
// texts. The list types split three ways: 5 and 6 show pictures, 7, 22, 24, 27 and 30 show text
// buttons, and 21 and 25 count a number in choice 0. Layout, input and drawing all branch on these
// tests, so a new type number has to be entered in each set it belongs to.
bool IsListType(int32_t type) { return InSet(type, {5, 6, 7, 21, 22, 24, 25, 27, 30}); }
bool IsFocusableType(int32_t type) { return InSet(type, {1, 5, 6, 7, 18, 19}) || (type >= 9 && type <= 16) || (type >= 21 && type <= 31); }
bool IsTitleType(int32_t type) { return IsFocusableType(type) || type == 2; }
bool IsBodyType(int32_t type)
{
    return InSet(type, {1, 2, 3, 7, 9, 18, 19}) || (type >= 11 && type <= 14) || (type >= 21 && type <= 23) || (type >= 26 && type <= 31);
}
bool IsTextButtonChoiceType(int32_t type) { return InSet(type, {7, 22, 24, 27, 30}); }
bool IsImageChoiceType(int32_t type) { return type == 5 || type == 6; }

int32_t GlyphStyleForDeviceKind(int32_t kind)
{
    // Style 1 is the one that draws the labels with control markers; it is also what a kind not
    // listed here gets, a negative one included. RefreshButtonsForDevice treats -1 and 1 alike as
    // pointer styles.
    switch (kind) {
    case 0:
    case 1: return -1;
    case 2: return 0;
    case 3: return 2;
    default: return 1;
    }
}

int32_t IMessageBoxServices::SeatOf(const VOR::CPlayer* player) const { return player ? player->GetInputIndex() : SEAT_NONE; }

IMessageBoxServices& DefaultMessageBoxServices()
{
    static NeutralServices services;
    return services;
}

void MessageBoxContent_Init(MessageBoxContent& content) { content = MessageBoxContent(); }

bool AnswerQueryFromBox(const MessageBox& box, VOR::CQueryMessageBox& query)
{
    // Counter boxes answer with an amount instead of a mask: the third number of the last entry,
    // which is the value chosen when OK was pressed. The full list of entries is handed over only
    // after the query took the amount. Without an entry there is nothing to answer and the result
    // is false.
    if (box.Type() == 21 || box.Type() == 25) {
        if (box.Entries().empty()) return false;
        const auto& entry = box.Entries().back();
        if (!query.AnswerAmount(entry[2])) return false;
        query.GetExtraList().assign(box.Entries().begin(), box.Entries().end());
        return true;
    }
    // One bit per picked choice: picks 0 and 2 give the mask 5. Indices outside 0 to 31 are
    // skipped, as a shift by them would be undefined. No picks give 0, which is how a question
    // without choices is answered.
    uint32_t mask = 0;
    for (int32_t index : box.Picks())
        if (index >= 0 && index < 32) mask |= 1u << index;
    return query.AnswerMask(mask);
}

// ---- lifetime ----------------------------------------------------------------------------------

MessageBox::MessageBox(IMessageBoxServices* services) : m_services(services ? services : &DefaultMessageBoxServices()) {}

MessageBox::~MessageBox() = default;

int32_t MessageBox::GlyphStyleOfSeat(int32_t seat) const
{
    // Seats outside 0 to 15 are not asked for a device and get the marker style.
    if (seat < 0 || seat > 15) return 1;
    return GlyphStyleForDeviceKind(S().DeviceKind(seat));
}

bool MessageBox::Configure(const QV::CConfigFile* K, const QV::CConfigFile* D, const LayoutContext& context,
                           const MessageBoxContent& content)
{
    if (!K) return false;
    m_screenW = context.screenWidth;
    m_screenH = context.screenHeight;
    m_narrowDuel = context.teamGameOrNoDuel;
    // A player given in the content wins over the seat number, both for the seat worked out here
    // and for the player pointer set below. The pointer looked up by seat serves where only a seat
    // was given. The input seat falls back to the owner's.
    int32_t ownerSeat = content.ownerPlayer ? S().SeatOf(content.ownerPlayer) : content.ownerSeat;
    int32_t subjectSeat = content.subjectPlayer ? S().SeatOf(content.subjectPlayer) : content.subjectSeat;
    m_ownerSeat = ownerSeat;
    m_subjectSeat = subjectSeat;
    m_ownerPlayer = ownerSeat >= 0 ? S().PlayerOfSeat(ownerSeat) : nullptr;
    m_subjectPlayer = subjectSeat >= 0 ? S().PlayerOfSeat(subjectSeat) : nullptr;
    m_inputSeat = content.inputSeat != SEAT_NONE ? content.inputSeat : ownerSeat;
    m_inputPlayer = m_inputSeat >= 0 ? S().PlayerOfSeat(m_inputSeat) : nullptr;
    if (content.ownerPlayer) m_ownerPlayer = content.ownerPlayer;
    if (content.subjectPlayer) m_subjectPlayer = content.subjectPlayer;
    m_query = content.query;
    m_answerTarget = content.answerTarget;

    // The layout comes before everything that follows: the items are copied from it, the sizes
    // come from it and the type tests depend on it. A false return here or further down leaves the
    // box partly filled, so it must not be opened then.
    if (!ReadMessageBoxLayout(K, D, context, m_layout, m_fileName.c_str())) return false;
    m_glyphStyle = GlyphStyleOfSeat(m_inputSeat);

    // The pages: the box keeps its own copies, so a shower's strings may go at once.
    m_pageCount = std::max(content.pageCount, 1);
    m_titles.assign(size_t(m_pageCount), std::wstring());
    m_bodies.assign(size_t(m_pageCount), std::wstring());
    // Either array may be missing; its pages then stay empty. An array that is given must hold at
    // least m_pageCount strings.
    for (int32_t i = 0; i < m_pageCount; ++i) {
        if (content.titles) m_titles[size_t(i)] = content.titles[i];
        if (content.bodies) m_bodies[size_t(i)] = content.bodies[i];
    }
    int32_t markerFlag = 0;
    if (content.bodies) {
        m_hasExtraText = content.hasExtraText;
        m_extraValue = content.extraValue;
        // Taken before the marker hook below sees the pages, so RefreshBodyForDevice can later run
        // the hook over the raw text for another device. For types 21 and 25 ShowPage replaces it
        // with the page's text, the source in which the count is filled in.
        m_bodyTemplate = m_bodies[0];
        if (m_hasExtraText && content.extraText) {
            m_extraText = *content.extraText;
            if (m_glyphStyle == 1) {
                markerFlag = 1;
                if (qvControlMarkerHook hook = qv_Text_ControlMarkerHook()) hook(m_extraText, m_inputSeat, 1);
            }
        }
    }
    if (qvControlMarkerHook hook = qv_Text_ControlMarkerHook()) {
        for (int32_t i = 0; i < m_pageCount; ++i) {
            if (!m_titles[size_t(i)].empty()) hook(m_titles[size_t(i)], m_inputSeat, markerFlag);
            if (!m_bodies[size_t(i)].empty()) hook(m_bodies[size_t(i)], m_inputSeat, markerFlag);
        }
    }

    BuildItems();
    const int32_t type = Type();
    // Update makes such choices again each frame in RefreshButtonsForDevice. They are needed here
    // already because ShowPage(0) below works out the box width, and that counts the enabled
    // buttons.
    if (m_glyphStyle != 1 && m_ownerSeat >= 0 && InSet(type, {5, 6, 7, 22, 27, 30})) {
        if (m_inputSeat >= 0 && m_inputSeat <= 15 && S().DeviceKind(m_inputSeat) >= 0) {
            SetButtonsEnabled(false, MB_KEY_OK);
            if (InSet(type, {7, 22, 27, 30})) {
                SetButtonsEnabled(false, MB_KEY_BACK);
                SetButtonsEnabled(false, MB_KEY_CANCEL);
            }
        }
        if (type == 6 || type == 22) SetButtonsEnabled(false, MB_KEY_FINISH_SELECTION);
    }
    if (type == 10) SetButtonsEnabled(true, MB_KEY_CLOSE);
    if (type == 30) {
        SetButtonsEnabled(false, MB_KEY_FINISH_SELECTION);
        SetButtonsEnabled(false, MB_KEY_CANCEL);
    }
    // Removing goes further than disabling: RemoveItemsWithKey also clears the key from the
    // layout's button set. It comes before ShowPage(0), so the first size no longer counts these
    // buttons.
    for (int32_t key : BUTTON_KEYS)
        if (content.removeButtons & key) RemoveItemsWithKey(key);

    // The picture's sizes are given for a screen 1080 lines high. On 720 lines the factor is 2/3,
    // and a picture width of 300 becomes 200.
    const float s = m_screenH / 1080.0f;
    m_metricsValue = content.metricsValue;
    m_picture = content.image;
    m_pictureW = content.imageWidth * s;
    m_pictureH = content.imageHeight * s;
    m_insetX = content.imageInsetX * s;
    m_insetY = content.imageInsetY * s;
    // The initial value is remembered because ToggleFocus makes the box active while a button has
    // the focus and puts this value back afterwards.
    m_passive = m_initialPassive = content.passive;
    // A shower without a position means the screen centre.
    m_x = content.position ? content.position[0] : m_screenW * 0.5f;
    m_y = content.position ? content.position[1] : m_screenH * 0.5f;
    m_prevX = m_x, m_prevY = m_y;
    m_linesPerPage = S().IsJapanese() ? 6 : 8;
    m_page = 0;
    m_firstLine = 0;
    // Fails for a type 3 box whose title holds no separator, since such a title cannot be split
    // into its left and right halves.
    if (!ShowPage(0)) return false;
    m_listMode = IsListType(type);
    m_focused = false;
    ZoomCard(m_ownerPlayer, false);
    return m_layout.valid;
}

void MessageBox::BuildItems()
{
    m_buttons.clear();
    for (const LayoutButton& record : m_layout.buttons) {
        MessageBoxButton button;
        button.layout = record;
        button.index = int32_t(m_buttons.size());
        SetupButtonLabel(button);
        m_buttons.push_back(std::move(button));
    }
    m_choices.clear();
    if (m_layout.choices.empty()) return;
    const int32_t type = Type();
    int32_t count = int32_t(m_layout.choices.size());
    // A question decides how many choices there are, from none up to more than the layout names.
    // The counter types 21 and 25 keep the layout's count, because they use choice 0 as their
    // counter.
    if (m_query && IsListType(type) && type != 21 && type != 25) count = m_query->GetChoiceCount();
    m_choices.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        MessageBoxChoice choice;
        // A question with more answers than the layout names repeats its last choice's look.
        choice.layout = m_layout.choices[size_t(std::min<int32_t>(i, int32_t(m_layout.choices.size()) - 1))];
        choice.number = i;
        choice.layout.number = i;
        if (!choice.layout.labelTag.empty()) choice.label = qv_TextTable_Get(choice.layout.labelTag);
        choice.focusScale = choice.layout.minFocusScale;
        m_choices.push_back(std::move(choice));
    }
    for (MessageBoxChoice& choice : m_choices) SetupChoice(choice);
    if (!m_query) return;
    // The counter starts at 0 and may rise to the amount of the question's first item. Choice 0
    // exists here, as an empty layout list returned above. A question without items leaves a
    // maximum of 0, so the count cannot be changed.
    if (type == 21 || type == 25) {
        const auto& items = m_query->GetItems();
        m_choices[0].counterMax = items.empty() ? 0 : std::max(items.front().amount, 0);
        m_choices[0].counterValue = 0;
        return;
    }
    const auto& answers = m_query->GetChoices();
    // Stops at the shorter of the two lists. An answer without a text of its own is looked up by
    // its key, widened character by character. With replace false SetChoiceText changes and
    // measures the label only. If several answers are preselected, the last one ends up selected.
    for (int32_t i = 0; i < count && i < int32_t(answers.size()); ++i) {
        const VOR::MessageBoxChoice& answer = answers[size_t(i)];
        std::wstring text = answer.text.empty() ? qv_TextTable_Get(std::wstring(answer.key.begin(), answer.key.end())) : answer.text;
        SetChoiceText(i, text, 0, answer.value, false);
        m_choices[size_t(i)].enabled = answer.enabled;
        if (answer.preselected) m_selected = i;
    }
}

void MessageBox::SetupButtonLabel(MessageBoxButton& button)
{
    // Both labels start from the same text; only the marked one gets a marker in front below. A
    // button without a text tag keeps the labels it has.
    if (!button.layout.textTag.empty()) button.label = button.markedLabel = qv_TextTable_Get(button.layout.textTag);
    if (m_ownerSeat != SEAT_NONE) {
        struct Marker {
            const char* name;
            const wchar_t* marker;
            bool byImageOnly;
        };
        static const Marker markers[] = {
            {"ART_ASSETS\\TEXTURES\\xbox_A", L"[CONTROL_GAME_A] ", false},
            {"ART_ASSETS\\TEXTURES\\xbox_B", L"[CONTROL_GAME_B] ", false},
            {"ART_ASSETS\\TEXTURES\\xbox_X", L"[CONTROL_GAME_X] ", false},
            {"ART_ASSETS\\TEXTURES\\xbox_Y", L"[CONTROL_GAME_Y] ", false},
            {"ART_ASSETS\\TEXTURES\\xbox_lb", L"[CONTROL_GAME_LB]  ", false},
            {"ART_ASSETS\\TEXTURES\\xbox_rt", L"[CONTROL_GAME_RT]  ", true},
        };
        // The button's picture tells which control marker belongs in front of its label. The
        // highlight picture's name counts if there is one, else the plain picture's; the entry
        // marked by-image-only is skipped when the name came from the highlight. Names are
        // compared without regard to case and the first match ends the search.
        const bool byHighlight = !button.layout.highlightImageName.empty();
        const std::string& name = byHighlight ? button.layout.highlightImageName : button.layout.image;
        for (const Marker& m : markers) {
            if (m.byImageOnly && byHighlight) continue;
            if (strcasecmp(name.c_str(), m.name) == 0) {
                button.markedLabel = m.marker + button.markedLabel;
                break;
            }
        }
        if (qvControlMarkerHook hook = qv_Text_ControlMarkerHook()) {
            hook(button.label, m_ownerSeat, 0);
            hook(button.markedLabel, m_ownerSeat, 1);
        }
    }
    // Measured in the label's own scale: the fonts are shared, and hold whatever scale they were
    // last drawn in.
    button.labelScale = 1.0f;
    // -1 stands for not fitted yet. FitLabel and FitLabelToPlate go to work only for a width above
    // 0, so neither can mistake it for a width already done, and the first draw fits the label
    // anew. labelScale has to be 1 before the measuring, because ApplyButtonFonts multiplies it
    // in.
    button.fittedFor = button.plateFittedFor = -1.0f;
    ApplyButtonFonts(button);
    MeasureButtonLabels(button);
    button.focusScale = button.focusScale2 = 1.0f;
}

void MessageBox::SetupChoice(MessageBoxChoice& choice)
{
    choice.visible = false;
    choice.enabled = true;
    // Has to be set before the measuring, which wraps or squeezes the label to this width.
    // FitTextWidths may replace it later with a width that follows the box. The choice counts as
    // not visible until DrawChoices has drawn it.
    choice.labelMaxWidth = choice.layout.text.maxWidth;
    MeasureChoiceLabel(choice);
    choice.stateImage = choice.layout.textButton ? choice.layout.background.image : choice.layout.image.image;
}

void MessageBox::MeasureChoiceLabel(MessageBoxChoice& choice)
{
    // Call this after each change of a label: the choice's size and, through it, the height of the
    // box are worked out from the result.
    const MessageBoxTextStyle& style = choice.layout.text;
    ApplyScaling(style);
    ApplyScaling(choice.layout.symbol);
    const float maxW = choice.labelMaxWidth;
    choice.labelWidth = qv_Text_MeasureWidth(style.font, choice.layout.symbol.font, 0, choice.label, 0);
    // A shortened label is squeezed into the width: 300 wide with a limit of 240 scales the font
    // by 0.8. Another label keeps its scale and is wrapped by the line count below; its width is
    // then taken as the limit. The limit 0 means that there is none.
    if (maxW > 0.0f && choice.labelWidth > maxW) {
        if (choice.shortened && style.font) {
            const float k = maxW / choice.labelWidth;
            qv_Font_SetScaleXY(style.font, style.font->scaleX * k, style.font->scaleY * k);
        }
        choice.labelWidth = maxW;
    }
    // An empty label has no lines and so no height. SizeChoice runs last because a text button's
    // height is the label height plus its padding.
    choice.labelLines = choice.label.empty() ? 0 : qv_Text_CountLines(style.font, choice.layout.symbol.font, 0, choice.label, maxW);
    choice.labelHeight = PageLineHeight(style.font) * float(choice.labelLines);
    SizeChoice(choice);
}

void MessageBox::SizeChoice(MessageBoxChoice& c) const
{
    // Three ways to a size: a text button is as wide as its background and as high as its label
    // with padding above and below (40 with a padding of 10 gives 60), a counter is just its
    // label, and a picture follows its focus scale. The last is why UpdateChoice calls this again
    // while the scale moves.
    if (IsTextButtonChoiceType(Type())) {
        c.width = c.layout.background.width;
        c.height = c.labelHeight + 2.0f * c.layout.backgroundPaddingV;
    } else if (c.IsCounter()) {
        c.width = c.labelWidth;
        c.height = c.labelHeight;
    } else {
        c.width = c.layout.image.width * c.focusScale;
        c.height = c.layout.image.height * c.focusScale;
    }
}

void MessageBox::Open()
{
    if (Type() == 10) S().RecordBoxShown();
    // m_instant is set by the page turns: the box is already on screen and must not fade in again.
    // It serves for one opening and is cleared below.
    if (m_instant) m_opacity = 1.0f;
    else m_fade.Start(&m_opacity, 1.0f, OPEN_SECONDS);
    m_textFade.Start(&m_textOpacity, 1.0f, OPEN_SECONDS);
    m_visible = true;
    // While this is set the display time does not start to count, and list boxes take no input.
    m_animating = true;
    m_instant = false;
}

void MessageBox::Close()
{
    // The hint's closing is reported once, even if Close is called again while the box fades. The
    // last key tells whether the player asked not to see it again, so OnButton has to store the
    // key before it acts.
    if (!m_reported) {
        m_reported = true;
        if (Type() == 11) S().RecordHintClosed(m_metricsValue, m_lastKey == MB_KEY_DONT_SHOW_AGAIN);
    }
    // From here on the box is still visible but refuses input, clicks and hot spot cover. Update
    // clears m_visible when the fades have ended.
    m_closing = true;
    m_animating = true;
    m_waitForPresentation = false;
    if (InSet(Type(), {11, 12, 13, 14, 16, 23, 28})) S().TutorialBoxClosed();
    // Starting the fades again stops what runs and keeps the values where they are.
    const float seconds = std::max(m_opacity * CLOSE_SECONDS, 0.0f);
    // The time is scaled by the opacity reached so far: a box closed halfway through its opening,
    // at 0.5, takes half of CLOSE_SECONDS, so it fades at the same speed as a full one.
    m_fade.Start(&m_opacity, 0.0f, seconds);
    m_textFade.Start(&m_textOpacity, 0.0f, seconds);
}

void MessageBox::Update()
{
    if (!m_visible) return;
    const float now = Now();
    bool running = false;
    // The |= form runs all four updates. A short-circuiting || would leave the later transitions
    // standing while an earlier one moves.
    running |= m_moveX.Update(now);
    running |= m_moveY.Update(now);
    running |= m_fade.Update(now);
    running |= m_textFade.Update(now);
    const int32_t type = Type();
    if (IsFocusableType(type)) {
        for (MessageBoxButton& b : m_buttons) {
            b.focused = b.index == m_focusedButton;
            // The pressed mark lasts for one draw, as UpdateColours clears it after picking the
            // colours. It is therefore set again here for as long as the buttons count as pressed.
            if (m_buttonsPressed) b.pressed = true;
        }
    }
    if (IsListType(type)) {
        for (MessageBoxChoice& c : m_choices) {
            // A selection that rests on a disabled choice moves on before the highlight is set. If
            // it wraps round to a choice this loop has already passed, that choice lights up at
            // the next update. With all choices disabled the selection stays where it is.
            if (c.number == m_selected && !c.enabled) SelectNextChoice();
            if (m_selectionFlag) c.pressed = true;
            SetHighlighted(c, c.number == m_selected);
            UpdateChoice(c);
        }
    }
    if (type == 10) DragScroll();
    // The device's rules are applied first and the selection's rules after them, because both set
    // the finish button and the state of the selection has the last word.
    RefreshButtonsForDevice();
    UpdateSelectionButtons();
    if (running) return;
    // Reached in the first update after the last transition came to rest. For a closing box this
    // is its real end; for an opening one, input to a list begins and the display time may start.
    if (m_animating) {
        m_animating = false;
        if (m_closing) {
            m_visible = false;
            return;
        }
    }
    if (m_closing) return;
    if (m_layout.displayTime > 0.0f) {
        // 0 means that the time has not started, so a clock reading 0 is stored as a tiny positive
        // value instead. The first still update notes the start, and a later one closes the box
        // once more than displayTime has passed.
        if (m_shownAt == 0.0f) m_shownAt = now > 0.0f ? now : 1e-6f;
        else if (now - m_shownAt > m_layout.displayTime) {
            m_shownAt = 0.0f;
            Close();
        }
    }
}

// ---- input -------------------------------------------------------------------------------------

bool MessageBox::HandleInput(int32_t control, int32_t seat)
{
    // Returns true for type 28's activation, for a confirmed button that had the focus and for the
    // don't-show-again key. The other paths return false even when they acted, so false does not
    // mean that the control went unused.
    if (!(m_ownerSeat == seat || m_ownerSeat == SEAT_EVERY) || m_closing) return false;
    // Left and right stamp the time when they turn a page. A held or repeated control within the
    // gate is swallowed, so one press does not run through several pages.
    if (Now() - m_lastPageTurn < PAGE_TURN_GATE) return false;
    const int32_t type = Type();
    const bool list = IsListType(type);
    // A list takes nothing while it fades in, so a press meant for what was there before cannot
    // choose an answer. Other boxes do accept input during the opening.
    if (list && m_animating) return false;
    const bool vertical = !m_layout.choicesHorizontal;
    const int32_t set = m_layout.buttonSet;
    auto press = [&](int32_t key, int32_t bySeat) { OnButton(key, bySeat); };
    switch (control) {
    case CONTROL_HINT_ACTIVATE:
        if (type == 28) {
            press(MB_KEY_OK, SEAT_NONE);
            return true;
        }
        Click();
        return false;
    case CONTROL_MB_UP:
    case CONTROL_MB_MWHEEL_UP:
    case CONTROL_MB_DOWN:
    case CONTROL_MB_MWHEEL_DOWN: {
        const bool up = control == CONTROL_MB_UP || control == CONTROL_MB_MWHEEL_UP;
        const bool wheel = control == CONTROL_MB_MWHEEL_UP || control == CONTROL_MB_MWHEEL_DOWN;
        // In a vertical list up and down belong to the choices: the counter types change their
        // number, the others move the selection. With list mode off the focus is on the buttons,
        // and the press only gives the click sound. Boxes without a list scroll their text
        // instead, by three lines for the wheel and one for a key.
        if (list && vertical) {
            if (m_listMode && (type == 21 || type == 25)) {
                up ? IncrementFirstChoice() : DecrementFirstChoice();
            } else if (m_listMode) {
                up ? SelectPreviousChoice() : SelectNextChoice();
                Click();
            } else {
                Click();
            }
        } else if (!list) {
            const int32_t lines = wheel ? 3 : 1;
            up ? ScrollUp(lines) : ScrollDown(lines);
        } else {
            Click();
        }
        return false;
    }
    case CONTROL_MB_LEFT:
    case CONTROL_MB_RIGHT: {
        const bool left = control == CONTROL_MB_LEFT;
        // Left and right have four uses, tried in this order: moving in a horizontal list,
        // counting in type 25, moving between focused buttons, and turning the page. Type 16 does
        // not turn pages, since its pages are all shown together.
        if (list && m_listMode) {
            if (!vertical) {
                left ? SelectPreviousChoice() : SelectNextChoice();
                Click();
            } else if (type == 25) {
                left ? DecrementFirstChoice() : IncrementFirstChoice();
            } else {
                Click();
            }
        } else if (IsFocusableType(type) && m_focused) {
            left ? FocusPreviousButton() : FocusNextButton();
            Click();
        } else if (type != 16) {
            m_lastPageTurn = Now();
            left ? PagePrev() : PageNext();
        }
        return false;
    }
    case CONTROL_MB_CONFIRM: {
        // A focused button takes the press before the shortcuts below. Its key is copied out
        // first, because ToggleFocus sets m_focusedButton back to -1.
        if (m_focusedButton >= 0 && m_focusedButton < int32_t(m_buttons.size())) {
            const int32_t key = m_buttons[size_t(m_focusedButton)].layout.key;
            if (m_focused) ToggleFocus();
            press(key, seat);
            if (key == MB_KEY_KEEP_HAND) S().PlaySound(MB_SOUND_KEEP_HAND, 1.0f);
            else if (type != 11) Click();
            return true;
        }
        if (set & MB_KEY_KEEP_HAND) {
            press(MB_KEY_KEEP_HAND, seat);
            S().PlaySound(MB_SOUND_KEEP_HAND, 1.0f);
            return false;
        }
        // Without a focused button the first key of the set in this order is pressed. Cancel, back
        // and close count only when they are the box's single key: confirming then can mean
        // nothing but putting the box away. The tests use the button set and not the enabled
        // flags, so on a gamepad confirm still presses an OK whose button is switched off.
        if (set & MB_KEY_OK) press(MB_KEY_OK, seat);
        else if (set & MB_KEY_FINISH_SELECTION) press(MB_KEY_FINISH_SELECTION, seat);
        else if (set & MB_KEY_CONFIRM) press(MB_KEY_CONFIRM, seat);
        else if (set & MB_KEY_RESTART) press(MB_KEY_RESTART, seat);
        else if (set == MB_KEY_CANCEL || set == MB_KEY_BACK || set == MB_KEY_CLOSE) press(set, SEAT_NONE);
        Click();
        return false;
    }
    case CONTROL_MB_CANCEL:
        // The ways out are tried in a fixed order and at most one is pressed. Most go out with
        // SEAT_NONE, which OnButton reads as the box's owner; don't-show-again passes the seat,
        // because the hint is dismissed for that player.
        if (set & MB_KEY_CANCEL) {
            press(MB_KEY_CANCEL, SEAT_NONE);
            S().PlaySound(MB_SOUND_CANCEL, 1.0f);
        } else if (set & MB_KEY_BACK) {
            press(MB_KEY_BACK, SEAT_NONE);
            S().PlaySound(MB_SOUND_CANCEL, 1.0f);
        } else if (set & MB_KEY_HIDE_INFO) {
            press(MB_KEY_HIDE_INFO, SEAT_NONE);
            S().PlaySound(MB_SOUND_CLOSE_INFO, 1.0f);
        } else if (set & MB_KEY_CLOSE) {
            press(MB_KEY_CLOSE, SEAT_NONE);
            S().PlaySound(MB_SOUND_CLOSE_INFO, 1.0f);
        } else if (set & MB_KEY_DONT_SHOW_AGAIN) {
            press(MB_KEY_DONT_SHOW_AGAIN, seat);
            return true;
        } else {
            Click();
        }
        return false;
    case CONTROL_MB_HIDE_INFO:
        if (set & MB_KEY_HIDE_INFO) {
            press(MB_KEY_HIDE_INFO, SEAT_NONE);
            S().PlaySound(MB_SOUND_CLOSE_INFO, 1.0f);
        } else {
            Click();
        }
        return false;
    case CONTROL_MB_MULLIGAN:
        if (set & MB_KEY_MULLIGAN) {
            press(MB_KEY_MULLIGAN, seat);
            S().PlaySound(MB_SOUND_MULLIGAN, 1.0f);
        } else {
            Click();
        }
        return false;
    case CONTROL_MB_FINISH_SELECTION:
        if (set & MB_KEY_FINISH_SELECTION) press(MB_KEY_FINISH_SELECTION, seat);
        Click();
        return false;
    // The paging controls move the text of the current page by a screenful of lines. They are not
    // the page turns of left and right and are not held back by what those are tested for.
    case CONTROL_FLOW_MORE_INFO_PAGE_UP: PageUp(); return false;
    case CONTROL_FLOW_MORE_INFO_PAGE_DOWN: PageDown(); return false;
    case CONTROL_MB_VIEW_CARD:
        if (set & MB_KEY_VIEW_CARD) press(MB_KEY_VIEW_CARD, seat);
        Click();
        return false;
    case CONTROL_MB_CONFIRM_SELECTION:
        if (set & MB_KEY_CONFIRM_SELECTION) press(MB_KEY_CONFIRM_SELECTION, seat);
        Click();
        return false;
    default: Click(); return false;
    }
}

bool MessageBox::AcceptsClickFrom(int32_t seat)
{
    // The same three gates as in HandleInput: the right seat on a box that is not closing, the
    // page turn gate, and no clicks on a list while it animates. Accepting plays the sound, so ask
    // once for a click and not as a mere test.
    if (!(m_ownerSeat == seat || m_ownerSeat == SEAT_EVERY) || m_closing) return false;
    if (Now() - m_lastPageTurn < PAGE_TURN_GATE) return false;
    if (m_animating && IsListType(Type())) return false;
    S().PlaySound(MB_SOUND_ACCEPT_CLICK, 1.0f);
    return true;
}

void MessageBox::OnButton(int32_t key, int32_t seat)
{
    // Stored before anything else, since Close may run further down and reads it for the hint's
    // record.
    m_lastKey = key;
    const int32_t type = Type();
    VOR::CPlayer* seatPlayer = seat == SEAT_NONE ? m_ownerPlayer : S().PlayerOfSeat(seat);
    // Most keys act here and return. Only OK and confirm leave the switch; for them the box's own
    // query comes first, and the type decides if there is none. A key not listed is remembered as
    // the last key but does nothing.
    switch (key) {
    case MB_KEY_KEEP_HAND: S().KeepHand(m_ownerPlayer); return;
    case MB_KEY_MULLIGAN: S().TakeMulligan(m_ownerPlayer); return;
    case MB_KEY_HIDE_INFO:
    case MB_KEY_CLOSE: Close(); return;
    case MB_KEY_RESTART: S().RequestRestart(); return;
    case MB_KEY_VIEW_CARD:
        if (seat != SEAT_NONE) ZoomCard(S().PlayerOfSeat(seat), true);
        return;
    case MB_KEY_DONT_SHOW_AGAIN:
        S().DismissHintBox(seatPlayer, true);
        if (seatPlayer) S().ResetHeldControls(S().SeatOf(seatPlayer));
        return;
    case MB_KEY_CANCEL: Cancel(); return;
    case MB_KEY_BACK: GoBack(); return;
    case MB_KEY_FINISH_SELECTION:
    case MB_KEY_CONFIRM_SELECTION: Finish(key); return;
    case MB_KEY_OK:
    case MB_KEY_CONFIRM: break;
    default: return;
    }
    if (m_query) {
        AnswerWithOk(seat);
        return;
    }
    switch (type) {
    case 11:
        S().DismissHintBox(seatPlayer, false);
        if (seatPlayer) S().ResetHeldControls(S().SeatOf(seatPlayer));
        break;
    case 27:
        // Choice 1 is the one that wins the game; with any other selected the box just closes.
        // AnswerWithOk keeps to the same meaning when a query is attached.
        if (m_selected == 1) S().WinGame(m_ownerPlayer);
        Close();
        break;
    case 26:
        S().ApplyRewind();
        Close();
        break;
    case 31:
        if (m_answerTarget) {
            S().RestoreFocusAfterQuery(m_answerTarget->GetPlayer(), m_answerTarget->GetObject());
            // A payment confirmed is paid; completing it plainly would leave it unpaid.
            if (m_answerTarget->GetKind() == VOR::QUERY_MANA) static_cast<VOR::CQueryMana*>(m_answerTarget)->AnswerPaid(true);
            else m_answerTarget->Complete();
        }
        Close();
        break;
    case 18:
        // OK leafs through the pages and closes the box on the last one: with three pages it takes
        // three presses.
        if (m_page + 1 < m_pageCount) PageNext();
        else Close();
        break;
    default: Close(); break;
    }
}

// Drops the pointer and leaves the query itself alone. It follows an answer or a cancellation, so
// later input to the fading box finds no question to answer a second time.
void MessageBox::DetachQuery() { m_query = nullptr; }

void MessageBox::ZoomCard(VOR::CPlayer* player, bool onRequest)
{
    // The card the player's pending question is about - the card of the player's open target
    // question when it names one (the question on the table the box is part of), else the
    // message-box question's own; the zoom itself is the controller's.
    if (!player) return;
    const VOR::CPlayerQuerySlots& slots = player->GetQuerySlots();
    const VOR::CQueryMessageBox* pending = slots.GetMessageBoxQuery();
    VOR::CObject* card = pending && !pending->IsAnswered() ? pending->GetObject() : nullptr;
    const VOR::CQueryTarget* target = slots.GetTargetQuery();
    // The open target question's card replaces the message-box question's card only if it names
    // one; otherwise the earlier choice stands. With neither there is no zoom.
    if (target && !target->IsAnswered() && !target->IsCancelled() && target->GetObject()) card = target->GetObject();
    if (card) S().ZoomCard(player, card, onRequest);
}

void MessageBox::Unpick(int32_t index)
{
    // Takes the index out of the answer list and clears the choice's mark, which have to agree:
    // the list makes the mask, the mark makes the picture. The range test covers an index that has
    // no choice behind it.
    std::erase(m_picks, index);
    if (index >= 0 && index < int32_t(m_choices.size())) m_choices[size_t(index)].picked = false;
}

void MessageBox::AnswerWithOk(int32_t seat)
{
    VOR::CQueryMessageBox& query = *m_query;
    const int32_t type = Type();
    // At least one answer is asked for, even if the query reports 0, so the comparisons with n
    // below can be met.
    const int32_t n = std::max(query.GetMaxAnswers(), 1);
    if (type == 21 || type == 25) {
        // Each OK stores one entry with the counter's maximum and value. With n = 2 the first OK
        // only stores; the second completes the list, sends the answer and closes the box. Further
        // presses are ignored once the list is full.
        if (int32_t(m_entries.size()) >= n || m_choices.empty()) return;
        m_entries.push_back({7, m_choices[0].counterMax, m_choices[0].counterValue});
        if (int32_t(m_entries.size()) == n) {
            AnswerQueryFromBox(*this, query);
            DetachQuery();
            Close();
        }
        return;
    }
    if (type == 27) {
        if (m_selected == 1) S().WinGame(m_ownerPlayer);
        // The mask is made from the picks, so the selection becomes the single pick: choice 1
        // answers with the mask 2.
        m_picks.assign(1, m_selected);
        AnswerQueryFromBox(*this, query);
        DetachQuery();
        Close();
        return;
    }
    const bool picked = std::find(m_picks.begin(), m_picks.end(), m_selected) != m_picks.end();
    // In type 30 OK only marks and unmarks, and the answer goes out through Finish. The finish
    // button is enabled when exactly n choices are marked. With n = 2, a third unmarked choice is
    // refused until one of the two is taken back.
    if (type == 30) {
        if (picked) {
            Unpick(m_selected);
            SetButtonsEnabled(int32_t(m_picks.size()) == n, MB_KEY_FINISH_SELECTION);
        } else if (int32_t(m_picks.size()) < n && m_selected >= 0 && m_selected < int32_t(m_choices.size()) &&
                   m_choices[size_t(m_selected)].enabled) {
            m_picks.push_back(m_selected);
            m_choices[size_t(m_selected)].picked = true;
            SetButtonsEnabled(int32_t(m_picks.size()) == n, MB_KEY_FINISH_SELECTION);
        }
        return;
    }
    // In the remaining types the pick that completes the number sends the answer at once, without
    // a finish button. Pressing OK on a choice already picked takes it back, which is possible as
    // long as the number is not reached.
    if (int32_t(m_picks.size()) >= n) return;
    if (picked) {
        Unpick(m_selected);
        return;
    }
    // A disabled choice or one out of range is refused, provided the box has choices at all.
    if (m_selected < 0 || m_selected >= int32_t(m_choices.size()) || !m_choices[size_t(m_selected)].enabled) {
        // A box without choices (a plain question) answers with its only answer.
        if (!m_choices.empty()) return;
    } else {
        m_choices[size_t(m_selected)].picked = true;
    }
    // For a question without choices this entry only brings the count up; with n = 1 it reaches
    // the limit and is cleared below, so that the answer is the mask 0 and not a bit for a choice
    // that does not exist.
    m_picks.push_back(m_selected);
    if (int32_t(m_picks.size()) == n) {
        VOR::CPlayer* player = seat >= 0 ? S().PlayerOfSeat(seat) : m_ownerPlayer;
        // The focus is handed back while the query is still at hand, since its object is needed
        // for that. The answer, the detaching and the closing follow.
        S().RestoreFocusAfterQuery(player, query.GetObject());
        if (m_choices.empty()) m_picks.clear();
        AnswerQueryFromBox(*this, query);
        DetachQuery();
        S().CloseInstructionBox();
        Close();
    }
}

// Tries four targets in turn: the box's own question, the target query, the instructed query and
// the answer target. The first one present decides, except that an own question which refuses to
// be cancelled lets the search go on. Where a query refuses in the later steps, the box stays
// open. With none of the four, nothing happens.
void MessageBox::Cancel()
{
    // 1. The box's own question, when its asker lets the player back out.
    if (m_query && m_query->IsCancellable() && m_query->Cancel()) {
        CountCancelled(*m_query);
        // The box handle and the message kind are read before DetachQuery clears the pointer they
        // come through.
        const VOR::QueryBoxHandle own = m_query->GetPresentationBox();
        const bool kindNine = m_query->GetMessageKind() == VOR::CQueryMessageBox::KIND_OPTIONAL;
        DetachQuery();
        // The question names the box it is shown in; that is this box unless it points elsewhere.
        if (own != 0 && own != reinterpret_cast<VOR::QueryBoxHandle>(this)) {
            if (MessageBox* other = reinterpret_cast<MessageBox*>(own); IsLiveBox(other)) other->Close();
        } else {
            Close();
        }
        if (kindNine) S().FocusHand(m_ownerPlayer);
        return;
    }
    // 2. The target query the box accompanies: one the player may submit empty is answered,
    // any other is submitted and goes once it reports answered.
    if (m_targetQuery) {
        VOR::CQueryTarget& target = *m_targetQuery;
        if (target.HasFlag(VOR::TARGET_SUBMITTABLE)) target.Finish();
        else target.Submit();
        // The box goes only when the query confirms that it is answered or submitted. If it
        // refused, the pointer is kept and the player can go on choosing.
        if (target.IsAnswered() || target.IsSubmitted()) {
            m_targetQuery = nullptr;
            Close();
            S().FocusHand(m_ownerPlayer);
        }
        return;
    }
    // 3. Another query being presented, backed out of as the question is.
    if (m_instructedQuery) {
        VOR::CQueryBase& instructed = *m_instructedQuery;
        if (instructed.IsCancellable() && instructed.Cancel()) CountCancelled(instructed);
        // Tests the query's state and not the result of Cancel, so a query that was already
        // answered or cancelled by another way also lets the box go.
        if (instructed.IsCancelled() || instructed.IsAnswered()) {
            m_instructedQuery = nullptr;
            Close();
            S().FocusHand(m_ownerPlayer);
        }
        return;
    }
    // 4. The answer target, which also hands the focus back.
    if (m_answerTarget) {
        VOR::CQueryBase& target = *m_answerTarget;
        if (target.IsCancellable() && target.Cancel()) CountCancelled(target);
        if (target.IsCancelled() || target.IsAnswered()) {
            // The member is cleared first, but the reference taken above still names the query for
            // the focus call.
            m_answerTarget = nullptr;
            S().RestoreFocusAfterQuery(target.GetPlayer(), target.GetObject());
            Close();
            S().FocusHand(m_ownerPlayer);
        }
    }
}

void MessageBox::GoBack()
{
    // 1. The box's own question, when it may be backed out of.
    if (m_query && m_query->IsCancellable()) {
        VOR::CQueryMessageBox& query = *m_query;
        // A query that refuses to be cancelled keeps its box. After a successful cancel the step
        // back is asked for while the query is still attached.
        if (!query.Cancel()) return;
        CountCancelled(query);
        S().StepBack(query);
        DetachQuery();
        Close();
        return;
    }
    // 2. A box over a choice on the table that a later part of its question may step back into:
    // the owner's choice so far is dropped and the seat looks at the table again.
    if (!m_targetQuery || !m_targetQuery->HasAnyGoBackFlag()) return;
    // Of the two flags the one at 0 is taken if it is set, else the one at 1; the test above made
    // sure that at least one is. One press clears one flag.
    const int32_t which = m_targetQuery->HasGoBackFlag(0) ? 0 : 1;
    // The owner's open target query may be another one than the query the box was given. Its
    // choices are the ones dropped, and the flag is cleared in both, so the same flag cannot start
    // a second step back. The box itself stays open.
    VOR::CQueryTarget* current = m_ownerPlayer ? m_ownerPlayer->GetQuerySlots().GetTargetQuery() : nullptr;
    if (!current) current = m_targetQuery;
    current->ClearChoices();
    current->ClearGoBackFlag(which);
    if (current != m_targetQuery) m_targetQuery->ClearGoBackFlag(which);
    S().ReturnFocusToTable(m_ownerPlayer);
}

// The owner selects; a box without an owner player falls back to the player of the input seat. The
// result may be null, which HandSelecting reads as no selection.
VOR::CPlayer* MessageBox::SelectingPlayer() const { return m_ownerPlayer ? m_ownerPlayer : m_inputPlayer; }

bool MessageBox::HandSelecting() const
{
    VOR::CPlayer* player = SelectingPlayer();
    return player && S().IsHandSelecting(player);
}

void MessageBox::FinishTargetQuery()
{
    // A choice the query refuses (too few items) is never forced: the box stays.
    if (m_targetQuery && !m_targetQuery->Finish()) return;
    // Also reached without a target query, when a hand selection is finished: then only the
    // closing steps run. They free the focus and the overrides set for the acting player, so
    // leaving one out would keep the table in the state of the choice.
    m_targetQuery = nullptr;
    Close();
    S().CloseInstructionBox();
    S().ClearActingPlayerOverrides();
    S().FocusHand(m_ownerPlayer);
}

void MessageBox::Finish(int32_t key)
{
    const int32_t type = Type();
    // Confirming a selection works only on a target query and only if the box has that key. Where
    // the query cannot be submitted yet, a running hand selection is enough to try;
    // FinishTargetQuery still keeps the box if the query refuses.
    if (key == MB_KEY_CONFIRM_SELECTION) {
        if (!(m_layout.buttonSet & MB_KEY_CONFIRM_SELECTION) || !m_targetQuery) return;
        if (m_targetQuery->CanSubmit() || HandSelecting()) FinishTargetQuery();
        return;
    }
    if (!InSet(type, {6, 19, 22, 29, 30}) || !(m_layout.buttonSet & MB_KEY_FINISH_SELECTION)) return;
    // Type 19 has to have a target query that can be submitted or a hand selection in progress.
    // The other types may proceed with no target query at all, but if they have one it must be
    // ready. Type 29 goes on in any case.
    const bool proceed = (!m_targetQuery && type != 19) || (m_targetQuery && m_targetQuery->CanSubmit()) || type == 29 ||
                         HandSelecting();
    if (!proceed) return;
    if (m_query) {
        // A press can come by control as well as by the button, whose enabled state HandleInput
        // does not test, so the smallest number of picks is checked here again.
        if (type == 30 && int32_t(m_picks.size()) < m_query->GetMinAnswers()) return;
        const VOR::QueryBoxHandle own = m_query->GetPresentationBox();
        // The question may be shown in another box than this one; that box is closed too, provided
        // it is still live. A handle of 0 names no box.
        if (own != 0 && own != reinterpret_cast<VOR::QueryBoxHandle>(this))
            if (MessageBox* other = reinterpret_cast<MessageBox*>(own); IsLiveBox(other)) other->Close();
        AnswerQueryFromBox(*this, *m_query);
        DetachQuery();
        Close();
        return;
    }
    if (type == 29) {
        S().OpenInGameMenu(m_ownerPlayer);
        Close();
        return;
    }
    FinishTargetQuery();
}

void MessageBox::ToggleFocus()
{
    if (!IsFocusableType(Type())) return;
    // Gaining the focus starts at the first button, losing it leaves none focused (-1). In a list
    // the same step switches the direction keys between the choices and the buttons; in other
    // boxes it makes a passive box active for as long as a button is focused.
    m_buttonsPressed = false;
    m_focused = !m_focused;
    m_focusedButton = m_focused ? 0 : -1;
    if (IsListType(Type())) m_listMode = !m_listMode;
    else m_passive = m_focused ? false : m_initialPassive;
}

// ---- items -------------------------------------------------------------------------------------

void MessageBox::RemoveItemsWithKey(int32_t key)
{
    std::erase_if(m_buttons, [key](const MessageBoxButton& b) { return b.layout.key == key; });
    // The set is what HandleInput, Finish and DrawButtons go by, so clearing the key also ends the
    // shortcut. SetButtonsEnabled leaves the set alone, and a disabled button's control keeps
    // working.
    m_layout.buttonSet &= ~key;
    // m_focusedButton is compared with these numbers, so they must stay equal to the positions in
    // the list.
    for (size_t i = 0; i < m_buttons.size(); ++i) m_buttons[i].index = int32_t(i);
}

void MessageBox::SetButtonsEnabled(bool enabled, int32_t key)
{
    for (MessageBoxButton& b : m_buttons)
        if (b.layout.key == key) b.enabled = enabled;
}

int32_t MessageBox::CountEnabledButtons() const
{
    // This number decides the width of the button row and, in PlaceButton, whether a button stands
    // alone, in a pair or at its own offset. Enabling or disabling a button therefore moves the
    // others.
    return int32_t(std::count_if(m_buttons.begin(), m_buttons.end(), [](const MessageBoxButton& b) { return b.enabled; }));
}

void MessageBox::SetSelection(int32_t index, bool flag)
{
    // A disabled choice or an index out of range leaves both the selection and the flag as they
    // were. With the flag set, Update marks the choices as pressed, and the highlighted one shows
    // its selected picture.
    if (index < 0 || index >= int32_t(m_choices.size()) || !m_choices[size_t(index)].enabled) return;
    m_selected = index;
    m_selectionFlag = flag;
}

void MessageBox::SelectPreviousChoice()
{
    const int32_t n = int32_t(m_choices.size());
    for (int32_t step = 1; step <= n; ++step) {
        // The remainder of a negative number is negative in C++, hence the second step: from
        // choice 0 of 4, -1 % 4 is -1, and adding 4 gives 3. The loop runs up to n steps and so
        // ends at the start; with no enabled choice, or none at all, the selection stays.
        const int32_t i = ((m_selected - step) % n + n) % n;
        if (m_choices[size_t(i)].enabled) {
            m_selected = i;
            return;
        }
    }
}

void MessageBox::SelectNextChoice()
{
    const int32_t n = int32_t(m_choices.size());
    for (int32_t step = 1; step <= n; ++step) {
        // Wraps from the last choice to the first: (3 + 1) % 4 is 0. Disabled choices are passed
        // over, and an empty list never reaches the remainder.
        const int32_t i = (m_selected + step) % n;
        if (m_choices[size_t(i)].enabled) {
            m_selected = i;
            return;
        }
    }
}

void MessageBox::FocusPreviousButton()
{
    const int32_t n = int32_t(m_buttons.size());
    // With no button focused yet, the value -1 still gives a valid index, as the sum is brought
    // back into 0 to n - 1.
    if (n > 0) m_focusedButton = ((m_focusedButton - 1) % n + n) % n;
}

void MessageBox::FocusNextButton()
{
    const int32_t n = int32_t(m_buttons.size());
    if (n > 0) m_focusedButton = (m_focusedButton + 1) % n;
}

bool MessageBox::ScrollUp(int32_t lines)
{
    const int32_t was = m_firstLine;
    m_firstLine -= lines;
    if (m_firstLine > 0) {
        m_scrollOffset -= float(lines) * m_lineHeight;
        return true;
    }
    m_firstLine = 0;
    m_scrollOffset = 0.0f;
    return was == lines;
}

bool MessageBox::ScrollDown(int32_t lines)
{
    const int32_t end = m_totalLines - m_linesPerPage;
    m_firstLine += lines;
    if (m_firstLine < end) {
        m_scrollOffset += float(lines) * m_lineHeight;
        return true;
    }
    m_firstLine = std::max(end, 0);
    m_scrollOffset = float(m_firstLine) * m_lineHeight;
    return m_firstLine == end;
}

bool MessageBox::PageUp()
{
    const bool moved = ScrollUp(m_linesPerPage);
    // Worked out from the line number again, so the offset matches it exactly whatever was added
    // up in single steps before.
    m_scrollOffset = float(m_firstLine) * m_lineHeight;
    return moved;
}

bool MessageBox::PageDown()
{
    const bool moved = ScrollDown(m_linesPerPage);
    m_scrollOffset = float(m_firstLine) * m_lineHeight;
    return moved;
}

void MessageBox::PagePrev()
{
    if (m_page - 1 < 0) return;
    // Makes the Open below set the box opaque at once instead of fading in its background for a
    // mere change of page.
    m_instant = true;
    ShowPage(m_page - 1);
    m_scrollOffset = 0.0f;
    m_firstLine = 0;
    m_page -= 1;
    Open();
}

void MessageBox::PageNext()
{
    if (m_page + 1 >= m_pageCount) return;
    m_instant = true;
    ShowPage(m_page + 1);
    m_scrollOffset = 0.0f;
    m_firstLine = 0;
    m_page += 1;
    // ShowPage built the page text while m_page still held the old number, so it is built once
    // more after the step.
    if (Type() == 10) UpdatePageText();
    Open();
}

bool MessageBox::CanCancel() const
{
    // Asks for an enabled button and not just for the key in the button set, so the answer follows
    // the changes made for the seat's device.
    if (!IsFocusableType(Type())) return false;
    return std::any_of(m_buttons.begin(), m_buttons.end(), [](const MessageBoxButton& b) { return b.layout.key == MB_KEY_CANCEL && b.enabled; });
}

bool MessageBox::CanFinish() const
{
    if (!IsFocusableType(Type())) return false;
    return std::any_of(m_buttons.begin(), m_buttons.end(), [](const MessageBoxButton& b) { return b.layout.key == MB_KEY_FINISH_SELECTION && b.enabled; });
}

bool MessageBox::SetChoiceText(int32_t index, const std::wstring& text, uint32_t image, int32_t value, bool replace)
{
    if (index < 0 || index >= int32_t(m_choices.size())) return false;
    MessageBoxChoice& choice = m_choices[size_t(index)];
    // Picture and value are taken over only on replace; BuildItems passes false and changes the
    // label alone.
    if (replace) {
        choice.picture = image;
        choice.value[0] = value;
    }
    choice.label = text;
    choice.shortened = false;
    // A type 6 label longer than LABEL_CUT characters is cut there and gets three dots; one of
    // exactly that length stays whole. The shortened mark lets MeasureChoiceLabel squeeze what is
    // left into the label's width.
    if (Type() == 6 && int32_t(text.size()) > LABEL_CUT) {
        choice.label = text.substr(0, size_t(LABEL_CUT)) + L"...";
        choice.shortened = true;
    }
    MeasureChoiceLabel(choice);
    return true;
}

void MessageBox::TrimChoices(int32_t count)
{
    // Only makes the list shorter; a count that is not smaller than the present size changes
    // nothing. Picks beyond the new end are dropped with their choices, or they would still set
    // bits in the answer mask, and a selection beyond it returns to choice 0.
    if (count < 0 || count >= int32_t(m_choices.size())) return;
    m_choices.resize(size_t(count));
    std::erase_if(m_picks, [count](int32_t i) { return i >= count; });
    if (m_selected >= count) m_selected = 0;
}

void MessageBox::SetChoiceCounter(int32_t index, int32_t maximum, int32_t value)
{
    if (index < 0 || index >= int32_t(m_choices.size())) return;
    // A negative maximum counts as 0. This also keeps the range for the clamp in order: a maximum
    // of -1 and a value of 3 give 0 and 0.
    m_choices[size_t(index)].counterMax = std::max(maximum, 0);
    m_choices[size_t(index)].counterValue = std::clamp(value, 0, std::max(maximum, 0));
}

bool MessageBox::IncrementFirstChoice()
{
    if (m_choices.empty()) return false;
    MessageBoxChoice& c = m_choices[0];
    if (c.counterValue >= c.counterMax) return false;
    c.counterValue = std::min(c.counterValue + 1, c.counterMax);
    // The sound's second argument rises with the count and levels off at ten: 1.2 for 1, 1.6 for 3
    // and 3.0 from 10 on. At the maximum the function has already returned false, without a sound.
    S().PlaySound(MB_SOUND_COUNT_STEP, 1.0f + 0.2f * float(std::min(c.counterValue, 10)));
    return true;
}

bool MessageBox::DecrementFirstChoice()
{
    if (m_choices.empty()) return false;
    MessageBoxChoice& c = m_choices[0];
    if (c.counterValue < 1) return false;
    c.counterValue = std::max(c.counterValue - 1, 0);
    S().PlaySound(MB_SOUND_COUNT_STEP, 1.0f + 0.2f * float(std::min(c.counterValue, 10)));
    return true;
}

// ---- pages and texts ---------------------------------------------------------------------------

void MessageBox::SetPageTexts(int32_t page, const std::wstring& title, const std::wstring& body)
{
    if (page < 0 || page >= m_pageCount) return;
    m_titles[size_t(page)] = title;
    m_bodies[size_t(page)] = body;
    // Only the page on screen has to be measured again; another one is measured when it is turned
    // to.
    if (page == m_page) ShowPage(page);
}

bool MessageBox::ShowPage(int32_t page)
{
    if (page < 0 || page >= m_pageCount) return false;
    const int32_t type = Type();
    // Works in a fixed order. ComputeSize(false) settles a width without looking at the texts,
    // FitTextWidths takes the wrap widths from it, then title and body are measured with those,
    // and ComputeSize(true) sizes the box round the result. Measuring earlier would wrap the texts
    // to the widths of the page before.
    m_titleText = m_titles[size_t(page)];
    m_bodyText = m_bodies[size_t(page)];
    if (type == 21 || type == 25) m_bodyTemplate = m_bodyText;
    // No counter value is negative, so -1 makes the next fill of the body run even when the count
    // has not changed.
    m_filledCount = -1;
    ComputeSize(false);
    FitTextWidths();
    float lineHeight = 0.0f;
    int32_t lines = 0;
    m_titleW = m_titleH = 0.0f;
    if (!m_titleText.empty()) {
        if (type == 3) {
            SplitTitle();
            if (m_leftTitle.empty() && m_rightTitle.empty()) return false;
        } else {
            FillTitleNumber();
            SetMarkupFonts(&m_layout.title, &m_layout.titleSymbol, &m_layout.titleSecondSymbol, nullptr);
            LayoutText(m_titleText, m_layout.title.maxWidth, 0.0f, m_layout.title.maxHeight, m_titleW, m_titleH, lineHeight, lines);
            // LayoutText limits the width to the maximum, so being equal to it means that the
            // title fills the line or wraps. A panel of fixed height is then made higher by half
            // the title's height.
            if (m_layout.fixedHeight && type == 10 && m_titleW == m_layout.title.maxWidth)
                m_layout.currentHeight = m_layout.height + m_titleH * 0.5f;
        }
    }
    m_bodyW = m_bodyH = 0.0f;
    m_bottomText.clear();
    if (!m_bodyText.empty()) {
        if (type == 15 || type == 17) {
            SplitBody();
        } else if (type == 25) {
            UpdateMultikickerText();
        } else {
            SetMarkupFonts(&m_layout.body, &m_layout.bodySymbol, &m_layout.bodySecondSymbol, &m_layout.bodyItalic);
            const MessageBoxTextStyle& body = m_layout.body;
            LayoutText(m_bodyText, body.maxWidth, body.minHeight, body.maxHeight, m_bodyW, m_bodyH, m_lineHeight, m_totalLines);
            if (type == 10) {
                // Type 10 draws only the lines in view and therefore needs to know where each line
                // begins. The count of these starts replaces the one from LayoutText, which ends
                // at the layout's limits for a long text, and the body height is worked out again
                // from it.
                CacheLineStarts(body.maxWidth);
                m_totalLines = int32_t(m_lineStarts.size());
                m_bodyH = std::max(float(m_totalLines) * m_lineHeight, body.minHeight);
            }
            if ((type == 19 || type == 31) && S().IsJapanese()) {
                // The shrink stops at a scale of 0.3 and after ten rounds: a body with forced
                // breaks may never come down to five lines.
                for (int round = 0; round < 10 && m_totalLines > 5 && m_layout.body.scaling > 0.4f; ++round) {
                    // Body and italic are shrunk together so that they keep matching inside a
                    // line, and the text is laid out again at the new scale: 1.0, 0.9, 0.8 and so
                    // on until it fits five lines. The smaller scaling stays in this box's layout.
                    m_layout.body.scaling -= 0.1f;
                    m_layout.bodyItalic.scaling -= 0.1f;
                    ApplyScaling(m_layout.body);
                    ApplyScaling(m_layout.bodyItalic);
                    LayoutText(m_bodyText, body.maxWidth, body.minHeight, body.maxHeight, m_bodyW, m_bodyH, m_lineHeight, m_totalLines);
                }
            }
        }
    }
    m_totalLines = std::max(m_totalLines, 1);
    if (type == 10) UpdatePageText();
    // Needs the first page's body size from above, and the sizing below needs its result.
    if (type == 16) MeasurePageBodies();
    ComputeSize(true);
    return true;
}

void MessageBox::MeasurePageBodies()
{
    // Every page's body is shown at once, one under the other; the sizes are measured here, once
    // a page change, never while drawing.
    m_pageBodySizes.assign(size_t(std::max(m_pageCount, 1)), {0.0f, 0.0f});
    // Page 0 has just been measured by ShowPage and is taken over. An empty page keeps its zeros
    // and takes up no height in the box.
    m_pageBodySizes[0] = {m_bodyW, m_bodyH};
    SetMarkupFonts(&m_layout.body, &m_layout.bodySymbol, &m_layout.bodySecondSymbol, &m_layout.bodyItalic);
    const MessageBoxTextStyle& body = m_layout.body;
    for (int32_t page = 1; page < m_pageCount; ++page) {
        const std::wstring& text = m_bodies[size_t(page)];
        if (text.empty()) continue;
        float w = 0.0f, h = 0.0f, lineHeight = 0.0f;
        int32_t lines = 0;
        LayoutText(text, body.maxWidth, body.minHeight, body.maxHeight, w, h, lineHeight, lines);
        if (body.maxWidth > 0.0f) w = std::min(w, body.maxWidth);
        m_pageBodySizes[size_t(page)] = {w, h};
    }
}

void MessageBox::CacheLineStarts(float wrapWidth)
{
    // The layout stops at its line and run limits; a long paged body is laid out in pieces, each
    // going on from the start of the last line the previous piece could not be sure of.
    m_lineStarts.clear();
    size_t offset = 0;
    const std::wstring_view text = m_bodyText;
    while (offset < text.size()) {
        qvTextLayout& l = m_scratch;
        l = qvTextLayout();
        l.text = text.substr(offset);
        l.wrapWidth = wrapWidth;
        l.base = m_fonts[0];
        for (int i = 1; i < m_fontCount; ++i) {
            l.alternates[i - 1] = m_fonts[size_t(i)];
            l.open[i - 1] = m_open[size_t(i)];
            l.close[i - 1] = m_close[size_t(i)];
        }
        l.alternateCount = m_fontCount - 1;
        ++m_layoutCount;
        if (!qv_TextLayout_RunMultiFont(l) || l.lineCount == 0) break;
        // If the layout stopped at a limit, its last line may have been cut short. That line is
        // left out and the next piece begins with it: after 40 lines, 39 starts are kept and the
        // offset moves to the beginning of the fortieth. The line starts are stored as positions
        // in the whole text, hence the added offset.
        const int32_t keep = l.stopped && l.lineCount > 1 ? l.lineCount - 1 : l.lineCount;
        for (int32_t i = 0; i < keep; ++i) m_lineStarts.push_back(offset + l.lines[size_t(i)].firstChar);
        // Ends after the last piece. It also ends when a stopped piece holds one line only:
        // nothing could be left over for the next piece, and the loop would not get on.
        if (!l.stopped || keep == l.lineCount) break;
        offset += l.lines[size_t(keep)].firstChar;
    }
    // There is at least one line start, even for a text that could not be laid out.
    if (m_lineStarts.empty()) m_lineStarts.push_back(0);
}

void MessageBox::SplitTitle()
{
    const wchar_t separator = S().IsJapanese() ? L'\xFF1A' : L':';
    m_leftTitle.clear();
    m_rightTitle.clear();
    // The left half keeps the separator, and the right half begins after the one character that
    // follows it. In Score: 3 the colon is at 5, so the left half is the first six characters and
    // the right half is the 3 at position 7. Without a separator both halves stay empty, which
    // ShowPage reports as a failure.
    const size_t at = m_titleText.find(separator);
    if (at == std::wstring::npos) return;
    m_leftTitle = m_titleText.substr(0, at + 1);
    m_rightTitle = at + 2 < m_titleText.size() ? m_titleText.substr(at + 2) : std::wstring();
    const MessageBoxTextStyle& t = m_layout.title;
    const MessageBoxTextStyle& r = m_layout.rightTitle;
    // A maximum width of 0 means no limit, for which a very large number stands in the comparison.
    m_titleW = std::min(qv_Font_MeasureText(FontOf(&t), 0, m_leftTitle), t.maxWidth > 0 ? t.maxWidth : 1e9f);
    m_titleH = (PageLineHeight(t.font) - FontOf(&t)->lineSpacing + t.scaling) * float(qv_Font_CountLines(FontOf(&t), 0, m_leftTitle, t.maxWidth));
    m_rightW = std::min(qv_Font_MeasureText(FontOf(&r), 0, m_rightTitle), r.maxWidth > 0 ? r.maxWidth : 1e9f);
    m_rightH = (PageLineHeight(r.font) - FontOf(&r)->lineSpacing + r.scaling) * float(qv_Font_CountLines(FontOf(&r), 0, m_rightTitle, r.maxWidth));
    m_layoutCount += 2;
    ComputeSize(true);
}

void MessageBox::SplitBody()
{
    // Unlike the title, the upper part loses its colon: Power: 5 gives Power above and 5 below. A
    // text without a colon is all upper part, and one that ends with the colon has no lower part.
    const size_t at = m_bodyText.find(L':');
    std::wstring top = at == std::wstring::npos ? m_bodyText : m_bodyText.substr(0, at);
    m_bottomText = at == std::wstring::npos || at + 2 > m_bodyText.size() ? std::wstring() : m_bodyText.substr(at + 2);
    auto measure = [this](const std::wstring& text, MessageBoxTextStyle& style, float& w, float& h) {
        ApplyScaling(style);
        w = qv_Font_MeasureText(FontOf(&style), 0, text);
        if (style.maxWidth > 0.0f && w > style.maxWidth) {
            // The smaller scale is written into the style itself, so drawing uses it too: 400 wide
            // with a limit of 200 halves the scaling. The minimum height is applied after the
            // maximum and wins if the two conflict.
            if (style.font) style.scaling *= style.maxWidth / w, ApplyScaling(style);
            w = style.maxWidth;
        }
        const int lines = qv_Font_CountLines(FontOf(&style), 0, text, style.maxWidth);
        h = PageLineHeight(style.font) * float(lines);
        if (style.maxHeight > 0.0f) h = std::min(h, style.maxHeight);
        h = std::max(h, style.minHeight);
        ++m_layoutCount;
    };
    measure(top, m_layout.body, m_bodyW, m_bodyH);
    m_bodyText = top;
    m_bottomW = m_bottomH = 0.0f;
    if (!m_bottomText.empty()) {
        measure(m_bottomText, m_layout.bottomBody, m_bottomW, m_bottomH);
        // The box is made wide enough for the wider of the two parts.
        m_bodyW = std::max(m_bodyW, m_bottomW);
    }
    ComputeSize(true);
}

void MessageBox::FillTitleNumber()
{
    // Draw calls this every frame. The filled text replaces m_titleText, so the next call finds no
    // %d and leaves early; the value is taken from the services only when there is a place to put
    // it.
    if (!m_query) return;
    const size_t at = m_titleText.find(L"%d");
    if (at == std::wstring::npos) return;
    VOR::CPlayer* player = m_query->GetPlayer();
    if (!player) return;
    const int32_t value = S().TakePendingValue(*player);
    std::wstring text = m_titleText;
    const std::wstring number = std::to_wstring(value);
    // The search goes on behind the number just put in, so the inserted digits are not looked at
    // again and each place is filled once.
    for (size_t i = text.find(L"%d"); i != std::wstring::npos; i = text.find(L"%d", i + number.size()))
        text.replace(i, 2, number);
    m_titleText = text;
    if (m_page >= 0 && m_page < m_pageCount) m_titles[size_t(m_page)] = text;
}

void MessageBox::FillBodyNumber()
{
    // The body is built again only when the count changed: a steady frame allocates nothing.
    if (m_choices.empty() || m_choices[0].counterValue == m_filledCount) return;
    m_filledCount = m_choices[0].counterValue;
    const std::wstring number = std::to_wstring(m_choices[0].counterValue);
    // Starts from the template and not from the text on screen, where the %d is already gone. A
    // count going from 2 to 3 thus builds the sentence anew.
    std::wstring text = m_bodyTemplate;
    for (size_t i = text.find(L"%d"); i != std::wstring::npos; i = text.find(L"%d", i + number.size()))
        text.replace(i, 2, number);
    if (text != m_bodyText) {
        m_bodyText = text;
        float lineHeight = 0.0f;
        int32_t lines = 0;
        SetMarkupFonts(&m_layout.body, &m_layout.bodySymbol, &m_layout.bodySecondSymbol, &m_layout.bodyItalic);
        // Only the body's size is updated. Line height and line count go into local variables and
        // leave the page's own values as ShowPage set them.
        LayoutText(m_bodyText, m_layout.body.maxWidth, m_layout.body.minHeight, m_layout.body.maxHeight, m_bodyW, m_bodyH, lineHeight, lines);
    }
}

// Type 25 shows its counted sentence as the lower text. It is built again when the count changes
// or when no width has been measured yet, so a steady frame costs nothing.
void MessageBox::UpdateMultikickerText()
{
    if (m_choices.empty() || (m_choices[0].counterValue == m_filledCount && m_bottomW > 0.0f)) return;
    m_filledCount = m_choices[0].counterValue;
    const std::wstring number = std::to_wstring(m_choices[0].counterValue);
    std::wstring bottom = m_bodyTemplate;
    for (size_t i = bottom.find(L"%d"); i != std::wstring::npos; i = bottom.find(L"%d", i + number.size()))
        bottom.replace(i, 2, number);
    m_bottomText = bottom;
    m_bodyW = m_bodyH = 0.0f;
    auto fit = [this](const std::wstring& text, MessageBoxTextStyle& style, float& w, float& h) {
        const qvFont* font = FontOf(&style);
        ApplyScaling(style);
        w = qv_Font_MeasureText(font, 0, text);
        if (style.maxWidth > 0.0f && w > style.maxWidth) {
            // The fit goes into the font and starts from the style's own scaling each time. As the
            // style is not changed, one count after another does not make the text smaller and
            // smaller.
            if (style.font) qv_Font_SetScaleXY(style.font, style.scaling * style.maxWidth / w, style.scaling * style.maxWidth / w);
            w = style.maxWidth;
        }
        const int lines = qv_Font_CountLines(font, 0, text, style.maxWidth);
        h = (font->lineSpacing + font->lineHeight * font->scaleY * qv_Text_VerticalScale() * 1.1f) * float(lines);
        if (style.maxHeight > 0.0f) h = std::min(h, style.maxHeight);
        h = std::max(h, style.minHeight);
        ++m_layoutCount;
    };
    fit(m_bottomText, m_layout.bottomBody, m_bottomW, m_bottomH);
    m_bodyW = std::max(m_bodyW, m_bottomW);
    ComputeSize(true);
}

void MessageBox::UpdatePageText()
{
    wchar_t text[8] = {};
    // Pages are shown from 1: m_page 1 of five reads 2/5.
    std::swprintf(text, 8, L"%d/%d", m_page + 1, m_pageCount);
    m_pageText = text;
}

void MessageBox::RefreshButtonsForDevice()
{
    if (m_closing || m_ownerSeat == SEAT_NONE) return;
    // Asked anew on every update, because a player may put down the mouse and take up a gamepad
    // while the box is open.
    const int32_t style = GlyphStyleOfSeat(m_ownerSeat);
    const int32_t type = Type();
    const bool pointerStyle = style == -1 || style == 1;
    if (type == 19) {
        if (pointerStyle) {
            // With a pointer, cancel is offered unless the box's own question forbids it, and back
            // only if the box has no question of its own. A gamepad seat sees all three buttons.
            SetButtonsEnabled(!m_query || m_query->IsCancellable(), MB_KEY_CANCEL);
            SetButtonsEnabled(!m_query, MB_KEY_BACK);
            SetButtonsEnabled(true, MB_KEY_FINISH_SELECTION);
        } else {
            SetButtonsEnabled(true, MB_KEY_CANCEL);
            SetButtonsEnabled(true, MB_KEY_BACK);
            SetButtonsEnabled(true, MB_KEY_FINISH_SELECTION);
        }
    }
    if (InSet(type, {5, 6, 7, 22, 27, 30})) {
        // OK is a button only for pointer styles. Without it the confirm control still presses OK,
        // since the key remains in the button set.
        SetButtonsEnabled(pointerStyle, MB_KEY_OK);
        if (pointerStyle && (type == 6 || type == 22)) SetButtonsEnabled(false, MB_KEY_FINISH_SELECTION);
    }
    if (InSet(type, {5, 6, 7, 21, 22, 24, 25, 30})) {
        if (!pointerStyle) {
            SetButtonsEnabled(false, MB_KEY_BACK);
            SetButtonsEnabled(true, MB_KEY_CANCEL);
        } else {
            SetButtonsEnabled(true, MB_KEY_BACK);
            if (type != 30) SetButtonsEnabled(true, MB_KEY_CANCEL);
        }
    }
    // The labels follow the seat that gives the input, while the rules above follow the owner's
    // seat; Configure may have been given two different ones.
    m_glyphStyle = GlyphStyleOfSeat(m_inputSeat);
    if (m_hasExtraText) RefreshBodyForDevice();
}

void MessageBox::RefreshBodyForDevice()
{
    const bool wantExtra = GlyphStyleOfSeat(m_ownerSeat) == 1;
    // The body is built again only when the device really changed between the two kinds of text;
    // otherwise each frame would lay it out.
    if (wantExtra == m_extraShown) return;
    m_extraShown = wantExtra;
    std::wstring body = wantExtra ? m_extraText : m_bodyTemplate;
    if (qvControlMarkerHook hook = qv_Text_ControlMarkerHook()) hook(body, m_ownerSeat, wantExtra ? 1 : 0);
    // All pages get the same text, and the box goes back to showing the first. The source is the
    // raw text from Configure, so marks of the former device do not remain in it.
    for (std::wstring& page : m_bodies) page = body;
    ShowPage(0);
}

void MessageBox::UpdateSelectionButtons()
{
    if (m_closing) {
        SetButtonsEnabled(false, MB_KEY_FINISH_SELECTION);
        SetButtonsEnabled(false, MB_KEY_CONFIRM_SELECTION);
    }
    if (!m_targetQuery || !HandSelecting()) return;
    const VOR::CQueryTarget& target = *m_targetQuery;
    // During a hand selection the two buttons take turns. With the largest number chosen,
    // confirm-selection is offered and finish goes away; below that, finish appears once the query
    // can be submitted. If it cannot, the finish button stays as RefreshButtonsForDevice or an
    // earlier update left it.
    const bool full = int32_t(target.GetChoices().size()) == target.GetMaxCount();
    const bool submittable = target.CanSubmit();
    if (full) {
        if (submittable) SetButtonsEnabled(false, MB_KEY_FINISH_SELECTION);
        SetButtonsEnabled(true, MB_KEY_CONFIRM_SELECTION);
    } else {
        if (submittable) SetButtonsEnabled(true, MB_KEY_FINISH_SELECTION);
        SetButtonsEnabled(false, MB_KEY_CONFIRM_SELECTION);
    }
}

// Has to be called before a query goes away, as the box would otherwise use a dead pointer at the
// next input or update. The five members are tested one by one, with no else, because several of
// them may name the same query.
void MessageBox::ForgetQuery(const VOR::CQueryBase* query)
{
    if (!query) return;
    if (m_query == query) m_query = nullptr;
    if (m_targetQuery == query) m_targetQuery = nullptr;
    if (m_pumpQuery == query) m_pumpQuery = nullptr;
    if (m_instructedQuery == query) m_instructedQuery = nullptr;
    if (m_answerTarget == query) m_answerTarget = nullptr;
}

// ---- sizing, placement, colours ----------------------------------------------------------------

void MessageBox::SetMarkupFonts(const MessageBoxTextStyle* base, const MessageBoxTextStyle* symbol,
                                const MessageBoxTextStyle* second, const MessageBoxTextStyle* italic)
{
    m_fonts = {FontOf(base), nullptr, nullptr, nullptr};
    m_open = {0, L'{', L'|', L'#'};
    m_close = {0, L'}', L'|', L'#'};
    // The slots are base, symbol, italic, second symbol, and each has its marks at the same
    // position in m_open and m_close: braces, bars, hash signs. That order differs from the
    // parameters. The first missing font ends the list, so the layouts can run through it without
    // gaps.
    const MessageBoxTextStyle* marked[3] = {symbol, italic, second};
    m_fontCount = 1;
    for (int i = 0; i < 3; ++i) {
        if (!marked[i] || !marked[i]->font) break;
        m_fonts[size_t(i + 1)] = marked[i]->font;
        ++m_fontCount;
    }
}

void MessageBox::LayoutText(const std::wstring& text, float maxWidth, float minHeight, float maxHeight, float& width,
                            float& height, float& lineHeight, int32_t& lines)
{
    // Works with the fonts of the last SetMarkupFonts call, so that call has to be made for the
    // same text first. The scales the fonts hold at this moment go into the result.
    if (m_fontCount == 0) return;
    ++m_layoutCount;
    qvTextLayout& l = m_scratch;
    l = qvTextLayout();
    l.text = text;
    l.wrapWidth = maxWidth;
    l.base = m_fonts[0];
    for (int i = 1; i < m_fontCount; ++i) {
        l.alternates[i - 1] = m_fonts[size_t(i)];
        l.open[i - 1] = m_open[size_t(i)];
        l.close[i - 1] = m_close[size_t(i)];
    }
    l.alternateCount = m_fontCount - 1;
    lines = qv_TextLayout_RunMultiFont(l) ? l.lineCount : 0;
    const qvFont* base = m_fonts[0];
    // Cut to whole units, so lines drawn one below the other keep an even distance. A glyph height
    // of 20 and a spacing of 2 at scale 1 give 20 x 1.4 + 2 = 30.
    lineHeight = std::trunc((base->lineHeight * 1.4f + base->lineSpacing) * base->scaleY * qv_Text_VerticalScale());
    width = lines > 0 ? l.lines[0].width : 0.0f;
    if (maxWidth > 0.0f) width = std::min(width, maxWidth);
    height = float(lines) * lineHeight;
    // The maximum height counts only in a layout of fixed height; elsewhere the box grows with its
    // text. The minimum comes last and applies in either case. A layout that failed has 0 lines
    // and takes just the minimum.
    if (m_layout.fixedHeight && maxHeight > 0.0f && height > maxHeight) height = maxHeight;
    height = std::max(height, minHeight);
}

void MessageBox::FitTextWidths()
{
    if (m_layout.fixedWidth) return;
    // The width left for text inside both paddings on both sides: a box of 600 with paddings of 20
    // and 10 leaves 540. Styles that bring a maximum of their own keep it, and a box of fixed
    // width keeps all the widths of its layout.
    const float A = m_layout.currentWidth - 2.0f * m_layout.bgPaddingH - 2.0f * m_layout.bgImagePaddingH;
    if (!m_layout.title.hasMaxWidth) m_layout.title.maxWidth = A;
    if (!m_layout.body.hasMaxWidth) m_layout.body.maxWidth = A;
    m_layout.rightTitle.maxWidth = A;
    if (!m_layout.bottomBody.hasMaxWidth) m_layout.bottomBody.maxWidth = A;
    const int32_t type = Type();
    for (MessageBoxChoice& c : m_choices) {
        if (c.layout.text.hasMaxWidth) continue;
        float w = A;
        // A picture choice gives up the width of an arrow, a text button cannot be wider than its
        // background, and a label set off from the centre loses that offset, so that it still ends
        // inside the box.
        if (IsImageChoiceType(type)) w -= m_layout.labelArrowLeft.width;
        if (IsTextButtonChoiceType(type) && c.layout.background.width > 0.0f) w = std::min(w, c.layout.background.width);
        c.labelMaxWidth = w - std::fabs(c.layout.x);
    }
}

void MessageBox::ComputeSize(bool arrange)
{
    MessageBoxLayout& L = m_layout;
    const int32_t type = Type();
    const float pads = 2.0f * L.bgImagePaddingH + 2.0f * L.bgPaddingH;
    auto buttonRow = [&] {
        // Room for the enabled buttons side by side: three with a label background of 200 need 600
        // plus the paddings. This only ever widens the box.
        const float labelBg = L.buttons.empty() ? 0.0f : L.buttons.front().textBgWidth;
        L.currentWidth = std::max(L.currentWidth, float(CountEnabledButtons()) * labelBg + pads);
    };
    auto narrow = [&] {
        const float s = m_screenH / 1080.0f;
        const float limit = m_screenW * 0.5f - s * m_scale - S().VisibleArea()[0];
        L.currentWidth = std::min(L.currentWidth, limit);
    };
    const bool narrowType = InSet(type, {1, 2, 9, 26}) && m_narrowDuel;
    if (!L.fixedWidth) {
        // The pass without arranging runs before the texts are measured and just adjusts the width
        // there is. The arranging pass builds the width anew from the measured texts, so Draw can
        // call it each frame without the box growing.
        if (!arrange) {
            if (IsFocusableType(type)) buttonRow();
            if (narrowType) narrow();
        } else {
            float w = m_bodyW;
            if (type == 16)
                for (size_t page = 1; page < m_pageBodySizes.size(); ++page) w = std::max(w, m_pageBodySizes[page][0]);
            w = std::max(w, m_titleW);
            L.currentWidth = w + pads;
            if (m_picture) L.currentWidth = std::max(L.currentWidth, m_pictureW - 2.0f * m_insetY);
            if (IsImageChoiceType(type) && !m_choices.empty()) {
                const LayoutChoice& c = m_choices[0].layout;
                // Reckons with the largest focus scale for each picture, so the box keeps its
                // width while the focus moves and the pictures swell and shrink.
                L.currentWidth = float(m_choices.size()) * (c.image.width - 2.0f * c.imagePaddingH) * c.maxFocusScale + pads;
            }
            if (IsFocusableType(type)) buttonRow();
            if (narrowType) narrow();
            // The smallest width is applied last and thus also wins over the limit for narrow
            // boxes.
            L.currentWidth = std::max(L.currentWidth, L.minWidth);
        }
    }
    if (!arrange || L.fixedHeight) return;
    float h = m_bodyH + m_titleH;
    if (type == 15 || type == 17) h += m_bottomH;
    if (type == 16)
        for (size_t page = 1; page < m_pageBodySizes.size(); ++page) h += m_pageBodySizes[page][1];
    // Built up from nothing: the texts, both paddings above and below, then the gaps that are
    // needed only between parts that exist, such as the one between title and body.
    L.currentHeight = h + 2.0f * L.bgPaddingV + 2.0f * L.bgImagePaddingV;
    if (!m_titleText.empty() && !m_bodyText.empty()) L.currentHeight += L.titleBodyPadding;
    if (L.buttonSet != 0) L.currentHeight += L.bodyButtonPadding;
    if (type == 15 || type == 17) L.currentHeight += 0.5f * L.titleBodyPadding;
    const MessageBoxChoice* highlighted = nullptr;
    for (const MessageBoxChoice& c : m_choices)
        if (c.highlighted) {
            highlighted = &c;
            break;
        }
    if (type == 21 || type == 25) {
        // Counter types throw away the sum made so far: their height is the highlighted counter,
        // the two arrows, the title and the paddings.
        L.currentHeight = 2.0f * L.bgPaddingV + (highlighted ? highlighted->labelHeight : 0.0f) + L.labelArrowLeft.height +
                          L.labelArrowRight.height + m_titleH;
    }
    if (IsTextButtonChoiceType(type)) {
        for (const MessageBoxChoice& c : m_choices) L.currentHeight += c.height + L.choiceSpacingY;
        L.currentHeight += L.titleBodyPadding;
    }
    if (m_picture) L.currentHeight += m_pictureH - 2.0f * m_insetX;
    if (!m_bodyText.empty() && !m_choices.empty()) L.currentHeight += L.bodyChoicePadding;
    L.currentHeight = std::max(L.currentHeight, L.minHeight);
}

void MessageBox::ClampToScreen()
{
    const std::array<float, 4> area = S().VisibleArea();
    // The mode says which point of the box the position is: 0 the centre, 1 and 3 the right or
    // bottom edge, 2 and -1 the left or top edge. A centred box 400 wide at 100, in an area that
    // starts at 0, is moved to 200 so that its left edge is at 0.
    auto clamp = [](float& p, int32_t mode, float s, float a, float b) {
        switch (mode) {
        case 0:
            if (p < a + s * 0.5f) p = a + s * 0.5f;
            else if (p + s * 0.5f > b) p = b - s * 0.5f;
            break;
        case 1:
        case 3:
            if (p < a + s) p = a + s;
            else if (p > b) p = b;
            break;
        case 2:
        case -1:
            if (p < a) p = a;
            else if (p + s > b) p = b - s;
            break;
        default: break;
        }
    };
    clamp(m_x, m_anchorH, m_layout.currentWidth, area[0], area[2]);
    clamp(m_y, m_anchorV, m_layout.currentHeight, area[1], area[3]);
}

void MessageBox::PlaceElements()
{
    const MessageBoxLayout& L = m_layout;
    const float s = m_screenH / 1080.0f;
    const int32_t type = Type();
    const float kx = m_x;
    // Tall boxes are lifted so that their buttons stay on screen.
    m_anchorY = m_y - (std::trunc(L.currentHeight) > LIFT_HEIGHT ? 75.0f * s : 0.0f);
    const float ky = m_anchorY;
    m_left = kx - 0.5f * L.currentWidth;
    m_top = ky - 0.5f * L.currentHeight;
    const float paddedTop = m_top + L.bgImagePaddingV + L.bgPaddingV;
    if (type != 10) {
        m_titleX = kx + L.titleX;
        m_titleY = paddedTop + 0.5f * m_titleH + L.titleY;
        m_bodyX = kx + L.bodyX;
        const bool titleShown = !m_titleText.empty() && (IsTitleType(type) || type == 3);
        m_bodyY = titleShown ? paddedTop + 0.15f * m_bodyH + m_titleH + L.titleBodyPadding + L.bodyY : paddedTop + 0.5f * m_bodyH;
        if (type == 17) m_bodyY += 1.5f * L.titleBodyPadding + 0.5f * m_bodyH;
        if (type == 15 || type == 17) {
            m_bottomX = m_bodyX + L.bottomBodyX;
            m_bottomY = m_bodyY + 0.5f * m_bottomH + m_bodyH + 0.5f * L.titleBodyPadding + L.bottomBodyY;
        }
        if (type == 25 && !m_choices.empty()) {
            const float t = 0.5f * m_titleH;
            m_bottomX = kx + L.bottomBodyX + m_choices[0].layout.x;
            m_bottomY = ky + t - 0.5f * m_bottomH + L.bottomBodyY + 0.75f * m_choices[0].labelHeight + m_choices[0].layout.y;
        }
        if (type == 21 && !m_choices.empty()) m_bodyY += -0.5f * m_bodyH + 0.5f * m_choices[0].labelHeight + L.bodyY;
    } else {
        m_titleX = kx + L.titleX;
        m_titleY = ky + L.titleY;
        m_bodyX = kx + L.bodyX;
        // Scrolling moves the whole body up by the offset; DrawParts then draws the lines from
        // m_firstLine on, which fall into the panel's opening.
        m_bodyY = ky + L.bodyY - m_scrollOffset + (m_titleW == L.title.maxWidth && m_titleW > 0.0f ? 11.0f * s : 0.0f);
        const float bgH = L.scrollBackground.height;
        // The handle takes the share of the bar that the page has of the text: 8 of 40 lines on a
        // bar of 400 give 80. A text that fits on the page fills the bar.
        m_pipLength = m_totalLines > m_linesPerPage ? bgH * float(m_linesPerPage) / float(m_totalLines) : bgH;
        const float top = ky + L.scrollOffsets[5] - 0.5f * bgH;
        if (m_dragging && m_heldId == 7) {
            const float h = m_totalLines > 0 ? bgH / float(m_totalLines) : 0.0f;
            // While dragged, the handle follows the pointer smoothly from the line where the drag
            // began, held within the bar. Otherwise its place comes from the first visible line.
            m_pipY = std::clamp(top + h * float(m_dragStartLine) + (S().Pointer().y - m_startPointerY), top, top + bgH - m_pipLength);
        } else {
            m_pipY = top + (m_totalLines > 0 ? bgH / float(m_totalLines) : 0.0f) * float(m_firstLine);
        }
    }
}

bool MessageBox::Covers(float x, float y) const
{
    // Uses the positions of the last Draw. The label plates are tested apart from the box, as they
    // hang below its edge. A box that is closing covers nothing, so what lies under it can be
    // reached at once.
    if (!m_visible || m_closing) return false;
    auto inside = [x, y](float left, float top, float w, float h) { return w > 0.0f && h > 0.0f && x >= left && x < left + w && y >= top && y < top + h; };
    const float w = m_layout.currentWidth, h = m_layout.currentHeight;
    if (inside(m_x - 0.5f * w, m_anchorY - 0.5f * h, w, h)) return true;
    if (!IsFocusableType(Type())) return false;
    for (const MessageBoxButton& b : m_buttons)
        if (b.enabled && (m_layout.buttonSet & b.layout.key) && inside(b.plateX, b.plateY, b.plateWidth, b.plateHeight)) return true;
    return false;
}

bool MessageBox::UsesLabelPlate() const
{
    // Needs a real seat with a known device; a negative kind means there is none, and the gamepad
    // plate is used.
    return m_inputSeat >= 0 && m_inputSeat <= 15 && S().DeviceKind(m_inputSeat) >= 0 && S().DeviceKind(m_inputSeat) <= 3;
}

void MessageBox::PlaceButton(MessageBoxButton& b)
{
    const int32_t n = CountEnabledButtons();
    const float kx = m_x, ky = m_anchorY;
    const int32_t g = m_glyphStyle;
    // A single button stands in the middle whatever offset its layout gives; type 10 keeps the
    // offset even then. The row hangs on the lower edge of the box, so ComputeSize and
    // PlaceElements must have run.
    b.anchorX = kx + ((n > 1 || Type() == 10) ? b.layout.x : 0.0f);
    b.anchorY = ky + 0.5f * m_layout.currentHeight + b.layout.y;
    b.imageX = b.anchorX - 0.5f * b.layout.imageWidth;
    b.imageY = b.anchorY - 0.5f * b.layout.imageHeight;
    const bool plate = UsesLabelPlate();
    b.plateWidth = plate ? b.layout.textBgWidth : b.layout.padTextBgWidth;
    b.plateHeight = plate ? b.layout.textBgHeight : b.layout.padTextBgHeight;
    // The plate hangs from the anchor on the box's bottom edge, clear of the box's contents
    // whatever they are, centred across on the anchor; with two buttons the first takes the left
    // half and the second the right, the two plates meeting at the anchor a small gap apart.
    float centreX = b.anchorX;
    if (n == 1 && g == 1) {
        b.imageX += 0.25f * b.layout.textOffsets[0];
        b.imageY += b.layout.textOffsets[1];
    } else if (n == 2) {
        const MessageBoxButton* first = nullptr;
        for (const MessageBoxButton& o : m_buttons)
            if (o.enabled) {
                first = &o;
                break;
            }
        const float gap = 0.02f * b.plateWidth;
        // With both anchors at 500 and plates 200 wide the gap is 4. The first plate is centred on
        // 396 and spans 296 to 496, the second on 604 and spans 504 to 704. The first is the first
        // enabled button, not the first in the list, so a disabled one does not leave a hole.
        if (first != &b) {
            b.imageX = b.anchorX;
            centreX = b.anchorX + gap + 0.5f * b.plateWidth;
            if (g == 1) b.imageX += b.layout.textOffsets[4], b.imageY += b.layout.textOffsets[5];
        } else {
            b.imageX = b.anchorX - b.layout.imageWidth;
            centreX = b.anchorX - gap - 0.5f * b.plateWidth;
            if (g == 1) b.imageX += b.layout.textOffsets[2], b.imageY += b.layout.textOffsets[3];
        }
    }
    b.plateX = centreX - 0.5f * b.plateWidth;
    b.plateY = b.anchorY;
    // The label stands in the middle of its plate: centred both ways on the plate's centre.
    b.labelX = centreX;
    b.labelY = b.anchorY + 0.5f * b.plateHeight;
    b.labelAlignment = 36;
}

void MessageBox::PlaceChoice(MessageBoxChoice& c)
{
    const float kx = m_x, ky = m_anchorY;
    const LayoutChoice& L = c.layout;
    const int32_t type = Type();
    const int32_t count = int32_t(m_choices.size());
    float cx = kx, cy = ky;
    if (IsTextButtonChoiceType(type)) {
        float column = 0.0f;
        // The column is centred as a whole and each choice then moves down by those before it.
        // Three choices of 50 with no padding or title and a spacing of 10 take 170: the first
        // centre is 60 above the anchor, the second on it and the third 60 below.
        for (const MessageBoxChoice& o : m_choices) column += o.height - 2.0f * o.layout.backgroundPaddingV;
        // Centred on the anchor: the column's heights and the gaps between its neighbours.
        cy = ky + 0.5f * c.height + 0.35f * m_titleH - 0.5f * (column + float(std::max(count - 1, 0)) * m_layout.choiceSpacingY);
        for (const MessageBoxChoice& o : m_choices) {
            if (o.number >= c.number) break;
            cy += o.height - 2.0f * o.layout.backgroundPaddingV + m_layout.choiceSpacingY;
        }
        cy += L.y;
    } else if (c.IsCounter()) {
        const float step = c.labelHeight + m_layout.choiceSpacingY;
        cy = ky + (float(c.number) - 0.5f * float(count - 1)) * step + 0.5f * m_titleH;
        cx += L.x;
    } else {
        const float step = (L.image.width - 2.0f * L.imagePaddingH) * c.focusScale + m_layout.choiceSpacingX;
        // Numbers the pictures from the middle: with three of them the factors are -1, 0 and 1.
        // The step uses this choice's own focus scale, so it changes while the focus moves.
        cx = kx + (float(c.number) - 0.5f * float(count - 1)) * step;
        cy += L.y;
    }
    c.x = cx - 0.5f * c.width;
    c.y = cy - 0.5f * c.height;
    if (IsTextButtonChoiceType(type) || c.IsCounter()) {
        c.labelX = cx + L.labelX;
        c.labelY = cy + L.labelY;
    } else {
        // A picture's label is placed from the middle of the box and below the pictures at their
        // largest, not under its own picture, so it does not move with the selection.
        c.labelX = kx + L.labelX;
        c.labelY = ky + 0.5f * (L.image.height - 2.0f * L.imagePaddingV) * L.maxFocusScale + 0.5f * m_layout.labelBackground.height + L.labelY;
    }
}

void MessageBox::SetHighlighted(MessageBoxChoice& c, bool highlighted)
{
    const LayoutChoice& L = c.layout;
    // The state picture is chosen on every call, because pressed and picked may change while the
    // highlight does not. A text button overrides it with one of its two backgrounds.
    if (highlighted) c.stateImage = (c.pressed || c.picked) ? L.imageSelected.image : L.imageHighlight.image;
    else c.stateImage = c.picked ? L.imageSelected.image : L.image.image;
    if (L.textButton) c.stateImage = highlighted ? L.backgroundSelected.image : L.background.image;
    c.pressed = false;
    // Transitions start only when the highlight changes. Update calls this each frame, and
    // starting them again every time would keep them from getting on.
    if (highlighted == c.highlighted) return;
    c.highlighted = highlighted;
    c.transitions->focus.Start(&c.focusScale, highlighted ? L.maxFocusScale : L.minFocusScale, 0.4f);
    c.transitions->label.Start(&c.labelBlend, highlighted ? 1.0f : 0.0f, 0.3f);
    c.transitions->picture.Start(&c.pictureBlend, highlighted ? 1.0f : 0.0f, 0.3f);
}

void MessageBox::UpdateChoice(MessageBoxChoice& c)
{
    if (!m_visible) return;
    const float now = Now();
    // The transitions write into the choice's focus scale and blends through the pointers they
    // were started with. The size depends on the focus scale and is therefore worked out after
    // them.
    c.transitions->focus.Update(now);
    c.transitions->label.Update(now);
    c.transitions->picture.Update(now);
    SizeChoice(c);
}

void MessageBox::UpdateColours()
{
    m_dim = m_waitForPresentation ? S().LongestPresentationDelay() : 0.0f;
    // Two factors in one: a dim of 0.25 at an opacity of 0.8 leaves 0.6 of the alpha. The colours
    // are taken from the layout every time and not from the last frame, so the fading does not
    // pile up.
    const float u = (1.0f - m_dim) * m_opacity;
    m_bgColour = ScaleAlpha(m_layout.background.colour, u);
    for (MessageBoxChoice& c : m_choices) {
        const LayoutChoice& L = c.layout;
        uint32_t label = Blend(L.text.colour, L.highlightColour, c.labelBlend);
        uint32_t background = L.textButton && c.highlighted ? L.backgroundHighlight : L.background.colour;
        // A disabled choice overrides both the blended label colour and the highlighted
        // background.
        if (!c.enabled) label = L.inactiveColour, background = L.backgroundInactive;
        c.labelColour = ScaleAlpha(label, u);
        c.backgroundColour = ScaleAlpha(background, u);
        c.pictureColour = ScaleAlpha(Blend(L.image.colour, L.imageHighlight.colour, c.pictureBlend), u);
    }
    for (MessageBoxButton& b : m_buttons) {
        for (size_t i = 0; i < b.colours.size(); ++i) b.colours[i] = ScaleAlpha(b.layout.colours[i], u);
        // Label background by state: normal, focused, pressed, not visible.
        size_t base = 5, add = 9;
        b.labelBg = b.layout.textBg;
        // Base and add are positions in the button's scaled colours, four states each. Being
        // invisible is tested first; pressed shows only on a focused button. The pressed mark is
        // used up here and has to be set again by the next update.
        if (!b.visible) base = 8, add = 12;
        else if (b.focused && b.pressed) base = 7, add = 11, b.labelBg = b.layout.textBgPressed;
        else if (b.focused) base = 6, add = 10, b.labelBg = b.layout.textBgSelected;
        b.labelBgColour = b.colours[base];
        b.labelBgAddColour = b.colours[add];
        b.pressed = false;
    }
}

void MessageBox::FitLabel(MessageBoxButton& b, float maxWidth)
{
    if (maxWidth <= 0.0f || b.labelWidth <= 0.0f) return;
    // The fitted scale is kept per width: a steady frame measures nothing again.
    if (b.fittedFor == maxWidth) return;
    b.fittedFor = maxWidth;
    // Aims at two thirds of the allowed width: a label of 300 with a limit of 330 gets 0.66 x 330
    // / 300 = 0.726. A factor of 1 or more is ignored, so a label is made smaller but not larger.
    const float k = 0.66f * maxWidth / b.labelWidth;
    if (k >= 1.0f) return;
    // Multiplied and not assigned, because the width was measured at the scale already in force.
    // With a font the label is then measured again; without one the stored sizes are scaled by
    // hand.
    b.labelScale *= k;
    if (b.layout.font) {
        ApplyButtonFonts(b);
        MeasureButtonLabels(b);
    } else {
        b.labelWidth *= k, b.labelHeight *= k, b.markedWidth *= k, b.markedHeight *= k;
    }
}

void MessageBox::FitLabelToPlate(MessageBoxButton& b)
{
    const auto& borders = b.layout.labelBorders.scaled;
    const float inside = b.plateWidth - borders[2] - borders[3];
    // Runs after FitLabel and works on the sizes that left. The inner width is remembered, so this
    // happens again only when the plate changes, for instance with the device.
    if (inside <= 0.0f || b.plateFittedFor == inside) return;
    b.plateFittedFor = inside;
    // The wider of the two labels decides, so the text still fits if the player changes to a
    // device that shows the control marker. A plate of 200 with borders of 20 leaves 160; a label
    // of 200 is then scaled by 0.8.
    const float widest = std::max(b.labelWidth, b.markedWidth);
    if (widest <= inside) return;
    const float k = inside / widest;
    b.labelScale *= k;
    if (b.layout.font) {
        ApplyButtonFonts(b);
        MeasureButtonLabels(b);
    } else {
        b.labelWidth *= k, b.labelHeight *= k, b.markedWidth *= k, b.markedHeight *= k;
    }
}

void MessageBox::DragScroll()
{
    const MessageBoxPointer p = S().Pointer();
    if (!p.present || !(m_ownerSeat == p.seat || m_ownerSeat == SEAT_EVERY) || m_closing || m_totalLines < m_linesPerPage ||
        p.hotspotId < 0)
        return;
    // 6 is the bar and 7 the handle, as DrawParts registers them. Leaving them or letting go ends
    // the drag and clears its whole state, so the next press starts fresh.
    const bool onBar = p.hotspotId == 6 || p.hotspotId == 7;
    if (!onBar || (m_dragging && !p.held)) {
        m_heldId = -1, m_dragging = 0, m_dragStartLine = -1, m_lastPointerY = 0.0f, m_startPointerY = 0.0f, m_remainder = 0.0f;
        return;
    }
    if (!m_dragging && p.held) {
        // The first update with the pointer held only notes where the drag begins; the text moves
        // from the next one on.
        m_heldId = p.hotspotId, m_dragging = 1, m_dragStartLine = m_firstLine;
        m_lastPointerY = m_startPointerY = p.y;
        m_remainder = 0.0f;
        return;
    }
    if (!m_dragging || p.hotspotId != m_heldId) return;
    if (m_heldId == 6) {
        // A press on the bar moves one line towards the pointer and then ends the drag. If the
        // pointer stays held, the next update starts a new one, so the text goes on by a line
        // every second update.
        if (m_pipY < m_startPointerY) ScrollDown(1);
        else if (m_pipY > m_startPointerY) ScrollUp(1);
        m_heldId = -1, m_dragging = 0, m_dragStartLine = -1, m_remainder = 0.0f;
        return;
    }
    const int32_t span = m_totalLines - m_linesPerPage;
    if (span <= 0) return;
    // The way the handle travels for one line: a bar of 400, a handle of 80 and 32 lines to scroll
    // give 10. A value rounded to 0 is refused, since the loops below could not end with it.
    const float h = std::round((m_layout.scrollBackground.height - m_pipLength) / float(span));
    if (h <= 0.0f) return;
    // m_lastPointerY is moved up only when a line was stepped, so small movements add up over
    // several frames. With 10 to a line, a pull of 25 steps two lines and keeps 5 for the next
    // time.
    float r = p.y - m_lastPointerY + m_remainder;
    while (r >= h) {
        ++m_firstLine;
        m_lastPointerY = p.y;
        if (m_firstLine < span) {
            m_scrollOffset += m_lineHeight;
            m_remainder = r - h;
            r -= h;
        } else {
            // At the end of the text the rest of the movement is dropped. The loop ends, and
            // turning back responds at once instead of first using up the surplus.
            m_firstLine = std::max(span, 0);
            m_scrollOffset = float(m_firstLine) * m_lineHeight;
            m_remainder = 0.0f;
            r = 0.0f;
        }
    }
    while (r <= -h) {
        // The same upwards, with negative distances. After a downward pull the remaining r is
        // below one line, so only one of the two loops runs in an update.
        --m_firstLine;
        m_lastPointerY = p.y;
        if (m_firstLine > 0) {
            m_scrollOffset -= m_lineHeight;
            m_remainder = r + h;
            r += h;
        } else {
            m_firstLine = 0;
            m_scrollOffset = 0.0f;
            m_remainder = 0.0f;
            r = 0.0f;
        }
    }
}

// ---- drawing -----------------------------------------------------------------------------------

void MessageBox::Register(int32_t id, float x, float y, float w, float h, int32_t kind, int32_t ha, int32_t va, const void* owner)
{
    // Hot spots are given again with each draw, at the place of this frame; without a registry
    // nothing is recorded. The two alignments say which point of the area x and y are: 0 and 0
    // mean its centre, -1 and 2 its upper left corner.
    if (HotspotRegistry* spots = S().Hotspots()) spots->Register(id, x, y, w, h, kind, ha, va, IsInteractive(), owner);
}

void MessageBox::NinePatch(float x, float y, float w, float h, const LayoutImage& image, const Borders& borders, uint32_t colour)
{
    if (w == 0.0f) return;
    const auto& b = borders.scaled;
    const auto& t = borders.read;
    qv_Draw2D_NinePatch(x, y, w, h, S().Image(image.image), b[2], b[0], b[3], b[1], t[2], t[0], t[3], t[1], colour);
}

void MessageBox::DrawText(const std::wstring& text, const MessageBoxTextStyle& style, float x, float y, int32_t line)
{
    // Uses the fonts of the last SetMarkupFonts call. The marks are passed from the second slot
    // on, because the base font in the first has none.
    qv_Text_Draw(text, m_fonts.data(), m_open.data() + 1, m_close.data() + 1, m_fontCount, uint32_t(style.alignment), x, y, 0.0f,
                 line, style.maxWidth);
}

void MessageBox::Draw()
{
    if (!m_visible) return;
    const int32_t type = Type();
    // The order below matters: the size must stand before PlaceElements works out the edges from
    // it, and both before DrawParts. Filling in the numbers comes before the placing too, as it
    // can change the body's size. Types 15 and 17 may lie partly outside the visible area.
    if (type != 15 && type != 17) ClampToScreen();
    ComputeSize(true);
    if (type == 3 && !m_closing) {
        if (m_leftTitle.empty()) SplitTitle();
    } else {
        FillTitleNumber();
    }
    if (type == 10) UpdatePageText();
    if (type == 21) FillBodyNumber();
    if (type == 25) UpdateMultikickerText();
    PlaceElements();
    UpdateColours();
    DrawParts();
    m_prevX = m_x, m_prevY = m_y;
}

void MessageBox::DrawParts()
{
    // The filter is shared by everything drawn in 2-D and is put back at the end, so a return must
    // not be added in between.
    const int previousFilter = qv_Draw2D_SetFilter(1);
    const MessageBoxLayout& L = m_layout;
    const int32_t type = Type();
    // Texts and most pictures fade with the text opacity, while the background, buttons and
    // choices take the box opacity through UpdateColours.
    const float u = (1.0f - m_dim) * m_textOpacity;
    // Background.
    if (L.background.image) {
        NinePatch(m_left, m_top, L.currentWidth, L.currentHeight, L.background, L.backgroundBorders, m_bgColour);
        Register(2, m_x, m_anchorY, L.currentWidth - 2.0f * L.bgImagePaddingH, L.currentHeight - 2.0f * L.bgImagePaddingV, 2, 0, 0,
                 &m_layout.background);
    }
    // Scroll bar and panel controls (type 10).
    if (type == 10) {
        const float kx = m_x, ky = m_anchorY;
        const float bgX = kx + L.scrollOffsets[2] - 0.5f * L.scrollBackground.width;
        const float bgY = ky + L.scrollOffsets[3] - 0.5f * L.scrollBackground.height;
        // Bar and handle appear from a full page of lines on. Without them there are no hot spots
        // 6 and 7 either, and DragScroll finds nothing to hold.
        if (m_totalLines >= m_linesPerPage) {
            NinePatch(bgX, bgY, L.scrollBackground.width, L.scrollBackground.height, L.scrollBackground, L.scrollBorders,
                      ScaleAlpha(L.scrollBackground.colour, u));
            Register(6, bgX, bgY, L.scrollBackground.width, L.scrollBackground.height, 2, -1, 2, &m_layout.scrollBackground);
            const float pipX = kx + L.scrollOffsets[4] - 0.5f * L.scrollPip.width;
            NinePatch(pipX, m_pipY, L.scrollPip.width, m_pipLength, L.scrollPip, L.scrollBorders, ScaleAlpha(L.scrollPip.colour, u));
            Register(7, pipX, m_pipY, L.scrollPip.width, m_pipLength, 2, -1, 2, &m_layout.scrollPip);
            NinePatch(kx + L.scrollOffsets[0] - 0.5f * L.scrollBar.width, ky + L.scrollOffsets[1] - 0.5f * L.scrollBar.height,
                      L.scrollBar.width, L.scrollBar.height, L.scrollBar, L.scrollBorders, ScaleAlpha(L.scrollBar.colour, u));
        }
        const float sx = kx + L.scrollOffsets[6] - 0.5f * L.pageSlider.width, sy = ky + L.scrollOffsets[7] - 0.5f * L.pageSlider.height;
        NinePatch(sx, sy, L.pageSlider.width, L.pageSlider.height, L.pageSlider, L.pageSliderBorders, ScaleAlpha(L.pageSlider.colour, u));
        Register(11, sx, sy, L.pageSlider.width, L.pageSlider.height, 2, -1, 2, &m_layout.pageSlider);
        const LayoutImage* arrows[2] = {&L.arrowLeft, &L.arrowRight};
        // The two arrows take their offsets in pairs from position 8 on: 8 and 9 for the left one,
        // 10 and 11 for the right one. Their hot spots are 9 and 10.
        for (int i = 0; i < 2; ++i) {
            const float ax = kx + L.scrollOffsets[size_t(8 + 2 * i)] - 0.5f * arrows[i]->width;
            const float ay = ky + L.scrollOffsets[size_t(9 + 2 * i)] - 0.5f * arrows[i]->height;
            const uint32_t c = ScaleAlpha(arrows[i]->colour, u);
            const uint32_t colours[4] = {c, c, c, c};
            qv_Draw2D_Image(colours, S().Image(arrows[i]->image), ax, ay, arrows[i]->width, arrows[i]->height, 0);
            Register(9 + i, ax, ay, arrows[i]->width, arrows[i]->height, 4, -1, 2, this);
        }
        if (!m_pageText.empty()) qv_Font_DrawText(m_pageText, L.pageSliderText.font, 36, kx + L.scrollOffsets[6], ky + L.scrollOffsets[7], 0.0f);
    }
    // Titles.
    if (type == 3 && !m_leftTitle.empty()) {
        // The halves meet at m_titleX: 34 sets the left one to end there, 33 the right one to
        // begin, ten units further on at 1080 lines. Their hot spots are aligned in the same way.
        qv_Font_DrawText(m_leftTitle, L.title.font, 34, m_titleX, m_titleY, 0.0f, L.title.maxWidth);
        qv_Font_DrawText(m_rightTitle, L.rightTitle.font, 33, m_titleX + 10.0f * m_screenH / 1080.0f, m_titleY, 0.0f, L.rightTitle.maxWidth);
        Register(4, m_titleX, m_titleY, m_titleW, m_titleH, 3, 1, 0, &m_leftTitle);
        Register(4, m_titleX, m_titleY, m_rightW, m_rightH, 3, -1, 0, &m_rightTitle);
    } else if (!m_titleText.empty() && IsTitleType(type)) {
        ApplyStyle(L.title, ScaleAlpha(L.title.colour, u));
        SetMarkupFonts(&L.title, &L.titleSymbol, &L.titleSecondSymbol, nullptr);
        DrawText(m_titleText, L.title, m_titleX, m_titleY, -1);
        Register(4, m_titleX, m_titleY, m_titleW, m_titleH, 3, HorizontalAlign(L.title.alignment), VerticalAlign(L.title.alignment), &m_titleText);
    }
    // Body.
    if (!m_bodyText.empty() || m_picture) {
        SetMarkupFonts(&L.body, &L.bodySymbol, &L.bodySecondSymbol, &L.bodyItalic);
        if (type == 10) {
            // The lines of a paged body keep the text's own alpha: the dim does not apply.
            ApplyStyle(L.body, ScaleAlpha(L.body.colour | 0xFF000000u, m_textOpacity));
            // Each visible line is drawn from its cached start: the body is not laid out again.
            const int32_t last = std::min(m_firstLine + m_linesPerPage, int32_t(m_lineStarts.size()));
            for (int32_t line = m_firstLine; line < last; ++line) {
                const size_t start = m_lineStarts[size_t(line)];
                // A line reaches up to the start of the next one, and the last up to the end of
                // the text.
                const size_t end = size_t(line) + 1 < m_lineStarts.size() ? m_lineStarts[size_t(line) + 1] : m_bodyText.size();
                qv_Text_Draw(std::wstring_view(m_bodyText).substr(start, end - start), m_fonts.data(), m_open.data() + 1, m_close.data() + 1,
                             m_fontCount, uint32_t(L.body.alignment), m_bodyX, m_bodyY + float(line) * m_lineHeight, 0.0f, -1, 0.0f);
            }
        } else if (type == 16) {
            // Every page's body, one under the other, the picture under the last.
            ApplyStyle(L.body, ScaleAlpha(L.body.colour, u));
            float y = m_bodyY, previous = 0.0f;
            for (size_t page = 0; page < m_pageBodySizes.size() && page < m_bodies.size(); ++page) {
                const float h = m_pageBodySizes[page][1];
                // y is the middle of a body, so the way to the next is half of each height: bodies
                // of 100 and 60 lie 80 apart.
                if (page > 0) y += 0.5f * previous + 0.5f * h;
                const std::wstring& text = page == 0 ? m_bodyText : m_bodies[page];
                if (!text.empty()) {
                    DrawText(text, L.body, m_bodyX, y, -1);
                    Register(5, m_bodyX, y, m_bodyW, h, 3, HorizontalAlign(L.body.alignment), VerticalAlign(L.body.alignment), &text);
                }
                previous = h;
            }
            m_pictureTop = y + 0.5f * previous;
        } else if (!m_bodyText.empty() && (IsBodyType(type) || type == 15 || type == 17 || type == 25)) {
            ApplyStyle(L.body, ScaleAlpha(L.body.colour, u));
            DrawText(m_bodyText, L.body, m_bodyX, m_bodyY, -1);
            Register(5, m_bodyX, m_bodyY, m_bodyW, m_bodyH, 3, HorizontalAlign(L.body.alignment), VerticalAlign(L.body.alignment), &m_bodyText);
        }
        if (!m_bottomText.empty()) {
            // The lower text has fonts of its own, so the slots set for the body are replaced
            // before it is drawn.
            SetMarkupFonts(&L.bottomBody, &L.bottomBodySymbol, &L.bottomBodySecondSymbol, &L.bottomBodyItalic);
            ApplyStyle(L.bottomBody, ScaleAlpha(L.bottomBody.colour, u));
            qv_Text_DrawMultiFont(m_bottomText, m_fonts.data(), m_open.data() + 1, m_close.data() + 1, m_fontCount,
                                  uint32_t(L.bottomBody.alignment), m_bottomX, m_bottomY, 0.0f, -1, L.bottomBody.maxWidth);
            Register(5, m_bottomX, m_bottomY, m_bottomW, m_bottomH, 3, HorizontalAlign(L.bottomBody.alignment),
                     VerticalAlign(L.bottomBody.alignment), &m_bottomText);
        }
        if (m_picture) {
            const uint32_t c = ScaleAlpha(0xFFFFFFFFu, u);
            const uint32_t colours[4] = {c, c, c, c};
            // In type 16 the picture follows the last page's body, whose lower edge the loop above
            // left in m_pictureTop; in the others it follows the single body.
            const float top = type == 16 ? m_pictureTop : m_bodyY + 0.5f * m_bodyH;
            qv_Draw2D_Image(colours, S().Image(m_picture), m_x - 0.5f * m_pictureW, top, m_pictureW, m_pictureH, 0);
        }
    }
    // Choice-label arrows.
    if (InSet(type, {5, 6, 21, 25}) && !m_choices.empty()) {
        const float lh = m_choices[0].labelHeight, lw = m_choices[0].labelWidth;
        const float t = 0.5f * m_titleH;
        const float dx = m_choices[0].layout.x, dy = m_choices[0].layout.y;
        float lx = m_x, ly = m_anchorY, rx = m_x, ry = m_anchorY;
        if (type == 21) {
            // Type 21 has its arrows above and below the number, type 25 to the left and right at
            // one and a half times the number's width, and the picture types beside the label
            // plate, which is drawn here as well. The arrows' hot spots are 20 and 21 for type 21,
            // else 18 and 19.
            lx = m_x - 0.5f * L.labelArrowLeft.width + dx, ly = m_anchorY + t - L.labelArrowLeft.height - 0.75f * lh + L.labelArrowLeftY;
            rx = m_x - 0.5f * L.labelArrowRight.width + dx, ry = m_anchorY + t + 0.75f * lh + L.labelArrowRightY;
        } else if (type == 25) {
            lx = m_x - 0.5f * L.labelArrowLeft.width + dx - 1.5f * lw, ly = m_anchorY + t - 0.5f * L.labelArrowLeft.height + dy;
            rx = m_x - 0.5f * L.labelArrowRight.width + dx + 1.5f * lw, ry = m_anchorY + t - 0.5f * L.labelArrowRight.height + dy;
        } else {
            const LayoutChoice& c0 = m_choices[0].layout;
            const float plate = std::max(lw + 2.0f * L.labelBgPaddingH, L.labelBgMinWidth);
            const float P = 0.5f * (c0.image.height - 2.0f * c0.imagePaddingV) * c0.maxFocusScale;
            const float move = L.labelBgPaddingH + 0.5f * plate;
            lx = m_x - 0.5f * L.labelArrowLeft.width - move + L.labelArrowLeftX;
            ly = m_anchorY - 0.5f * L.labelArrowLeft.height + P + 0.5f * L.labelBackground.height + L.labelArrowLeftY;
            rx = m_x - 0.5f * L.labelArrowRight.width + move + L.labelArrowRightX;
            ry = m_anchorY - 0.5f * L.labelArrowRight.height + P + 0.5f * L.labelBackground.height + L.labelArrowRightY;
            NinePatch(m_x - 0.5f * plate, m_anchorY + P, plate, L.labelBackground.height, L.labelBackground, L.labelBgBorders,
                      ScaleAlpha(L.labelBackground.colour, u));
        }
        const int32_t firstId = type == 21 ? 20 : 18;
        const uint32_t cl = ScaleAlpha(L.labelArrowLeft.colour, u), cr = ScaleAlpha(L.labelArrowRight.colour, u);
        const uint32_t left[4] = {cl, cl, cl, cl}, right[4] = {cr, cr, cr, cr};
        qv_Draw2D_Image(left, S().Image(L.labelArrowLeft.image), lx, ly, L.labelArrowLeft.width, L.labelArrowLeft.height, 0);
        qv_Draw2D_Image(right, S().Image(L.labelArrowRight.image), rx, ry, L.labelArrowRight.width, L.labelArrowRight.height, 0);
        Register(firstId, lx, ly, L.labelArrowLeft.width, L.labelArrowLeft.height, 4, -1, 2, this);
        Register(firstId + 1, rx, ry, L.labelArrowRight.width, L.labelArrowRight.height, 4, -1, 2, this);
    }
    DrawButtons();
    DrawChoices();
    qv_Draw2D_SetFilter(previousFilter);
}

void MessageBox::DrawButtons()
{
    if (!IsFocusableType(Type())) return;
    for (MessageBoxButton& b : m_buttons) {
        // A button must be enabled and its key still be in the set; Covers applies the same test,
        // so what is drawn is what catches the pointer. The place is worked out here, just before
        // use, since it depends on how many buttons are enabled now.
        if (!b.enabled || !(m_layout.buttonSet & b.layout.key)) continue;
        PlaceButton(b);
        // Images: the label plate for keyboard, mouse and pad seats, else the gamepad plate.
        const uint32_t c = b.labelBgColour;
        const float w = b.plateWidth, h = b.plateHeight;
        if (UsesLabelPlate()) {
            const auto& bs = b.layout.labelBorders.scaled;
            const auto& bt = b.layout.labelBorders.read;
            if (w != 0.0f) {
                qv_Draw2D_NinePatch(b.plateX, b.plateY, w, h, S().Image(b.labelBg), bs[2], bs[0], bs[3], bs[1], bt[2], bt[0], bt[3], bt[1], c);
                qv_Draw2D_NinePatch2(b.plateX, b.plateY, w, h, S().Image(b.labelBg), bs[2], bs[0], bs[3], bs[1], bt[2], bt[0], bt[3], bt[1],
                                     b.labelBgAddColour);
            }
        } else {
            const uint32_t colours[4] = {c, c, c, c};
            qv_Draw2D_Image(colours, S().Image(b.layout.padTextBg), b.plateX, b.plateY, w, h, 0);
        }
        Register(12, b.plateX, b.plateY, w, h, 5, -1, 2, &b);
        // Label: fitted to its max width, then into its plate, drawn in its own scale.
        const float maxWidth = b.layout.hasMaxWidth ? b.layout.textMaxWidth : 0.0f;
        // The font may hold another button's scale by now, so this button's scale goes in first.
        // The first fit works to the layout's maximum, the second to the plate, and each puts its
        // result back into the font before the label is set.
        ApplyButtonFonts(b);
        FitLabel(b, maxWidth);
        FitLabelToPlate(b);
        if (b.layout.font) qv_Font_SetColour(b.layout.font, b.colours[2]);
        if (b.layout.symbolFont && b.layout.colours[3]) qv_Font_SetColour(b.layout.symbolFont, b.colours[3]);
        if (m_glyphStyle == 1) {
            qv_Text_MeasureTwoFonts(b.layout.font, b.layout.symbolFont, b.markedLabel, uint32_t(b.labelAlignment), b.labelX, b.labelY + 0.9f, 0.0f);
        } else {
            qv_Text_MeasureTwoFonts(b.layout.font, b.layout.symbolFont, b.label, uint32_t(b.labelAlignment), b.labelX, b.labelY - 0.5f, 0.0f);
            // The label's own hot spot exists only for the styles without markers; with style 1
            // the plate's hot spot 12 is the only one.
            Register(13, b.labelX, b.labelY, b.labelWidth, b.labelHeight, 5, HorizontalAlign(b.labelAlignment), VerticalAlign(b.labelAlignment), &b);
        }
    }
}

void MessageBox::DrawChoices()
{
    if (!IsListType(Type())) return;
    for (MessageBoxChoice& c : m_choices) {
        if (!m_visible) return;
        c.visible = true;
        if (c.IsCounter()) {
            const std::wstring count = std::to_wstring(c.counterValue);
            // The number is turned into the label here, and it is measured again only when it
            // differs from the last one. This has to come before PlaceChoice, which uses the
            // label's height.
            if (count != c.label) {
                c.label = count;
                MeasureChoiceLabel(c);
            }
        }
        PlaceChoice(c);
        const uint32_t colours[4] = {c.backgroundColour, c.backgroundColour, c.backgroundColour, c.backgroundColour};
        if (c.IsCounter()) {
            qv_Text_MeasureTwoFonts(c.layout.text.font, c.layout.symbol.font, c.label, uint32_t(c.layout.text.alignment), c.labelX, c.labelY, 0.0f,
                                    c.labelMaxWidth);
            continue;
        }
        if (c.layout.textButton) {
            if (c.width != 0.0f) {
                const auto& bs = m_layout.choiceBorders.scaled;
                const auto& bt = m_layout.choiceBorders.read;
                qv_Draw2D_NinePatch(c.x, c.y, c.width, c.height, S().Image(c.stateImage), bs[2], bs[0], bs[3], bs[1], bt[2], bt[0], bt[3], bt[1],
                                    c.backgroundColour);
            }
            // The hot spot leaves out the background's padding, so that neighbouring text buttons
            // do not catch each other's clicks where their borders overlap.
            Register(17, c.x + c.layout.backgroundPaddingH, c.y + c.layout.backgroundPaddingV, c.width - 2.0f * c.layout.backgroundPaddingH,
                     c.height - 2.0f * c.layout.backgroundPaddingV, 6, -1, 2, &c);
            if (c.layout.text.font) qv_Font_SetColour(c.layout.text.font, c.labelColour);
            qv_Text_MeasureTwoFonts(c.layout.text.font, c.layout.symbol.font, c.label, uint32_t(c.layout.text.alignment), c.labelX, c.labelY, 0.0f,
                                    c.labelMaxWidth);
            continue;
        }
        // Picture choices: label (with its hot spot), picture, selection image, background.
        if (!c.label.empty()) {
            qv_Text_MeasureTwoFonts(c.layout.text.font, c.layout.symbol.font, c.label, uint32_t(c.layout.text.alignment), c.labelX, c.labelY, 0.0f,
                                    c.labelMaxWidth);
            Register(16, c.labelX, c.labelY, c.labelWidth, c.labelHeight, 3, HorizontalAlign(c.layout.text.alignment),
                     VerticalAlign(c.layout.text.alignment), &c.label);
        }
        const uint32_t pc[4] = {c.pictureColour, c.pictureColour, c.pictureColour, c.pictureColour};
        if (c.stateImage) qv_Draw2D_Image(pc, S().Image(c.stateImage), c.x, c.y, c.width, c.height, 0);
        // A picked choice gets the selection image on top of its state picture, so it can be told
        // apart whether or not it is highlighted.
        if (c.picked) qv_Draw2D_Image(colours, S().Image(c.layout.imageSelected.image), c.x, c.y, c.width, c.height, 0);
        Register(15, c.x, c.y, c.width, c.height, 1, -1, 2, &c.picture);
    }
}

} // namespace GFX
