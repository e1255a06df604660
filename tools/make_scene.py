#!/usr/bin/env python3
"""Writes the default scene, scene/main.scene.json, laid out for a 1080 x 2340 portrait screen.

The scene is data; this script is the readable way to author it:  python3 tools/make_scene.py
References are scene paths ("/Canvas/Main/Visual"); components are addressed through them.
The rounded panels and buttons are white pictures of their exact size (the renderer stretches
pictures without slicing them), made here into scene/assets/ui/shapes; the other artwork comes
from tools/make_assets.py.

The screens index their views' arrays (obj, img, btn, ...): every index a screen uses must
stay where it is (the app checks them when it loads the scene), and so must every object
path, since tests and the tour address them.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCENE_DIR = os.path.join(HERE, "..", "scene")
OUT = os.path.join(SCENE_DIR, "main.scene.json")
SHAPES = "assets/ui/shapes"

W, H = 1080, 2340
GREY = "#515050"   # a menu entry that is not highlighted (the menu's own colours)
WHITE = "#FFFFFF"
NIGHT = "#0E1230"
CARD = "#1C2152"
CARD_SOFT = "#1C2152E8"
VIOLET = "#6A4FD8"
VIOLET_HI = "#7B5CFF"
LAVENDER = "#C9BCFF"
GOLD = "#F4C96B"
INK = "#141735"
SECONDARY = "#2E3470"
MUTED_TEXT = "#B8B4D8"
BAR = "#F3F0FF"

_shapes = set()


def shape(w, h, r, border=0):
    """A white rounded rectangle picture of w x h pixels (radius r; only an outline when
    `border` is set), tinted by the image that shows it."""
    w, h, r = int(w), int(h), int(r)
    name = f"rr-{w}x{h}-r{r}" + (f"-b{border}" if border else "") + ".png"
    _shapes.add((name, w, h, r, border))
    return f"{SHAPES}/{name}"


def pill(w, h):
    return shape(w, h, h // 2)


def node(name, comps=(), children=(), shown=True, pos=None, euler=None, scale=None):
    n = {"name": name}
    if not shown:
        n["shown"] = False
    if pos is not None:
        n["localPosition"] = list(pos)
    if euler is not None:
        n["localEuler"] = list(euler)
    if scale is not None:
        n["localScale"] = list(scale)
    if comps:
        n["components"] = list(comps)
    if children:
        n["children"] = list(children)
    return n


def rect(amin=(0.5, 0.5), amax=None, pos=(0, 0), size=(100, 100), pivot=(0.5, 0.5)):
    return {"type": "UIRect", "anchorMin": list(amin), "anchorMax": list(amax or amin), "anchoredPosition": list(pos),
            "sizeDelta": list(size), "pivot": list(pivot)}


def full():
    return rect((0, 0), (1, 1), (0, 0), (0, 0))


def image(color=WHITE, sprite=None, raycast=True, **extra):
    c = {"type": "Image", "color": color}
    if sprite:
        c["sprite"] = sprite
    if not raycast:
        c["raycastTarget"] = False
    c.update(extra)
    return c


def text(s, size=44, color=WHITE, raycast=False, align=None):
    c = {"type": "Text", "text": s, "fontSize": size, "color": color}
    if not raycast:
        c["raycastTarget"] = False
    if align:
        c["align"] = align
    return c


def button(calls=()):
    return {"type": "Button", "onClick": list(calls)}


def call(target, op, *args):
    return {"target": target, "op": op, "args": list(args)}


def label(name, s, pos, size, font=44, color=WHITE, amin=(0.5, 0.5), amax=None, align=None, shown=True):
    return node(name, [rect(amin, amax, pos, size), text(s, font, color, align=align)], shown=shown)


def picture(name, sprite, pos, size, color=WHITE, amin=(0.5, 0.5), shown=True):
    """A picture that takes no touches."""
    return node(name, [rect(amin, None, pos, size), image(color, sprite, raycast=False)], shown=shown)


def panel(name, pos, size, color=CARD, radius=48, amin=(0.5, 0.5), children=(), shown=True, comps=(), raycast=True):
    return node(name, [rect(amin, None, pos, size), image(color, shape(size[0], size[1], radius), raycast=raycast)] + list(comps),
                children, shown=shown)


def ui_button(name, caption, pos, size, color=SECONDARY, font=44, calls=(), amin=(0.5, 0.5), shown=True, children=(),
              icon=None, text_color=WHITE, radius=None):
    """A rounded button; its first child is always its caption. With an icon, the icon sits
    left of the caption."""
    w, h = size
    r = h // 2 if radius is None else radius
    kids = []
    if icon:
        isz = min(72, h - 40)
        gap = 16
        text_w = w - isz - gap - 56
        kids.append(label("Caption", caption, (isz / 2 + gap / 2, 0), (text_w, h), font, text_color))
        kids.append(picture("Icon", icon, (-w / 2 + 28 + isz / 2, 0), (isz, isz), text_color))
    else:
        kids.append(label("Caption", caption, (0, 0), (w - 24, h), font, text_color))
    return node(name, [rect(amin, None, pos, size), image(color, shape(w, h, r)), button(calls)], kids + list(children), shown=shown)


def template(**arrays):
    t = {"type": "UITemplate"}
    t.update({k: v for k, v in arrays.items()})
    return t


def view(name, arrays, children, shown=False, comps=()):
    return node(name, [full(), template(**arrays)] + list(comps), children, shown=shown)


def top_bar(title, back=True, extra=()):
    """The bar along the top of every mode: back on the left, the title in the middle."""
    kids = []
    if back:
        kids.append(ui_button("Exit", "Back", (-372, -30), (280, 140), SECONDARY, 40, icon="assets/ui/icon_back.png"))
    kids.append(label("Title", title, (0, -30), (440, 120), 56))
    return node("Top Bar", [rect((0, 1), (1, 1), (0, -120), (0, 240)), image("#0E1230D8")], kids + list(extra))


def wrap(s, font, width):
    """Breaks a paragraph into lines of at most `width` pixels (DejaVu Sans: about 0.52 of
    the font size per character)."""
    per_line = max(8, int(width / (font * 0.52)))
    lines, line = [], ""
    for word in s.split():
        if line and len(line) + 1 + len(word) > per_line:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    if line:
        lines.append(line)
    return lines


# ---- entry screens ----------------------------------------------------------------------

def splash_view():
    p = "/Canvas/Splash"
    features = [("icon_scan", "Scan the nine Moonvale markers"), ("icon_photo", "Place a photo frame in your room"),
                ("icon_live", "Watch the Moonvale show")]
    rows = []
    for i, (icon, line) in enumerate(features):
        y = -120 - i * 170
        rows.append(panel(f"Feature {i + 1}", (0, y), (880, 140), "#FFFFFF26", 70, raycast=False, children=[
            picture("Icon", f"assets/ui/{icon}.png", (-360, 0), (96, 96)),
            label("Text", line, (60, 0), (700, 100), 40, align="Left"),
        ]))
    return view("Splash", {"obj": [p + "/Picture 1", p + "/Picture 2"]}, [
        node("Picture 1", [full(), image(sprite="assets/ui/splash1.png")], [
            label("Brand", "Moonvale AR  ·  0.1", (0, -1040), (900, 60), 34, LAVENDER),
            picture("Logo", "assets/ui/logo.png", (0, 180), (878, 520)),
            label("Tagline", "Augmented reality under the moon", (0, -500), (960, 80), 40, MUTED_TEXT),
        ], shown=False),
        node("Picture 2", [full(), image(sprite="assets/ui/splash2.png")], [
            label("Tagline", "Scan. Place. Play.", (0, 420), (960, 140), 84),
            label("Subline", "Everything Moonvale AR can do", (0, 300), (960, 80), 40, "#FFFFFFD0"),
        ] + rows, shown=False),
    ])


TERMS = [
    "Welcome to Moonvale AR. By tapping Agree you accept these terms of use.",
    "1. The camera. The app uses the camera to find the Moonvale markers and surfaces around you. "
    "The camera picture stays on this phone and is never sent anywhere.",
    "2. Photos. Pictures you take are saved only in the gallery album \"Moonvale AR\" on this phone.",
    "3. Online content. Videos and the live show come from the Moonvale content server; the app "
    "asks it only for the files it shows you.",
    "4. Links. The shop and live buttons open pages in your browser, where their own terms apply.",
    "5. Safety. Look around you while using AR: mind stairs, traffic and other people.",
]


def terms_text(font=36, width=840):
    lines = []
    for para in TERMS:
        lines += wrap(para, font, width) + [""]
    return "\n".join(lines[:-1])


def terms_view():
    p = "/Canvas/Terms"
    return view("Terms", {"btn": [p + "/Decline", p + "/Agree"]}, [
        node("Panel", [full(), image(sprite="assets/ui/background.png")]),
        picture("Emblem", "assets/ui/emblem_small.png", (0, -190), (180, 180), amin=(0.5, 1)),
        label("Title", "Terms of use", (0, 770), (960, 110), 64),
        panel("Card", (0, 60), (960, 1220), CARD_SOFT, 48, raycast=False),
        label("Body", terms_text(), (0, 60), (860, 1140), 36, "#E6E2FA", align="Left"),
        ui_button("Decline", "Decline", (-245, -870), (450, 150), SECONDARY, 44),
        ui_button("Agree", "Agree", (245, -870), (450, 150), VIOLET, 44),
    ])


def popup_view():
    p = "/Canvas/Popup"
    return view("Popup", {"obj": [p + "/Box"], "btn": [p + "/Box/Close"]}, [
        node("Shade", [full(), image("#05060FC8")]),
        panel("Box", (0, 0), (920, 900), CARD, 56, children=[
            picture("Picture", "assets/ui/popup_moon.png", (0, 250), (200, 200)),
            label("Message", "Moonvale AR starts once you\nagree to the terms of use.", (0, 20), (840, 200), 46),
            label("Hint", "You can read them again\nbehind this message.", (0, -120), (840, 120), 38, MUTED_TEXT),
            ui_button("Close", "Back to the terms", (0, -320), (560, 150), VIOLET, 44, calls=[call("/Canvas/Popup", "hide")]),
        ]),
    ])


# ---- main menu ----------------------------------------------------------------------------

ENTRIES = ["Home", "Photo", "Scan", "Live", "Settings"]
ICONS = ["icon_home", "icon_photo", "icon_scan", "icon_live", "icon_settings"]
CARD_POS, CARD_SIZE = (0, 150), (960, 1260)   # the main visual and the panels that replace it
MENU_H = 250


def menu_bar():
    """Five entries on a light bar; the highlight glides behind the chosen one (so white
    reads on it and grey on the bar), and the scan entry, always white, is a raised disc."""
    spacing = W / 5
    entries = []
    for i, name in enumerate(ENTRIES):
        x = -W / 2 + spacing * (i + 0.5)
        colour = WHITE if i in (0, 2) else GREY
        if name == "Scan":
            kids = [
                node("Disc", [rect(pos=(0, 40), size=(190, 190)), image(VIOLET_HI, shape(190, 190, 95), raycast=False)], [
                    node("Rim", [full(), image("#FFFFFF40", shape(190, 190, 95, border=6), raycast=False)]),
                ]),
                node("Icon", [rect(pos=(0, 62), size=(96, 96)), image(colour, f"assets/ui/{ICONS[i]}.png", raycast=False)]),
                node("Caption", [rect(pos=(0, -6), size=(180, 50)), text(name, 36, colour)]),
            ]
            entries.append(node(name, [rect((0.5, 0), None, (x, 150), (spacing, 300)), image("#00000000"), button()], kids))
            continue
        entries.append(node(name, [rect((0.5, 0), None, (x, MENU_H / 2), (spacing, MENU_H)), image("#00000000"), button()], [
            node("Icon", [rect(pos=(0, 26), size=(96, 96)), image(colour, f"assets/ui/{ICONS[i]}.png", raycast=False)]),
            node("Caption", [rect(pos=(0, -62), size=(spacing, 50)), text(name, 36, colour)]),
        ]))
    highlight = node("Highlight", [rect((0.5, 0), None, (-W / 2 + spacing * 0.5, MENU_H / 2), (200, 196)),
                                   image(WHITE, "assets/ui/highlight.png", raycast=False)])
    bar = node("Bar", [rect((0, 0), (1, 0), (0, MENU_H / 2), (0, MENU_H)), image(BAR, shape(W, MENU_H, 0), raycast=True)])
    # Drawn in child order: the bar, the highlight, then the entries on top of both.
    return node("Menu", [rect((0, 0), (1, 0), (0, MENU_H / 2), (0, MENU_H))], [bar, highlight] + entries)


def main_view():
    p = "/Canvas/Main"
    icons = [f"{p}/Menu/{n}/Icon" for n in ENTRIES]
    captions = [f"{p}/Menu/{n}/Caption" for n in ENTRIES]
    obj = [p + "/Visual", p + "/Scene Intro", p + "/Badge", p + "/Settings Panel", p + "/Exit Popup",
           p + "/Live Panel", p + "/First Visit", p + "/Notice"]
    btn = [f"{p}/Menu/{n}" for n in ENTRIES] + [p + "/Visual/Tap Area", p + "/Stream"]
    cw, ch = CARD_SIZE
    return view("Main", {"obj": obj, "img": icons + [p + "/Menu/Highlight"], "text": captions, "btn": btn}, [
        node("Visual", [rect(pos=CARD_POS, size=CARD_SIZE), image(CARD_SOFT, shape(cw, ch, 56)),
                        {"type": "Animator", "motion": "Shine", "duration": 0.6}], [
            label("Title", "Moonvale AR", (0, -200), (800, 110), 72),
            node("Tap Area", [full(), image("#00000000"), button()]),
            picture("Emblem", "assets/ui/emblem.png", (0, 200), (420, 420)),
            label("Lead", "Tap the moon to make it shine", (0, -290), (860, 70), 38, MUTED_TEXT),
            label("Hint", "Scan a marker, place a photo frame\nor watch the Moonvale show.", (0, -430), (860, 120), 40),
        ]),
        node("Scene Intro", [rect((0.5, 1), None, (0, -150), (960, 200)), {"type": "Animator", "motion": "SlideUp", "duration": 1.0}], [
            picture("Wordmark", "assets/ui/wordmark.png", (0, 30), (690, 90)),
            label("Welcome", "Welcome under the moon", (0, -60), (900, 70), 40, LAVENDER),
        ]),
        node("Badge", [rect(pos=(330, 690), size=(240, 80)), image(GOLD, pill(240, 80), raycast=False)],
             [label("Caption", "Live event", (0, 0), (220, 80), 36, INK)], shown=False),
        panel("Settings Panel", CARD_POS, CARD_SIZE, CARD, 56, children=[
            label("Title", "Settings", (0, 520), (800, 110), 60), settings_view(),
        ], shown=False),
        panel("Live Panel", CARD_POS, CARD_SIZE, CARD, 56, children=[
            label("Title", "Live", (0, 520), (800, 110), 60),
            picture("Picture", "assets/ui/popup_moon.png", (0, 280), (240, 240)),
            label("Text", "Watch the Moonvale live show\nor visit the Moonvale shop.", (0, 40), (900, 140), 44),
            ui_button("Watch Live", "Watch the live show", (0, -180), (680, 150), VIOLET, 44,
                      calls=[call("/Host", "GameManager.OnWebButton")], icon="assets/ui/icon_live.png"),
            ui_button("Shop", "Visit the shop", (0, -370), (680, 150), SECONDARY, 44,
                      calls=[call("/Host", "GameManager.OnWebSite")]),
        ], shown=False),
        # It covers the panels' controls, so it needs a way out of its own.
        panel("First Visit", CARD_POS, CARD_SIZE, CARD, 56, children=[
            picture("Picture", "assets/ui/popup_moon.png", (0, 330), (260, 260)),
            label("Hello", "Welcome to Moonvale AR!", (0, 120), (900, 90), 54),
            label("Text", "Scan a Moonvale marker to bring it to\nlife, or place a photo frame on the\n"
                          "floor and take a picture.", (0, -60), (900, 200), 40, "#E6E2FA"),
            ui_button("Close", "Got it", (0, -380), (440, 150), VIOLET, 46, calls=[call("/Canvas/Main/First Visit", "hide")]),
        ], shown=False),
        node("Notice", [rect((0.5, 0), None, (0, 520), (760, 70))],
             [label("Text", "Something new is on the Moonvale show", (0, 0), (900, 70), 36, LAVENDER)]),
        # The remote web switch's stand-in for the streaming button, and what it shows offline.
        ui_button("Coming Soon", "The show starts soon", (0, 390), (640, 150), "#5A5F70", 40, amin=(0.5, 0), shown=False),
        node("Offline", [rect((0.5, 0), None, (0, 590), (420, 70)), image("#5A5F70", pill(420, 70), raycast=False)],
             [label("Text", "You are offline", (0, 0), (400, 70), 36, WHITE)], shown=False),
        ui_button("Stream", "Watch the show", (0, 390), (640, 150), VIOLET, 44, amin=(0.5, 0), icon="assets/ui/icon_live.png"),
        menu_bar(),
        node("Exit Popup", [full(), image("#05060FC8")], [
            panel("Box", (0, 0), (920, 820), CARD, 56, children=[
                label("Message", "Leave Moonvale AR?", (0, 60), (840, 100), 56),
                picture("Picture", "assets/ui/popup_door.png", (0, 250), (200, 200)),
                label("Hint", "The moon will wait for you.", (0, -50), (840, 80), 40, MUTED_TEXT),
                ui_button("Cancel", "Stay", (-215, -260), (390, 150), SECONDARY, 46, calls=[call("/Host", "GameManager.ExitPop")]),
                ui_button("Quit", "Quit", (215, -260), (390, 150), VIOLET, 46, calls=[call("/Host", "GameManager.ApplicationQuit")]),
            ]),
        ], shown=False),
    ], shown=False)


SETTINGS = "/Canvas/Main/Settings Panel/Settings"


def settings_view():
    """The settings view (settingsUI) lives inside the main view's settings panel, so its
    controls show exactly while the panel does. One icon serves the toggle and the bar."""
    p = SETTINGS
    toggle, bar = p + "/Sound Toggle", p + "/Volume"
    on, off = "assets/ui/sound_on.png", "assets/ui/sound_off.png"
    return view("Settings", {"img": [toggle], "sprite": [on, off], "scrollView": [bar]}, [
        panel("Sound Row", (0, 240), (860, 240), "#FFFFFF14", 40, raycast=False, children=[
            label("Sound Hint", "Tap the speaker to switch it", (-120, -36), (460, 60), 34, MUTED_TEXT, align="Left"),
        ]),
        label("Sound Caption", "Sound", (-120, 280), (460, 70), 46, align="Left"),
        node("Toggle Back", [rect(pos=(300, 240), size=(180, 180)), image(VIOLET, shape(180, 180, 90), raycast=False)]),
        node("Sound Toggle", [rect(pos=(300, 240), size=(180, 180)), image(sprite=on),
                              button([call("/Host", "GameManager.SettingMuteControl")])]),
        panel("Volume Row", (0, -90), (860, 300), "#FFFFFF14", 40, raycast=False),
        label("Volume Caption", "Volume", (0, 0), (760, 70), 46, align="Left"),
        picture("Quiet", "assets/ui/icon_muted.png", (-355, -130), (64, 64), MUTED_TEXT),
        picture("Loud", "assets/ui/icon_sound.png", (355, -130), (64, 64), MUTED_TEXT),
        node("Volume", [rect(pos=(0, -130), size=(600, 96)), image("#3A3F66", pill(600, 96)),
                        {"type": "Scrollbar", "size": 0.1, "value": 1,
                         "onDrag": [call(bar, "ScrollFilled.OnDrag")]},
                        {"type": "ScrollFilled", "m_EventgSource": "/Sound Manager/Event Sound",
                         "m_EventgSource02": "/Sound Manager/Event Sound 2", "m_Scrollbar": bar,
                         "m_FilledImage": bar + "/Fill", "audioImage": toggle, "audioSprite": [off, on]}],
             [node("Fill", [full(), image(VIOLET_HI, pill(600, 96), filled=True, raycast=False)])]),
        label("About", "Moonvale AR · made under the moon", (0, -440), (860, 60), 34, MUTED_TEXT),
    ], shown=True)


# ---- scan ---------------------------------------------------------------------------------

MARKERS = [f"Marker{n:02d}" for n in range(1, 10)]


def scan_view():
    """The scan screen: a prompt while no marker is found, the video controls of the current
    marker's content, and one pop-up per marker for while it is lost."""
    p = "/Canvas/Scan"
    panel_path = p + "/Marker Panel"
    pops = [panel(f"Lost {m}", (0, -420), (960, 260), CARD_SOFT, 40, amin=(0.5, 1), raycast=False, children=[
        picture("Picture", "assets/ui/popup_lost.png", (-350, 0), (200, 200)),
        label("Text", f"Marker {m[-2:]} is out of view", (110, 40), (680, 70), 44, align="Left"),
        label("Hint", "Point the camera at it again", (110, -40), (680, 60), 38, MUTED_TEXT, align="Left"),
    ], shown=False) for m in MARKERS]
    img = [p + "/Top Bar/Accent", p + "/Prompt/Frame", p + "/Prompt/Icon", panel_path + "/Pause/Icon", panel_path + "/Mute/Icon",
           panel_path + "/Play/Icon", panel_path + "/Mute/Muted Icon"]
    btn = [p + "/Top Bar/Exit", panel_path + "/Done", panel_path + "/Restart", panel_path + "/Pause", panel_path + "/Mute",
           panel_path + "/Play"]

    def control(name, caption, x, icon, extra=(), calls=()):
        """A video control; a dim copy of its icon shows when the app hides the icon itself."""
        return node(name, [rect(pos=(x, 0), size=(180, 190)), image(SECONDARY, shape(180, 190, 36)), button(calls)], [
            picture("Icon Dim", icon, (0, 28), (72, 72), "#FFFFFF40"),
            node("Icon", [rect(pos=(0, 28), size=(72, 72)), image(WHITE, icon, raycast=False)]),
            label("Caption", caption, (0, -56), (176, 50), 34),
        ] + list(extra))
    mute = panel_path + "/Mute"
    # The scene's own mute switch: the host's MuteControl with fixed arguments, and the icons
    # (which the tracker and the scan screen show again, un-muted, when a marker is lost and on
    # every entry). The un-mute control lies over the whole button inside the muted icon, so it
    # takes a tap exactly while that icon shows; with a shown flag of its own it would outlive
    # those resets and swallow the next tap.
    mute_calls = [call("/Host", "GameManager.MuteControl", True), call(mute + "/Icon", "hide"), call(mute + "/Muted Icon", "show")]
    unmute = node("Unmute", [rect(pos=(0, -28), size=(180, 190)), image("#00000000"), button([
        call("/Host", "GameManager.MuteControl", False), call(mute + "/Icon", "show"), call(mute + "/Muted Icon", "hide")])])
    frame_size = 720
    return view("Scan", {"obj": [p + "/Prompt", panel_path], "img": img, "btn": btn,
                         "scrollView": [], "text": [p + "/Debug/Prev", p + "/Debug/Curr", p + "/Debug/Count"]}, [
        top_bar("Scan", extra=[
            node("Accent", [rect((0, 0), (1, 0), (0, 3), (0, 6)), image(VIOLET_HI, raycast=False)]),
        ]),
        node("Prompt", [rect(pos=(0, 160), size=(frame_size, frame_size))], [
            node("Frame", [full(), image("#FFFFFFC0", "assets/ui/scan_frame.png", raycast=False)]),
            node("Icon", [rect(pos=(0, 0), size=(120, 120)), image("#FFFFFFB0", "assets/ui/icon_scan_large.png", raycast=False)]),
            panel("Caption", (0, -500), (900, 200), CARD_SOFT, 40, raycast=False, children=[
                label("Hint", "Nine markers to find: print the marker sheet", (0, -40), (860, 60), 36, MUTED_TEXT),
            ]),
            label("Text", "Point the camera at a Moonvale marker", (0, -464), (860, 70), 42),
        ]),
        node("Marker Panel", [rect((0.5, 0), None, (0, 170), (1020, 240)), image(CARD_SOFT, shape(1020, 240, 48))], [
            control("Restart", "Again", -400, "assets/ui/icon_restart.png"),
            control("Pause", "Pause", -200, "assets/ui/icon_pause.png"),
            control("Play", "Play", 0, "assets/ui/icon_play.png"),
            control("Mute", "Sound", 200, "assets/ui/icon_sound.png", calls=mute_calls, extra=[
                node("Muted Icon", [rect(pos=(0, 28), size=(72, 72)), image(WHITE, "assets/ui/icon_muted.png", raycast=False)], [unmute],
                     shown=False),
            ]),
            ui_button("Done", "Done", (400, 0), (180, 190), VIOLET, 40, radius=36),
        ], shown=False),
        node("Pop-ups", [full()], pops),
        # The tracker's diagnostic labels: kept up to date, shown to no one.
        node("Debug", [rect((0, 1), (1, 1), (0, -290), (0, 120))], [
            node("Prev", [rect((0, 1), (1, 1), (0, -20), (-40, 36)), text("", 34, "#FFFFFF80")]),
            node("Curr", [rect((0, 1), (1, 1), (0, -60), (-40, 36)), text("", 34, "#FFFFFF80")]),
            node("Count", [rect((0, 1), (1, 1), (0, -100), (-40, 36)), text("", 34, "#FFFFFF80")]),
        ], shown=False),
    ])


