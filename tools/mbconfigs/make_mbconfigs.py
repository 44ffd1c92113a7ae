#!/usr/bin/env python3
"""Writes our message-box layout files (data/Data_Core/CONFIGS/MBCONFIGS/GFX_MBCONFIG*.XML): one
CONFIG file per layout, authored for a 1080-line screen. The default file carries every text
style, the shared button values and the numbered button defaults that the others fall back to.

    tools/mbconfigs/make_mbconfigs.py    rewrite the files from the table below
"""
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "data", "Data_Core", "CONFIGS", "MBCONFIGS")

# file suffix -> (type, buttons, choices, width, height)
LAYOUTS = {
    "": (0, ["BUTTON_OK"], 0, 640, 220),
    "_MULLIGAN": (1, ["BUTTON_KEEP_HAND", "BUTTON_MULLIGAN"], 0, 760, 190),
    "_ACTIONINFO": (2, [], 0, 620, 160),
    "_DAMAGEASSIGN": (3, [], 0, 900, 140),
    "_ERROR": (9, ["BUTTON_OK"], 0, 640, 240),
    "_INFO": (10, ["BUTTON_CLOSE"], 0, 820, 620),
    "_HINT": (11, ["BUTTON_OK", "BUTTON_DONT_SHOW_AGAIN"], 0, 620, 240),
    "_STRONGHINT": (18, ["BUTTON_OK"], 0, 660, 260),
    "_TUTORIAL_1": (12, ["BUTTON_OK"], 0, 700, 240),
    "_TUTORIAL_2": (13, ["BUTTON_OK"], 0, 700, 300),
    "_TUTORIAL_3": (16, ["BUTTON_OK"], 0, 760, 320),
    "_TUTORIAL_4": (14, ["BUTTON_OK"], 0, 700, 280),
    "_TUTORIAL_5": (23, ["BUTTON_OK"], 0, 700, 280),
    "_TUTORIAL_HINT": (28, [], 0, 560, 160),
    "_MC_COLOUR": (5, ["BUTTON_OK", "BUTTON_CANCEL"], 5, 900, 380),
    "_MC_PLAYER": (6, ["BUTTON_OK", "BUTTON_CANCEL"], 4, 900, 380),
    "_MC_CREATUREORPLAYER": (7, ["BUTTON_OK", "BUTTON_CANCEL"], 2, 700, 300),
    "_MC_MANA": (31, [], 0, 620, 160),
    "_MC_XMANA": (21, ["BUTTON_OK", "BUTTON_CANCEL"], 1, 640, 300),
    "_MC_TEXT": (24, ["BUTTON_OK", "BUTTON_CANCEL"], 3, 700, 340),
    "_MC_KICKER": (24, ["BUTTON_OK", "BUTTON_CANCEL"], 2, 660, 300),
    "_MC_MULTIKICKER": (25, ["BUTTON_OK", "BUTTON_CANCEL"], 1, 700, 340),
    "_CHALLENGEINTRO": (15, ["BUTTON_OK"], 0, 980, 520),
    "_QUERYINSTRUCTION": (19, [], 0, 620, 150),
    "_MC_MULTIPLAYER_LAST_AI_TAKEOVER": (27, ["BUTTON_OK"], 2, 700, 300),
    "_TW_INSTRUCTION": (28, [], 0, 560, 150),
    "_MC_CHOICE": (30, ["BUTTON_OK", "BUTTON_FINISH_SELECTION", "BUTTON_CANCEL"], 6, 760, 520),
    "_MANAINSTRUCTION": (31, [], 0, 620, 150),
}
# Where the images are: our art tool (tools/gfxart) draws them under these names.
ART = "Art_Assets\\Hud\\MessageBox\\"
TEXTURES = "Art_Assets\\textures\\"
COLOURS = ["W", "U", "B", "R", "G"]
# A button's plate, in 1080-line units, and half the gap between two plates side by side.
PLATE_WIDTH, PLATE_HEIGHT, PLATE_BORDER, BUTTON_GAP = 240, 52, 12, 12
STYLES = ["MB_TITLE", "MB_TITLE_SYMBOL", "MB_TITLE_SECONDSYMBOL", "MB_BODY", "MB_BODY_SYMBOL", "MB_BODY_SECONDSYMBOL",
          "MB_BODY_ITALIC", "MB_L_TITLE", "MB_R_TITLE", "MB_T_BODY", "MB_B_BODY", "MB_PAGE_SLIDER"]
