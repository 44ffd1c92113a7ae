#include "BoxArt.h"

#include "Raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const qvArtColour CLEAR{0, 0, 0, 0};
// The boxes' palette: a dark slate plate, a brass rim, parchment text and a warm highlight.
const qvArtColour SLATE{34, 38, 50, 240}, SLATE_LIGHT{58, 64, 82, 245}, RIM{196, 160, 92}, RIM_DARK{120, 92, 50},
    GLOW{255, 214, 130}, PARCHMENT{236, 228, 206};

const std::string BOX = "Art_Assets/Hud/MessageBox/";
const std::string TEXTURES = "Art_Assets/textures/";

// A plate for a nine-patch: a rim of width rim round a vertically shaded face, corners rounded
// within the border the layouts read (corner + rim never exceeds it).
qvPicture Plate(int w, int h, float radius, float rim, qvArtColour top, qvArtColour bottom, qvArtColour rimColour)
{
    qvPicture p = qv_Art_Blank(w, h, CLEAR);
    qv_Art_Fill(p, qv_Art_Rounded(0.5f, 0.5f, float(w) - 0.5f, float(h) - 0.5f, radius), rimColour);
    qv_Art_FillShaded(p, qv_Art_Rounded(rim, rim, float(w) - rim, float(h) - rim, std::max(1.0f, radius - rim)),
                      [&](int, int y) { return qv_Art_Mix(top, bottom, y, h); });
    return p;
}

// A soft glow: alpha falling from the centre outwards.
qvPicture Glow(int size, qvArtColour colour)
{
    qvPicture p = qv_Art_Blank(size, size, CLEAR);
    const float c = float(size) / 2.0f;
    qv_Art_FillShaded(p, qv_Art_Disc(c, c, c), [&](int x, int y) {
        const float d = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c) / c;
        qvArtColour out = colour;
        out.a = int(std::lround(colour.a * std::clamp(1.0f - d, 0.0f, 1.0f) * std::clamp(1.0f - d, 0.0f, 1.0f)));
        return out;
    });
    return p;
}

// A triangle pointing left or right inside a square picture.
qvPicture Arrow(int size, bool right, qvArtColour colour, qvArtColour edge)
{
    qvPicture p = qv_Art_Blank(size, size, CLEAR);
    const float s = float(size);
    auto points = [&](float inset) {
        std::vector<float> v = {s * 0.72f - inset, s * 0.14f + inset * 1.6f, s * 0.72f - inset, s * 0.86f - inset * 1.6f,
                                s * 0.22f + inset * 1.4f, s * 0.5f};
        if (right)
            for (size_t i = 0; i < v.size(); i += 2) v[i] = s - v[i];
        return v;
    };
    qv_Art_Fill(p, qv_Art_Polygon(points(0.0f)), edge);
    qv_Art_Fill(p, qv_Art_Polygon(points(s * 0.06f)), colour);
    return p;
}

// A gamepad glyph: a coloured disc (or, for a shoulder control, a rounded bar) with its letters.
qvPicture PadGlyph(qvArtFont& font, const std::string& letters, qvArtColour colour, bool bar)
{
    const int w = bar ? 64 : 32, h = 32;
    qvPicture p = qv_Art_Blank(w, h, CLEAR);
    if (bar) {
        qv_Art_Fill(p, qv_Art_Rounded(1, 3, float(w) - 1, float(h) - 3, 10), {20, 20, 24});
        qv_Art_Fill(p, qv_Art_Rounded(3, 5, float(w) - 3, float(h) - 5, 8), colour);
    } else {
        qv_Art_Fill(p, qv_Art_Disc(16, 16, 15.5f), {20, 20, 24});
        qv_Art_Fill(p, qv_Art_Disc(16, 16, 13.5f), colour);
    }
    font.DrawCentred(p, letters, bar ? 18 : 20, w / 2, bar ? 23 : 23, {250, 250, 250});
    return p;
}