def marker_nodes():
    """The eight marker cameras (child 1 plays the marker's video), one content template per
    marker (its video surface at child path 0/0/0/2), the reference images and the tracker."""
    cameras = node("Marker Cameras", [], [
        node(f"Marker Camera {n}", [], [
            node("Lens", [{"type": "Camera", "fieldOfView": 40, "depth": -1}]),
            node("Video", [{"type": "VideoPlayer", "source": f"assets/videos/marker{n:02d}.mp4", "loop": True},
                           {"type": "UIVideoCtrl_b"}]),
        ], shown=False) for n in range(1, 9)])

    def content(m):
        # A small screen standing on the printed marker, framed in the brand's colours, with a
        # glow under it; Screen's child 2 is the video surface the tracker wires.
        return node(m, [], [node("Content", [], [node("Board", [], [
            node("Screen", [], [
                node("Bezel", [{"type": "Shape", "primitive": "Box", "color": "#1B1E36"}], pos=(0, 0, 0.012), scale=(0.34, 0.57, 0.02)),
                node("Glow", [{"type": "Shape", "color": "#FFFFFF", "sprite": "assets/ar/glow.png"}], pos=(0, 0, 0.026),
                     scale=(0.5, 0.75, 1)),
                node("Surface", [{"type": "Shape", "color": "#FFFFFF"}, {"type": "RawImage", "raycastTarget": False}],
                     pos=(0, 0, -0.001), scale=(0.3, 0.533, 1)),
                node("Crest", [{"type": "Shape", "color": "#FFFFFF", "sprite": "assets/ui/emblem_small.png"}], pos=(0, 0.33, -0.002),
                     scale=(0.08, 0.08, 1)),
            ], euler=(90, 0, 0)),
        ])], pos=(0, 0.02, 0))])
    templates = node("Templates", [], [content(m) for m in MARKERS[:8]] + [
        # What a detected surface looks like (the plane manager's prefab): a patch of dots.
        node("Plane Look", [], [
            node("Dots", [{"type": "Shape", "color": "#FFFFFFC0", "sprite": "assets/ar/plane.png"}], pos=(0, 0.002, 0),
                 euler=(90, 0, 0), scale=(1.2, 1.2, 1)),
        ]),
    ], shown=False)
    library = node("Reference Images", [{"type": "ArReferenceImageLibrary", "names": MARKERS,
                                         "images": [f"assets/markers/{m}.png" for m in MARKERS]}])
    tracker = node("Marker Library", [{
        "type": "DynamicImageLibrary",
        "m_ImageLibrary": "/Reference Images",
        "m_TrackedImageManager": "/AR Session Origin",
        "gameManager": "/Host",
        "onPlacePrefabs": [f"/Templates/{m}" for m in MARKERS[:8]],
        "m_MarkerLessPop": [f"/Canvas/Scan/Pop-ups/Lost {m}" for m in MARKERS],
        "logText": ["/Canvas/Scan/Debug/Prev", "/Canvas/Scan/Debug/Curr", "/Canvas/Scan/Debug/Count"],
    }], shown=False)
    return [cameras, templates, library, tracker]