FONTS = {"MB_TITLE": "MB_TITLE", "MB_L_TITLE": "MB_TITLE", "MB_R_TITLE": "MB_TITLE", "MB_PAGE_SLIDER": "MB_BUTTON"}


class Config:
    def __init__(self):
        self.lines = []

    def put(self, key, kind, value):
        self.lines.append('  <ENTRY KEY="%s" TYPE="%s" VALUE="%s"/>' % (key, kind, value))

    def colour(self, prefix, rgba):
        for part, v in zip("RGBA", rgba):
            self.put("%s_COLOUR_%s" % (prefix, part), "INTEGER", v)

    def image(self, key, name, width=None, height=None, wkey=None, hkey=None):
        self.put(key, "STRING", name)
        if width is not None:
            self.put(wkey, "FLOAT", width)
            self.put(hkey, "FLOAT", height)

    def text(self, comment):
        return '<?xml version="1.0" encoding="UTF-8"?>\n<!-- %s -->\n<CONFIG>\n%s\n</CONFIG>\n' % (comment, "\n".join(self.lines))


def style(c, prefix):
    c.put(prefix + "_FONT", "STRING", FONTS.get(prefix, "MB_SYMBOL" if "SYMBOL" in prefix else "MB_BODY_ITALIC" if "ITALIC" in prefix else "MB_BODY"))
    c.colour(prefix + "_FONT", (236, 228, 206, 255) if "TITLE" in prefix else (214, 210, 198, 255))
    c.put(prefix + "_FONT_SCALING", "FLOAT", "1.0" if "TITLE" in prefix else "0.85")
    c.put(prefix + "_FONT_BLENDMODE", "STRING", "QV_BLEND_MODE_NORMAL")


def choice(c, n, kind):
    p = "MB_CHOICE_%d" % n
    c.put(p, "STRING", "CHOICE_%d" % n)
    horizontal = kind in (5, 6)
    c.put(p + "_HOR_OFFSET", "FLOAT", (n - 1) * 150 if horizontal else 0)
    c.put(p + "_VERT_OFFSET", "FLOAT", 0)  # a vertical list is stacked by the box itself
    c.put(p + "_TEXT_FONT", "STRING", "MB_BUTTON")
    c.colour(p + "_TEXT_FONT", (230, 226, 214, 255))
    c.put(p + "_TEXT_FONT_SCALING", "FLOAT", "0.8")
    c.put(p + "_TEXT_FONT_BLENDMODE", "STRING", "QV_BLEND_MODE_NORMAL")
    c.put(p + "_TEXT_SYMBOLFONT", "STRING", "MB_SYMBOL")
    c.colour(p + "_TEXT_SYMBOLFONT", (255, 255, 255, 255))
    c.put(p + "_TEXT_SYMBOLFONT_SCALING", "FLOAT", "0.8")
    c.put(p + "_TEXT_SYMBOLFONT_BLENDMODE", "STRING", "QV_BLEND_MODE_NORMAL")
    if kind in (7, 22, 24, 27, 30):
        c.colour(p + "_TEXT_FONT_HIGHLIGHT", (255, 240, 190, 255))
        c.colour(p + "_TEXT_FONT_INACTIVE", (130, 126, 118, 255))
        c.image(p + "_TEXT_BG_IMAGE", ART + "choice_plate", 520, 56, p + "_TEXT_BG_WIDTH", p + "_TEXT_BG_HEIGHT")
        c.image(p + "_TEXT_BG_IMAGE_SELECTED", ART + "choice_plate_selected")
        c.image(p + "_TEXT_BG_IMAGE_PRESSED", ART + "choice_plate_pressed")
        c.put(p + "_TEXT_BG_HOR_PADDING", "FLOAT", 18)
        c.put(p + "_TEXT_BG_VERT_PADDING", "FLOAT", 8)
        c.colour(p + "_TEXT_BG", (255, 255, 255, 230))
        c.colour(p + "_TEXT_BG_HIGHLIGHT", (255, 236, 180, 255))
        c.colour(p + "_TEXT_BG_INACTIVE", (120, 120, 120, 200))
    elif kind in (5, 6):
        name = TEXTURES + "choose_" + COLOURS[n - 1] if kind == 5 else ART + "player_plate"
        c.image(p + "_IMAGE", name)
        c.put(p + "_IMAGE_MIN_FOCUS_SCALE", "FLOAT", "0.9")
        c.put(p + "_IMAGE_MAX_FOCUS_SCALE", "FLOAT", "1.1")
        c.colour(p + "_IMAGE", (255, 255, 255, 255))
        # A focused picture choice shows its own picture in a glow.
        c.image(p + "_IMAGE_HIGHLIGHT", name + "_focus")
        c.colour(p + "_IMAGE_HIGHLIGHT", (255, 230, 160, 255))
        c.image(p + "_IMAGE_SELECTED", ART + "choice_selected")
        c.colour(p + "_IMAGE_SELECTED", (255, 255, 255, 255))
        c.colour(p + "_IMAGE_INACTIVE", (110, 110, 110, 200))