// A mana colour's choice picture: a disc of the colour with its letter.
qvPicture Choose(qvArtFont& font, char letter, qvArtColour colour)
{
    qvPicture p = qv_Art_Blank(128, 128, CLEAR);
    qv_Art_Fill(p, qv_Art_Disc(64, 64, 62), RIM_DARK);
    qv_Art_Fill(p, qv_Art_Disc(64, 64, 58), RIM);
    qv_Art_FillShaded(p, qv_Art_Disc(64, 64, 52), [&](int, int y) { return qv_Art_Mix(qv_Art_Mix(colour, {255, 255, 255}, 1, 3), colour, y, 128); });
    const bool light = colour.r + colour.g + colour.b > 500;
    font.DrawCentred(p, std::string(1, letter), 64, 64, 87, light ? qvArtColour{40, 34, 28} : PARCHMENT);
    return p;
}

// A picture choice as it shows while focused: the picture over a warm glow.
qvPicture Focused(const qvPicture& picture)
{
    qvPicture p = Glow(picture.width, {GLOW.r, GLOW.g, GLOW.b, 255});
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t v = picture.At(x, y);
            const int a = int(v >> 24);
            if (a != 0)
                qv_Art_Blend(p, x, y, {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF), a}, 16);
        }
    return p;
}

// A ring of the turn timer: its track, its fill and the mask the fill is cut by.
qvPicture Ring(qvArtColour colour, float inner)
{
    qvPicture p = qv_Art_Blank(64, 64, CLEAR);
    qv_Art_Fill(p, qv_Art_Ring(32, 32, inner, 31), colour);
    return p;
}

// A scroll arrow of the board: a chevron on a round-cornered slate plate with a brass rim,
// pointing left or right (drawn for the left and mirrored for the right).
qvPicture ScrollArrow(int w, int h, bool right)
{
    qvPicture p = Plate(w, h, float(w) * 0.3f, 2, {58, 64, 82, 230}, {34, 38, 50, 230}, RIM);
    const float fw = float(w), fh = float(h);
    // The chevron: an outer point, a notch behind it, each arm 0.2 of the width thick.
    auto chevron = [&](float grow) {
        std::vector<float> v = {fw * 0.30f - grow, fh * 0.50f, fw * 0.62f + grow, fh * 0.20f - grow,
                                fw * 0.74f + grow, fh * 0.30f - grow, fw * 0.50f, fh * 0.50f,
                                fw * 0.74f + grow, fh * 0.70f + grow, fw * 0.62f + grow, fh * 0.80f + grow};
        if (right)
            for (size_t i = 0; i < v.size(); i += 2) v[i] = fw - v[i];
        return v;
    };
    qv_Art_Fill(p, qv_Art_Polygon(chevron(1.5f)), RIM_DARK);
    qv_Art_Fill(p, qv_Art_Polygon(chevron(0.0f)), PARCHMENT);
    return p;
}

} // namespace