# ---- photo ------------------------------------------------------------------------------------

FRAME_NAMES = ["Gold", "Night", "Instant", "Valley"]


def photo_view():
    """The photo screen. Its middle stays free of UI: that is where a tap places the frame and
    a swipe turns it."""
    p = "/Canvas/Photo"
    strip = p + "/Frame Strip"
    thumbs = [node(f"Frame {i}", [rect((0, 0.5), None, (118 + i * 208, 10), (188, 220)), image("#FFFFFF1A", shape(188, 220, 28)), button()], [
        label("Number", FRAME_NAMES[i], (0, -84), (188, 46), 34),
        picture("Thumb", f"assets/frames/frame{i}_thumb.png", (0, 22), (128, 160)),
    ]) for i in range(4)]
    obj = [p + "/Top Bar", p + "/Top Bar/Title", p + "/Banner/Done Panel", strip, p + "/Hint", p + "/Top Bar/Spacer",
           p + "/Top Bar/Spare", p + "/Placed Controls", p + "/Placing Controls", p + "/Guide"]
    btn = [p + "/Top Bar/Exit", p + "/Placed Controls/Done"] + [f"{strip}/Frame {i}" for i in range(4)] + \
          [p + "/Top Bar/Spare", p + "/Placed Controls/Place Again"]
    return view("Photo", {"obj": obj, "btn": btn}, [
        top_bar("Photo", extra=[
            node("Spacer", [rect(size=(10, 10))]),
            ui_button("Spare", "?", (400, -30), (140, 140), SECONDARY, 56, shown=False),
        ]),
        panel("Guide", (0, -360), (960, 170), CARD_SOFT, 40, amin=(0.5, 1), raycast=False, children=[
            label("Text", "Move the phone slowly", (0, 36), (900, 70), 44),
            label("Hint", "to find the floor or a table", (0, -36), (900, 60), 38, MUTED_TEXT),
        ]),
        node("Hint", [rect((0.5, 0), None, (0, 640), (960, 90))], [label("Text", "Swipe left or right to turn the frame", (0, 0), (960, 90), 38)],
             shown=False),
        node(strip[len(p) + 1:], [rect((0.5, 0), None, (0, 410), (860, 260)), image("#0E1230C8", shape(860, 260, 40)),
                                  {"type": "Scrollbar", "size": 0.25},
                                  {"type": "ScrollbarContent", "m_GameManager": "/Host", "m_Scrollbar": strip}], thumbs),
        panel("Placing Controls", (0, 150), (960, 150), CARD_SOFT, 75, amin=(0.5, 0), raycast=False, children=[
            label("Text", "Tap the screen to place the frame", (0, 0), (920, 150), 40),
        ]),
        node("Placed Controls", [rect((0.5, 0), None, (0, 150), (1000, 190))], [
            ui_button("Place Again", "Move", (-330, 0), (300, 150), SECONDARY, 42),
            node("Capture", [rect(pos=(0, 0), size=(190, 190)), image(WHITE, shape(190, 190, 95)),
                             button([call("/Screenshot", "ScreenShot_b.OnClick")])], [
                node("Ring", [rect(size=(166, 166)), image(VIOLET, shape(166, 166, 83, border=10), raycast=False)]),
                label("Caption", "Snap", (0, 0), (160, 60), 36, INK),
            ]),
            ui_button("Done", "Done", (330, 0), (300, 150), VIOLET, 42),
        ], shown=False),
        # The completion banner asks for a snap, so the snap leaves it out of the picture: its
        # holder is one of the objects a capture hides and shows again, and the banner keeps
        # its own shown flag for whether it is up.
        node("Banner", [full()], [
            panel("Done Panel", (0, -560), (880, 220), VIOLET, 48, amin=(0.5, 1),
                  comps=[{"type": "Animator", "motion": "Pulse", "duration": 0.8}], raycast=False, children=[
                      label("Text", "Looking good!", (0, 40), (800, 80), 56),
                      label("Hint", "Snap to save it in the gallery", (0, -46), (800, 60), 38, "#E6E2FA"),
                  ], shown=False),
        ]),
    ])