def layout(suffix):
    kind, buttons, choices, width, height = LAYOUTS[suffix]
    c = Config()
    c.put("MB_TYPE", "INTEGER", kind)
    c.put("MB_WIDTH", "FLOAT", width)
    c.put("MB_HEIGHT", "FLOAT", height)
    if kind == 10:
        # The paged info panel keeps its size: its parts are placed by offsets within it.
        c.put("MB_FIXED_WIDTH", "INTEGER", 1)
        c.put("MB_FIXED_HEIGHT", "INTEGER", 1)
    elif kind == 1:
        # The opening hand's box stands over the middle of the table, between the duel status
        # screen's rows: its height does not follow its title, so that at any screen size its
        # buttons stay clear of the screen's Concede and Pause plates below it.
        c.put("MB_FIXED_HEIGHT", "INTEGER", 1)
    c.put("MB_MIN_WIDTH", "FLOAT", min(width, 360))
    c.put("MB_TITLE_BODY_PADDING", "INTEGER", 12)
    c.put("MB_BODY_BUTTON_PADDING", "INTEGER", 18)
    c.put("MB_BODY_CHOICE_PADDING", "INTEGER", 14)
    c.put("MB_DISPLAY_TIME", "FLOAT", "4.0" if kind in (2, 19, 28, 31) else "0")
    c.image("MB_BG_IMAGE", ART + "frame")
    c.put("MB_BG_IMAGE_HOR_PADDING", "FLOAT", 10)
    c.put("MB_BG_IMAGE_VERT_PADDING", "FLOAT", 10)
    c.put("MB_BG_HOR_PADDING", "FLOAT", 24)
    c.put("MB_BG_VERT_PADDING", "FLOAT", 18)
    for side in ("TOP", "BOTTOM", "LEFT", "RIGHT"):
        c.put("MB_BG_BORDER_" + side, "FLOAT", 20)
    c.colour("MB_BG", (255, 255, 255, 235))
    if kind == 10:
        c.image("MB_BG_X_IMAGE", ART + "close")
        c.colour("MB_BG_X", (255, 255, 255, 255))
        c.image("MB_BG_X_GLOW_IMAGE", ART + "close_glow")
        c.colour("MB_BG_X_GLOW_NORMAL", (255, 255, 255, 0))
        c.colour("MB_BG_X_GLOW_HIGHLIGHT", (255, 230, 160, 255))
        c.colour("MB_BG_X_GLOW_PRESSED", (255, 200, 120, 255))
        c.image("MB_SCROLL_BG_IMAGE_NAME", ART + "scroll_track", 14, 420, "MB_SCROLL_BG_WIDTH", "MB_SCROLL_BG_HEIGHT")
        c.image("MB_SCROLL_PIP_IMAGE_NAME", ART + "scroll_pip")
        c.image("MB_SCROLL_BAR_IMAGE_NAME", ART + "scroll_bar", 14, 420, "MB_SCROLL_BAR_WIDTH", "MB_SCROLL_BAR_HEIGHT")
        c.put("MB_SCROLL_PIP_TOPANDBOTTOM", "FLOAT", 6)
        for side in ("TOP", "BOTTOM", "LEFT", "RIGHT"):
            c.put("MB_SCROLL_BORDER_" + side, "FLOAT", 6)
        c.colour("MB_SCROLL_BG", (255, 255, 255, 200))
        c.colour("MB_SCROLL_PIP", (255, 255, 255, 255))
        c.colour("MB_SCROLL_BAR", (255, 255, 255, 255))
        c.image("MB_ARROW_LEFT_IMAGE_NAME", ART + "arrow_left")
        c.image("MB_ARROW_RIGHT_IMAGE_NAME", ART + "arrow_right")
        c.image("MB_PAGE_SLIDER_IMAGE_NAME", ART + "page_slider")
        c.colour("MB_PAGE_SLIDER", (255, 255, 255, 255))
        for side in ("TOP", "BOTTOM", "LEFT", "RIGHT"):
            c.put("MB_PAGE_SLIDER_BORDER_" + side, "FLOAT", 8)
        c.colour("MB_ARROW_LEFT", (255, 255, 255, 255))
        c.colour("MB_ARROW_RIGHT", (255, 255, 255, 255))
    if kind in (5, 6, 21, 25):
        c.image("MB_CHOICE_LABEL_ARROW_LEFT_IMAGE_NAME", ART + "label_arrow_left")
        c.image("MB_CHOICE_LABEL_ARROW_RIGHT_IMAGE_NAME", ART + "label_arrow_right")
        c.put("MB_CHOICE_LABEL_ARROW_RIGHT_VERT_OFFSET", "FLOAT", 0)
        c.put("MB_CHOICE_LABEL_ARROW_LEFT_VERT_OFFSET", "FLOAT", 0)
        c.colour("MB_CHOICE_LABEL_ARROW_LEFT", (255, 255, 255, 255))
        c.colour("MB_CHOICE_LABEL_ARROW_RIGHT", (255, 255, 255, 255))
        if kind in (5, 6):
            c.image("MB_CHOICE_LABEL_BG_IMAGE_NAME", ART + "label_plate")
            c.put("MB_CHOICE_LABEL_ARROW_RIGHT_HOR_OFFSET", "FLOAT", 12)
            c.put("MB_CHOICE_LABEL_ARROW_LEFT_HOR_OFFSET", "FLOAT", -12)
            c.put("MB_CHOICE_LABEL_BG_HOR_PADDING", "FLOAT", 16)
            c.put("MB_CHOICE_LABEL_BG_MIN_WIDTH", "FLOAT", 180)
            c.colour("MB_CHOICE_LABEL_BG", (255, 255, 255, 230))
            for side in ("TOP", "BOTTOM", "LEFT", "RIGHT"):
                c.put("MB_CHOICE_LABEL_BG_BORDER_" + side, "FLOAT", 8)
    if suffix == "":
        for prefix in STYLES:
            style(c, prefix)
        for side in ("TOP", "BOTTOM", "LEFT", "RIGHT"):
            c.put("MB_BUTTON_LABEL_BG_BORDER_" + side, "FLOAT", PLATE_BORDER)
        c.put("MB_BUTTON_TEXT_CENTRE_VERT_OFFSET", "FLOAT", 2)
        for n in (1, 2, 3):
            p = "MB_BUTTON_%d" % n
            c.put(p + "_TEXT_BG", "STRING", ART + "button_plate")
            c.put(p + "_TEXT_BG_SELECTED", "STRING", ART + "button_plate_selected")
            c.put(p + "_TEXT_BG_PRESSED", "STRING", ART + "button_plate_pressed")
            c.put(p + "_XBOX_TEXT_BG", "STRING", ART + "button_plate_pad")
            c.put(p + "_TEXT_BG_WIDTH", "FLOAT", PLATE_WIDTH)
            c.put(p + "_TEXT_BG_HEIGHT", "FLOAT", PLATE_HEIGHT)
            c.put(p + "_XBOX_TEXT_BG_WIDTH", "FLOAT", PLATE_WIDTH)
            c.put(p + "_XBOX_TEXT_BG_HEIGHT", "FLOAT", PLATE_HEIGHT)
            c.put(p + "_TEXT_FONT", "STRING", "MB_BUTTON")
            c.put(p + "_TEXT_SYMBOL_FONT", "STRING", "MB_SYMBOL")
            c.put(p + "_TEXT_SCALE", "FLOAT", "1.4")
            # A label wider than this takes two thirds of it: the inside of its plate.
            c.put(p + "_TEXT_MAX_WIDTH", "FLOAT", round((PLATE_WIDTH - 2 * PLATE_BORDER) / 0.66))
            c.put(p + "_TEXT_FONT_BLENDMODE", "STRING", "QV_BLEND_MODE_NORMAL")
            c.colour(p, (255, 255, 255, 255))
            c.colour(p + "_LABEL_TEXT", (240, 236, 224, 255))
            c.colour(p + "_LABEL_TEXT_SYMBOL", (255, 255, 255, 255))
            c.colour(p + "_LABEL_BG", (255, 255, 255, 240))
            c.colour(p + "_LABEL_BG_HIGHLIGHT", (255, 236, 180, 255))
            c.colour(p + "_LABEL_BG_PRESSED", (230, 200, 140, 255))
            c.colour(p + "_LABEL_BG_INACTIVE", (120, 120, 120, 200))
    elif kind == 3:
        style(c, "MB_L_TITLE")
        style(c, "MB_R_TITLE")
    for n, label in enumerate(buttons, 1):
        c.put("MB_BUTTON_%d" % n, "STRING", label)
        # The label's text: our duel-time text of the same name with "UI_" before it.
        c.put("MB_BUTTON_%d_TEXT_TAG" % n, "STRING", "UI_" + label)
        # Two buttons share the box's centre line, each on its own side of it, with a small gap;
        # three stand side by side, the middle one on the centre line.
        if len(buttons) == 2:
            offset = -BUTTON_GAP if n == 1 else BUTTON_GAP
        else:
            offset = (n - 1 - (len(buttons) - 1) / 2) * (PLATE_WIDTH + 2 * BUTTON_GAP)
        c.put("MB_BUTTON_%d_HOR_OFFSET" % n, "FLOAT", offset)
    if kind not in (5, 6):
        c.put("MB_CHOICES_HORIZONTAL", "INTEGER", 0)
    if kind in (7, 22, 24, 27, 30) and choices:
        # The text choices' plates are nine-patches: their rounded ends keep their shape.
        for side in ("TOP", "BOTTOM", "LEFT", "RIGHT"):
            c.put("MB_CHOICE_BORDER_" + side, "FLOAT", 10)
    c.put("MB_CHOICE_VERT_SPACING", "FLOAT", 10)
    c.put("MB_CHOICE_HOR_SPACING", "FLOAT", 24)
    for n in range(1, choices + 1):
        choice(c, n, kind)
    if kind == 10:
        for key, value in (("TITLE_HOR", 30), ("TITLE_VERT", 26), ("BODY_HOR", 30), ("BODY_VERT", 80), ("SCROLL_BAR_HOR", 780),
                           ("SCROLL_BAR_VERT", 290), ("SCROLL_BG_HOR", 780), ("SCROLL_BG_VERT", 290), ("SCROLL_PIP_HOR", 780),
                           ("SCROLL_PIP_VERT", 290), ("PAGE_SLIDER_HOR", 410), ("PAGE_SLIDER_VERT", 560),
                           ("PAGE_SLIDER_ARROW_LEFT_HOR", 340), ("PAGE_SLIDER_ARROW_LEFT_VERT", 560),
                           ("PAGE_SLIDER_ARROW_RIGHT_HOR", 480), ("PAGE_SLIDER_ARROW_RIGHT_VERT", 560)):
            # Authored from the box's top-left corner; the box places its parts around its centre.
            c.put("MB_FC_%s_OFFSET" % key, "FLOAT", value - (width if key.endswith("HOR") else height) / 2)
    else:
        c.put("MB_TITLE_VERT_OFFSET", "FLOAT", 4)
        c.put("MB_BODY_VERT_OFFSET", "FLOAT", 8)
    name = "GFX_MBCONFIG%s.XML" % suffix
    with open(os.path.join(OUT, name), "w") as f:
        f.write(c.text("Brannoc message-box layout: type %d, %d buttons, %d choices. Made by tools/mbconfigs/make_mbconfigs.py." % (kind, len(buttons), choices)))


if __name__ == "__main__":
    for suffix in LAYOUTS:
        layout(suffix)