bool qv_BoxArt_Draw(const std::filesystem::path& fonts, const qvBoxArtWriter& write, std::string& why)
{
    qvArtFont bold;
    if (!bold.Open((fonts / "DejaVuSans-Bold.ttf").string(), why))
        return false;
    struct Named {
        std::string name;
        qvPicture picture;
    };
    std::vector<Named> all;
    auto add = [&](const std::string& name, qvPicture picture) { all.push_back({name, std::move(picture)}); };

    // The box plate: corners and rim inside the 20-texel border of the layouts.
    add(BOX + "frame", Plate(64, 64, 14, 3, SLATE_LIGHT, SLATE, RIM));
    // Buttons (12-texel borders): normal, selected, pressed, and the gamepad's plate.
    add(BOX + "button_plate", Plate(64, 32, 9, 2, {92, 80, 64}, {58, 48, 38}, RIM));
    add(BOX + "button_plate_selected", Plate(64, 32, 9, 2, {150, 120, 70}, {98, 74, 42}, GLOW));
    add(BOX + "button_plate_pressed", Plate(64, 32, 9, 2, {64, 50, 34}, {92, 74, 50}, RIM_DARK));
    add(BOX + "button_plate_pad", Plate(64, 32, 9, 2, {52, 58, 74}, {34, 38, 50}, RIM));
    // Text choices: a lighter plate, its selected and pressed forms.
    add(BOX + "choice_plate", Plate(64, 32, 8, 2, {70, 76, 96}, {46, 50, 66}, RIM_DARK));
    add(BOX + "choice_plate_selected", Plate(64, 32, 8, 2, {110, 100, 80}, {76, 66, 50}, GLOW));
    add(BOX + "choice_plate_pressed", Plate(64, 32, 8, 2, {52, 46, 36}, {76, 66, 50}, RIM));
    // Picture choices: the tick on a picked one, a player's plate and its focused form.
    {
        qvPicture tick = qv_Art_Blank(128, 128, CLEAR);
        qv_Art_Fill(tick, qv_Art_Ring(64, 64, 54, 62), GLOW);
        qv_Art_Fill(tick, qv_Art_Polygon({70, 92, 104, 40, 114, 48, 72, 110, 40, 80, 48, 70}), {250, 250, 240});
        add(BOX + "choice_selected", std::move(tick));
    }
    {
        qvPicture player = Plate(128, 128, 18, 4, SLATE_LIGHT, SLATE, RIM);
        qv_Art_Fill(player, qv_Art_Disc(64, 50, 20), PARCHMENT);
        qv_Art_Fill(player, qv_Art_Rounded(30, 76, 98, 112, 16), PARCHMENT);
        add(BOX + "player_plate_focus", Focused(player));
        add(BOX + "player_plate", std::move(player));
    }
    // The info panel's close button and its glow.
    {
        qvPicture close = qv_Art_Blank(32, 32, CLEAR);
        qv_Art_Fill(close, qv_Art_Disc(16, 16, 15.5f), RIM);
        qv_Art_Fill(close, qv_Art_Disc(16, 16, 13.5f), {96, 40, 34});
        qv_Art_Fill(close, qv_Art_Polygon({9, 11, 11, 9, 23, 21, 21, 23}), PARCHMENT);
        qv_Art_Fill(close, qv_Art_Polygon({21, 9, 23, 11, 11, 23, 9, 21}), PARCHMENT);
        add(BOX + "close", std::move(close));
    }
    add(BOX + "close_glow", Glow(32, {GLOW.r, GLOW.g, GLOW.b, 255}));
    // Scrolling (6-texel borders): the track, the pip that slides in it and the bar behind.
    add(BOX + "scroll_track", Plate(16, 64, 6, 1, {24, 26, 34, 220}, {30, 32, 42, 220}, RIM_DARK));
    add(BOX + "scroll_pip", Plate(16, 32, 6, 1, {220, 190, 120}, {170, 136, 80}, RIM_DARK));
    add(BOX + "scroll_bar", Plate(16, 64, 6, 1, {44, 48, 62, 200}, {36, 40, 52, 200}, {80, 70, 56}));
    // Page turning: the arrows and the plate of the page number.
    add(BOX + "arrow_left", Arrow(32, false, RIM, RIM_DARK));
    add(BOX + "arrow_right", Arrow(32, true, RIM, RIM_DARK));
    add(BOX + "page_slider", Plate(64, 32, 8, 2, {52, 58, 74}, {34, 38, 50}, RIM_DARK));
    // A choice label's plate and the arrows beside it.
    add(BOX + "label_plate", Plate(64, 32, 8, 2, {46, 50, 66}, {34, 38, 50}, RIM_DARK));
    add(BOX + "label_arrow_left", Arrow(32, false, PARCHMENT, RIM_DARK));
    add(BOX + "label_arrow_right", Arrow(32, true, PARCHMENT, RIM_DARK));

    // The mana colours' choice pictures and the gamepad glyphs.
    const struct {
        char letter;
        qvArtColour colour;
    } colours[] = {{'W', {236, 226, 190}}, {'U', {54, 110, 196}}, {'B', {62, 52, 64}}, {'R', {196, 58, 40}}, {'G', {46, 132, 64}}};
    for (const auto& c : colours) {
        add(TEXTURES + "choose_" + c.letter, Choose(bold, c.letter, c.colour));
        add(TEXTURES + "choose_" + c.letter + "_focus", Focused(Choose(bold, c.letter, c.colour)));
    }
    add(TEXTURES + "xbox_a", PadGlyph(bold, "A", {72, 160, 60}, false));
    add(TEXTURES + "xbox_b", PadGlyph(bold, "B", {200, 56, 48}, false));
    add(TEXTURES + "xbox_x", PadGlyph(bold, "X", {52, 104, 200}, false));
    add(TEXTURES + "xbox_y", PadGlyph(bold, "Y", {214, 170, 40}, false));
    add(TEXTURES + "xbox_lb", PadGlyph(bold, "LB", {90, 94, 104}, true));
    add(TEXTURES + "xbox_rt", PadGlyph(bold, "RT", {90, 94, 104}, true));

    // The HUD textures the box manager loads.
    const std::string hud = "Art_Assets/Hud/";
    add(hud + "resize_box00", Plate(64, 64, 10, 2, SLATE_LIGHT, SLATE, RIM));
    // The board's scroll arrows (the last-played display's): the box manager names them under
    // "Hud", the controller under "HUD" (below); image names are one name whatever their case, so
    // both files hold the same picture and whichever loads first serves both.
    add(hud + "ArrowL", ScrollArrow(48, 64, false));
    add(hud + "ArrowR", ScrollArrow(48, 64, true));
    add(hud + "scroll_pip", Plate(16, 32, 6, 1, {220, 190, 120}, {170, 136, 80}, RIM_DARK));
    add(hud + "scroll_back", Plate(16, 64, 6, 1, {24, 26, 34, 220}, {30, 32, 42, 220}, RIM_DARK));
    add(hud + "scroll_bar", Plate(16, 64, 6, 1, {44, 48, 62, 200}, {36, 40, 52, 200}, {80, 70, 56}));
    add(hud + "timer_turn_mask", Ring({255, 255, 255}, 20));
    add(hud + "timer_turn", Ring(GLOW, 22));
    add(hud + "timer_turn_bg", Ring({30, 32, 40, 200}, 18));
    {
        qvPicture chooser = qv_Art_Blank(64, 64, CLEAR);
        const qvArtShape outer = qv_Art_Rounded(0.5f, 0.5f, 63.5f, 63.5f, 12), inner = qv_Art_Rounded(4, 4, 60, 60, 9);
        qv_Art_Fill(
            chooser, [&](float x, float y) { return outer(x, y) && !inner(x, y); }, GLOW);
        add(hud + "chooser", std::move(chooser));
    }
    add(hud + "orb_glow", Glow(64, {GLOW.r, GLOW.g, GLOW.b, 255}));
    // The HUD manager's scroll bar beside a zoomed card's text (its fixed names): the track, the
    // arrows at its ends and the thumb.
    const std::string hudBar = "Art_Assets/HUD/";
    add(hudBar + "scrollbar_bar", Plate(16, 64, 6, 1, {24, 26, 34, 220}, {30, 32, 42, 220}, RIM_DARK));
    add(hudBar + "scrollbar_control", Plate(16, 32, 6, 1, {220, 190, 120}, {170, 136, 80}, RIM_DARK));
    // The arrows beside the last-played display, stepping to the older and the newer played card
    // (the same pictures as the box manager's "Hud" ones above).
    add(hudBar + "ArrowL", ScrollArrow(48, 64, false));
    add(hudBar + "ArrowR", ScrollArrow(48, 64, true));
    for (const bool up : {true, false}) {
        qvPicture arrow = qv_Art_Blank(32, 32, CLEAR);
        qv_Art_Fill(arrow, up ? qv_Art_Polygon({16, 4, 28, 26, 4, 26}) : qv_Art_Polygon({4, 6, 28, 6, 16, 28}), RIM);
        qv_Art_Fill(arrow, up ? qv_Art_Polygon({16, 9, 24, 23, 8, 23}) : qv_Art_Polygon({8, 9, 24, 9, 16, 23}), RIM_DARK);
        add(hudBar + (up ? "arrowU" : "arrowD"), std::move(arrow));
    }
    add("Art_Assets/Frontend/control_label", Plate(64, 32, 8, 2, {46, 50, 66}, {34, 38, 50}, RIM_DARK));
    add("Art_Assets/Frontend/control_hud", Plate(64, 64, 12, 2, {34, 38, 50, 200}, {24, 26, 34, 200}, RIM_DARK));
    {
        qvPicture node = qv_Art_Blank(64, 64, CLEAR);
        qv_Art_Fill(node, qv_Art_Disc(32, 32, 30), RIM);
        qv_Art_Fill(node, qv_Art_Disc(32, 32, 24), SLATE_LIGHT);
        bold.DrawCentred(node, "H", 30, 32, 43, PARCHMENT);
        add("Art_Assets/Frontend/campaign/node_H", std::move(node));
    }

    for (const Named& n : all)
        if (!write(n.name, n.picture, why))
            return false;
    return true;
}