# ---- streaming, ticket and the rest ---------------------------------------------------------

def simple_view(name, title, extra_children=(), arrays=None, opaque=False):
    return view(name, arrays or {}, [node("Panel", [full(), image(NIGHT if opaque else "#14172C00", raycast=opaque)]),
                                     label("Title", title, (0, 1000), (900, 120), 56)] + list(extra_children))


UPLOAD = "/Canvas/Upload"
UPLOAD_VIDEO = "/Videos/Upload Video"
TICKET_SURFACE = "/Canvas/Ticket/Ticket Surface"


def upload_view():
    """The streaming screen. The video fills the middle; the progress bar and the pause and
    play buttons (one place: their click lists swap them) are below it, exit and restart on
    the top bar."""
    p = UPLOAD
    bar = p + "/Progress"
    pause, play = p + "/Controls/Pause", p + "/Controls/Play"
    btn = [pause, play, p + "/Top Bar/Exit", p + "/Top Bar/Restart"]
    return view("Upload", {"obj": [p + "/Surface"], "btn": btn, "scrollView": [bar]}, [
        node("Panel", [full(), image("#07081AFF", raycast=False)]),
        panel("Screen Frame", (0, 140), (930, 1620), "#1C2152", 28, raycast=False),
        node("Surface", [rect(pos=(0, 140), size=(900, 1590)), {"type": "RawImage", "raycastTarget": False}]),
        node("Top Bar", [rect((0, 1), (1, 1), (0, -120), (0, 240)), image("#0E1230D8")], [
            ui_button("Exit", "Back", (-372, -30), (280, 140), SECONDARY, 40, icon="assets/ui/icon_back.png"),
            label("Title", "Moonvale show", (0, -30), (440, 120), 50),
            ui_button("Restart", "Again", (372, -30), (280, 140), SECONDARY, 40, icon="assets/ui/icon_restart.png",
                      calls=[call(UPLOAD_VIDEO, "UIVideoCtrl_b.OnClick"), call(pause, "show"), call(play, "hide")]),
        ]),
        node("Progress", [rect((0.5, 0), None, (0, 360), (960, 64)), image("#3A3F66", pill(960, 64)),
                          {"type": "Scrollbar", "size": 0.05, "onDrag": [call(bar, "VideoScrollFilled.OnDrag")],
                           "onPointerUp": [call(bar, "VideoScrollFilled.OnPointerUp")]},
                          {"type": "VideoScrollFilled", "m_EventSource": UPLOAD_VIDEO, "m_Scrollbar": bar,
                           "m_FilledImage": bar + "/Fill"}],
             [node("Fill", [full(), image(VIOLET_HI, pill(960, 64), raycast=False, filled=True)])]),
        node("Controls", [rect((0.5, 0), None, (0, 170), (600, 180))], [
            ui_button("Pause", "Pause", (0, 0), (340, 150), VIOLET, 44, calls=[call(pause, "hide"), call(play, "show")],
                      icon="assets/ui/icon_pause.png"),
            ui_button("Play", "Play", (0, 0), (340, 150), VIOLET, 44, calls=[call(play, "hide"), call(pause, "show")], shown=False,
                      icon="assets/ui/icon_play.png"),
        ]),
    ])


def ticket_videos():
    """The ticket view's two surfaces: the ticket video (the host's tiketVideo draws there) and
    the Marker09 video streamed from the content server, a player of its own that starts
    whenever the view is shown."""
    stream = "/Canvas/Ticket/Marker09 Stream"
    return [
        node("Ticket Surface", [rect(pos=(-255, 60), size=(480, 853)), {"type": "RawImage", "raycastTarget": False}]),
        node("Marker09 Stream", [rect(pos=(255, 60), size=(480, 853)), {"type": "RawImage", "raycastTarget": False},
                                 {"type": "VideoPlayer", "targetImage": stream},
                                 {"type": "UIVideoCtrl_b", "m_RawImage": stream, "isMarker09": True}]),
    ]


def ticket_close():
    """The ticket view's close button: its click list runs the event runner on the same object,
    which closes the view at once and leaves for the main menu by the host's streaming exit."""
    p = "/Canvas/Ticket/Close"
    b = ui_button("Close", "Close", (0, -880), (440, 150), VIOLET, 46, calls=[call(p, "C_Event_Runner_k.OnClick")],
                  icon="assets/ui/icon_close.png")
    b["components"].append({"type": "C_Event_Runner_k", "events": [call("/Videos/Ticket Video", "hide"),
                                                                   call("/Canvas/Ticket", "hide"),
                                                                   call("/Host", "GameManager.OnStreammingExit")]})
    return b


def ticket_view():
    frames = [panel("Ticket Frame", (-255, 60), (510, 883), CARD, 24, raycast=False),
              panel("Stream Frame", (255, 60), (510, 883), CARD, 24, raycast=False)]
    captions = [label("Ticket Caption", "Your ticket", (-255, -440), (480, 60), 38, LAVENDER),
                label("Stream Caption", "Marker 09 special", (255, -440), (480, 60), 38, LAVENDER)]
    return view("Ticket", {}, [
        node("Panel", [full(), image(sprite="assets/ui/background.png")]),
        label("Title", "Your Moonvale ticket", (0, 930), (960, 110), 60),
        label("Lead", "Marker 09 opens the door to the show", (0, 830), (960, 70), 38, MUTED_TEXT),
    ] + frames + ticket_videos() + captions + [ticket_close()])


def showcase():
    """Stands in for the marker content copies, which do not exist yet; hidden until shown.
    A swipe across the cube turns it about y; the sign above it keeps facing the camera.
    At 3 units in front of the AR camera the cube covers the middle of the screen."""
    return node("Showcase", [], [
        node("Cube", [{"type": "BoxCollider", "size": [1, 1, 1]},
                      {"type": "RotateObject_O", "TouchTarget": "/Showcase/Cube", "SwipeHorizontal": "Y",
                       "minVerticalSwipeDist": 40, "RotateDelta": 4}]),
        node("Sign", [{"type": "LookAtCamera_O", "Look": "Y"}], pos=(0, 0.9, 0)),
    ], shown=False, pos=(0, 1.4, 3))


def enter_anim():
    """The transition shown at every change between the menu and a mode; it hides itself."""
    return node("Enter Anim", [full(), image(WHITE, "assets/ui/background.png"),
                               {"type": "Animator", "motion": "Fade", "duration": 1.5, "playOnShow": True, "hideWhenDone": True}], [
        picture("Emblem", "assets/ui/emblem.png", (0, 100), (420, 420)),
        picture("Wordmark", "assets/ui/wordmark.png", (0, -160), (690, 90)),
    ], shown=False)


# ---- the scene -------------------------------------------------------------------------

def scene():
    canvas = node("Canvas", [{"type": "Canvas"}, full()], [
        node("Background", [full(), image(sprite="assets/ui/background.png", raycast=False)], shown=False),
        splash_view(),
        terms_view(),
        main_view(),
        photo_view(),
        scan_view(),
        simple_view("Web", "Web"),
        upload_view(),
        ticket_view(),
        simple_view("Only Terms", "Terms"),
        popup_view(),
        enter_anim(),
    ])
    main_buttons = [f"/Canvas/Main/Menu/{n}" for n in ENTRIES] + ["/Canvas/Main/Visual/Tap Area", "/Canvas/Main/Stream"]
    host = node("Host", [{
        "type": "GameManager",
        "uiManager": "/UI Manager",
        "m_ARSession": "/AR Session",
        "m_TrackedImageManager": "/AR Session Origin",
        "m_DynamicImageLibrary": "/Marker Library",
        "m_ParticleManager": "/Particle Manager",
        "m_CameraEventManager": "/Screenshot",
        "m_GlobalTimerCheck": "/Date Gate",
        "hideWeb": "/Web Switch",
        "soundManager": "/Sound Manager",
        "m_ScrollbarContent": "/Canvas/Photo/Frame Strip",
        "m_Indicator": "/Indicator",
        "m_PlanePrefab": "/Plane Prefab",
        "m_Background": "/Canvas/Background",
        "m_EnterAnim": "/Canvas/Enter Anim",
        "particleCam": "/Particles/Particle Camera 1",
        "particleCam02": "/Particles/Particle Camera 2",
        "particleCam03": "/Particles/Particle Camera 3",
        "uploadVideo": "/Videos/Upload Video",
        "tiketVideo": "/Videos/Ticket Video",
        "m_TouchObj": "/Particles/Touch Layer/Touch",
        "m_MainButtons": main_buttons,
        "markerCameras": [f"/Marker Cameras/Marker Camera {n}" for n in range(1, 9)],
    }])
    ui_manager = node("UI Manager", [{
        "type": "UIManager",
        "splashUI": "/Canvas/Splash", "userTermUI": "/Canvas/Terms", "mainUI": "/Canvas/Main",
        "arPhotoUI": "/Canvas/Photo", "arScanUI": "/Canvas/Scan", "webUI": "/Canvas/Web",
        "settingsUI": SETTINGS, "popupUI": "/Canvas/Popup", "uploadUI": "/Canvas/Upload",
        "tiketUI": "/Canvas/Ticket", "onlyUserTermUI": "/Canvas/Only Terms",
    }])
    ortho = {"type": "Camera", "orthographic": True, "orthographicSize": H / 2, "nearClip": 0.3, "farClip": 2000}
    frame_scale = (2.0, 2.5, 1)
    objects = [
        host,
        ui_manager,
        node("AR Session", [{"type": "ArSession"}]),
        node("AR Session Origin", [{"type": "ArPlaneManager", "planePrefab": "/Templates/Plane Look"}, {"type": "ArRaycastManager"},
                                   {"type": "ArTrackedImageManager"}], [
            node("AR Camera", [{"type": "Camera", "isMain": True, "fieldOfView": 60, "nearClip": 0.1, "farClip": 100}], pos=(0, 1.4, 0)),
        ]),
        node("Particles", [], [
            node("Particle Camera 1", [dict(ortho, depth=1)]),
            node("Particle Camera 2", [dict(ortho, depth=2)]),
            node("Particle Camera 3", [dict(ortho, depth=3)]),
            # The touch point lands 980 units behind the third camera; this layer brings it
            # back in front of it.
            node("Touch Layer", [], [node("Touch", [], shown=False)], pos=(0, 0, 1960)),
        ]),
        node("Sound Manager", [{"type": "SoundManager", "eventSound": "/Sound Manager/Event Sound",
                                "eventSound02": "/Sound Manager/Event Sound 2",
                                "audioClips": ["assets/sounds/click.wav", "assets/sounds/unused.wav", "assets/sounds/chime.wav",
                                               "assets/sounds/enter.wav", "assets/sounds/exit.wav"]}], [
            node("Event Sound", [{"type": "AudioSource"}]),
            node("Event Sound 2", [{"type": "AudioSource"}]),
        ]),
        node("Particle Manager", [{"type": "ParticleManager", "gameManager": "/Host"}]),
        *marker_nodes(),
        node("Web Switch", [{"type": "HideWeb",
                             "hideButton": ["/Canvas/Main/Stream", "/Canvas/Main/Live Panel/Watch Live",
                                            "/Canvas/Main/Live Panel/Shop"],
                             "unHideButton": "/Canvas/Main/Coming Soon",
                             "m_DisableObj": ["/Canvas/Main/Offline"]}]),
        node("Date Gate", [{"type": "GlobalTImerChecker", "hideTimeObj": "/Canvas/Main/Badge"}]),
        # The picture keeps the room, the frame and the top bar; the controls step aside.
        # A saved picture shows the camera picture and the frame, none of the screen's controls.
        node("Screenshot", [{"type": "ScreenShot_b", "m_objDisable": ["/Canvas/Photo/Top Bar", "/Canvas/Photo/Placed Controls",
                                                                      "/Canvas/Photo/Frame Strip", "/Canvas/Photo/Banner"]}]),
        # Lies on the found surface (the indicator itself is turned only about y).
        node("Indicator", [], [
            node("Ring", [{"type": "Shape", "color": "#FFFFFF", "sprite": "assets/ar/indicator.png"}], pos=(0, 0.01, 0),
                 euler=(90, 0, 0), scale=(0.45, 0.45, 1)),
        ], shown=False),
        node("Plane Prefab", [], [node("Frame Holder", [], [
            node(f"Frame {i}", [{"type": "Shape", "color": "#FFFFFF", "sprite": f"assets/frames/frame{i}.png"}],
                 shown=False, scale=frame_scale) for i in range(4)])]),
        node("Videos", [], [
            node("Upload Video", [{"type": "VideoPlayer", "source": "assets/videos/stream.mp4", "targetImage": UPLOAD + "/Surface"},
                                  {"type": "UIVideoCtrl_b"}], shown=False),
            node("Ticket Video", [{"type": "VideoPlayer", "source": "assets/videos/ticket.mp4", "targetImage": TICKET_SURFACE},
                                  {"type": "UIVideoCtrl_b", "m_RawImage": TICKET_SURFACE}], shown=False),
        ]),
        showcase(),
        canvas,
    ]
    return {"objects": objects}


def write_shapes():
    """Makes the rounded pictures the layout uses and removes the ones it no longer does."""
    folder = os.path.join(SCENE_DIR, SHAPES)
    os.makedirs(folder, exist_ok=True)
    wanted = set()
    for name, w, h, r, border in sorted(_shapes):
        wanted.add(name)
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            art.rounded_png(path, w, h, r, border)
    for f in os.listdir(folder):
        if f.endswith(".png") and f not in wanted:
            os.remove(os.path.join(folder, f))


def main():
    data = scene()
    write_shapes()
    with open(OUT, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
