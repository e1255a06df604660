#!/usr/bin/env python3
"""Writes the default scene, scene/main.scene.json, laid out for a 1080 x 2340 portrait screen.

The scene is data; this script is the readable way to author it:  python3 tools/make_scene.py
References are scene paths ("/Canvas/Main/Visual"); components are addressed through them.
"""
import json
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scene", "main.scene.json")

W, H = 1080, 2340
GREY = "#515050"
WHITE = "#FFFFFF"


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


def rect(amin=(0.5, 0.5), amax=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=(0.5, 0.5)):
    return {"type": "UIRect", "anchorMin": list(amin), "anchorMax": list(amax), "anchoredPosition": list(pos),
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


def text(s, size=44, color=WHITE, raycast=False):
    c = {"type": "Text", "text": s, "fontSize": size, "color": color}
    if not raycast:
        c["raycastTarget"] = False
    return c


def button(calls=()):
    return {"type": "Button", "onClick": list(calls)}


def call(target, op, *args):
    return {"target": target, "op": op, "args": list(args)}


def label(name, s, pos, size, font=44, color=WHITE, amin=(0.5, 0.5), amax=None):
    return node(name, [rect(amin, amax or amin, pos, size), text(s, font, color)])


def ui_button(name, caption, pos, size, color="#3A3F66", font=44, calls=(), amin=(0.5, 0.5), shown=True, children=()):
    return node(name, [rect(amin, amin, pos, size), image(color), button(calls)],
                [label("Caption", caption, (0, 0), size, font)] + list(children), shown=shown)


def template(**arrays):
    t = {"type": "UITemplate"}
    t.update({k: v for k, v in arrays.items()})
    return t


def view(name, arrays, children, shown=False, comps=()):
    return node(name, [full(), template(**arrays)] + list(comps), children, shown=shown)


# ---- views -----------------------------------------------------------------------------

def splash_view():
    p = "/Canvas/Splash"
    return view("Splash", {"obj": [p + "/Picture 1", p + "/Picture 2"]}, [
        node("Picture 1", [full(), image(sprite="assets/ui/splash1.png")],
             [label("Brand", "Moonvale AR", (0, 120), (900, 160), 96)], shown=False),
        node("Picture 2", [full(), image(sprite="assets/ui/splash2.png")],
             [label("Tagline", "Scan. Place. Play.", (0, 0), (900, 140), 72, "#2A1E3C")], shown=False),
    ])


def terms_view():
    p = "/Canvas/Terms"
    return view("Terms", {"btn": [p + "/Decline", p + "/Agree"]}, [
        node("Panel", [full(), image("#14172CFF")]),
        label("Title", "Terms of use", (0, 860), (960, 120), 64),
        label("Body", "By using Moonvale AR you agree to the terms of use.\n"
                      "The camera is used only on this phone.", (0, 200), (960, 900), 40),
        ui_button("Decline", "Decline", (-250, -900), (420, 160), "#5A5F70"),
        ui_button("Agree", "Agree", (250, -900), (420, 160), "#6A4FD8"),
    ])


def popup_view():
    p = "/Canvas/Popup"
    return view("Popup", {"obj": [p + "/Box"], "btn": [p + "/Box/Close"]}, [
        node("Shade", [full(), image("#000000B0")]),
        node("Box", [rect(size=(900, 700)), image("#24284A")], [
            label("Message", "You need to agree to the terms\nto use Moonvale AR.", (0, 120), (820, 300), 44),
            ui_button("Close", "Close", (0, -220), (400, 150), "#6A4FD8",
                      calls=[call("/Canvas/Popup", "hide")]),
        ]),
    ])


ENTRIES = ["Home", "Photo", "Scan", "Live", "Settings"]


def main_view():
    p = "/Canvas/Main"
    spacing = W / 5
    entries, icons, captions = [], [], []
    for i, name in enumerate(ENTRIES):
        x = -W / 2 + spacing * (i + 0.5)
        entries.append(node(name, [rect((0.5, 0), (0.5, 0), (x, 120), (spacing, 200)), image("#00000000"), button()], [
            node("Icon", [rect(pos=(0, 30), size=(90, 90)), image(WHITE if i in (0, 2) else GREY, "assets/ui/disc.png", raycast=False)]),
            node("Caption", [rect(pos=(0, -55), size=(spacing, 60)), text(name, 34, WHITE if i in (0, 2) else GREY)]),
        ]))
        icons.append(f"{p}/Menu/{name}/Icon")
        captions.append(f"{p}/Menu/{name}/Caption")
    obj = [p + "/Visual", p + "/Scene Intro", p + "/Badge", p + "/Settings Panel", p + "/Exit Popup",
           p + "/Live Panel", p + "/First Visit", p + "/Notice"]
    btn = [f"{p}/Menu/{n}" for n in ENTRIES] + [p + "/Visual/Tap Area", p + "/Stream"]
    return view("Main", {"obj": obj, "img": icons + [p + "/Menu/Highlight"], "text": captions, "btn": btn}, [
        node("Visual", [rect(pos=(0, 250), size=(900, 1100)), image("#6A4FD8"), {"type": "Animator", "motion": "Shine", "duration": 0.6}], [
            label("Title", "Moonvale AR", (0, 0), (800, 160), 88),
            node("Tap Area", [full(), image("#00000000"), button()]),
        ]),
        node("Scene Intro", [rect(pos=(0, 980), size=(900, 120)), {"type": "Animator", "motion": "SlideUp", "duration": 1.0}],
             [label("Welcome", "Welcome", (0, 0), (900, 120), 56)]),
        node("Badge", [rect(pos=(380, 1000), size=(120, 60)), image("#E87AA8", raycast=False)],
             [label("Caption", "Event", (0, 0), (120, 60), 30)], shown=False),
        node("Settings Panel", [rect(pos=(0, 200), size=(960, 1200)), image("#24284A")],
             [label("Title", "Settings", (0, 500), (800, 120), 60), settings_view()], shown=False),
        node("Live Panel", [rect(pos=(0, 200), size=(960, 1200)), image("#24284A")],
             [label("Title", "Live", (0, 500), (800, 120), 60),
              label("Text", "Watch the Moonvale live show\nor visit the shop.", (0, 300), (900, 200), 44),
              ui_button("Watch Live", "Watch live", (0, 50), (600, 160), "#6A4FD8",
                        calls=[call("/Host", "GameManager.OnWebButton")]),
              ui_button("Shop", "Visit the shop", (0, -170), (600, 160), "#3A3F66",
                        calls=[call("/Host", "GameManager.OnWebSite")])], shown=False),
        # It covers the panels' controls, so it needs a way out of its own.
        node("First Visit", [rect(pos=(0, 200), size=(960, 600)), image("#2E335C")],
             [label("Hello", "Welcome to Moonvale AR!\nPick Scan or Photo below.", (0, 80), (900, 300), 48),
              ui_button("Close", "Got it", (0, -190), (360, 130), "#6A4FD8",
                        calls=[call("/Canvas/Main/First Visit", "hide")])], shown=False),
        node("Notice", [rect(pos=(0, -560), size=(960, 120))], [label("Text", "Visit us online", (0, 0), (960, 120), 40)]),
        # The remote web switch's stand-in for the streaming button, and what it shows offline.
        ui_button("Coming Soon", "Soon", (380, -560), (200, 90), "#5A5F70", font=32, shown=False),
        node("Offline", [rect(pos=(-380, -560), size=(200, 90))], [label("Text", "Offline", (0, 0), (200, 90), 32, GREY)],
             shown=False),
        ui_button("Stream", "Watch", (0, -760), (600, 160), "#3A3F66"),
        node("Menu", [rect((0, 0), (1, 0), (0, 120), (0, 240), (0.5, 0.5)), image("#1B1E36")], entries + [
            node("Highlight", [rect((0.5, 0), (0.5, 0), (-W / 2 + spacing * 0.5, 120), (150, 8), (0.5, 12.5)),
                                  image(WHITE, raycast=False)]),
        ]),
        node("Exit Popup", [full(), image("#000000B0")], [
            node("Box", [rect(size=(900, 600)), image("#24284A")], [
                label("Message", "Quit Moonvale AR?", (0, 120), (820, 200), 52),
                ui_button("Cancel", "Cancel", (-220, -150), (380, 150), "#5A5F70",
                          calls=[call("/Host", "GameManager.ExitPop")]),
                ui_button("Quit", "Quit", (220, -150), (380, 150), "#6A4FD8",
                          calls=[call("/Host", "GameManager.ApplicationQuit")]),
            ]),
        ], shown=False),
    ], shown=False)


def photo_view():
    """The photo screen. Its middle stays free of UI: that is where a tap places the frame and
    a swipe turns it."""
    p = "/Canvas/Photo"
    strip = p + "/Frame Strip"
    thumbs = [node(f"Frame {i}", [rect((0, 0.5), (0, 0.5), (140 + i * 200, 0), (170, 170)),
                                   image(["#E8C27A", "#7AC8E8", "#E87AA8", "#9BE87A"][i]), button()],
                   [label("Number", str(i + 1), (0, 0), (170, 170), 56, "#1B1E36")]) for i in range(4)]
    obj = [p + "/Top Bar", p + "/Top Bar/Title", p + "/Done Panel", strip, p + "/Hint", p + "/Top Bar/Spacer",
           p + "/Top Bar/Spare", p + "/Placed Controls", p + "/Placing Controls", p + "/Guide"]
    btn = [p + "/Top Bar/Exit", p + "/Placed Controls/Done"] + [f"{strip}/Frame {i}" for i in range(4)] + \
          [p + "/Top Bar/Spare", p + "/Placed Controls/Place Again"]
    return view("Photo", {"obj": obj, "btn": btn}, [
        node("Top Bar", [rect((0, 1), (1, 1), (0, -110), (0, 220)), image("#1B1E36C0")], [
            ui_button("Exit", "Back", (-380, 0), (240, 140), "#3A3F66"),
            label("Title", "Photo", (0, 0), (400, 120), 56),
            node("Spacer", [rect(size=(10, 10))]),
            ui_button("Spare", "?", (400, 0), (140, 140), "#3A3F66", shown=False),
        ]),
        node("Guide", [rect((0.5, 1), (0.5, 1), (0, -330), (960, 140)), image("#1B1E36A0", raycast=False)],
             [label("Text", "Move the phone slowly to find the floor or a table", (0, 0), (940, 140), 38)]),
        node("Hint", [rect((0.5, 0), (0.5, 0), (0, 560), (960, 90))], [label("Text", "Swipe to turn the frame", (0, 0), (960, 90), 36)],
             shown=False),
        node(strip[len(p) + 1:], [rect((0.5, 0), (0.5, 0), (0, 380), (860, 220)), image("#1B1E36C0"),
                                  {"type": "Scrollbar", "size": 0.25},
                                  {"type": "ScrollbarContent", "m_GameManager": "/Host", "m_Scrollbar": strip}], thumbs),
        node("Placing Controls", [rect((0.5, 0), (0.5, 0), (0, 130), (960, 160))],
             [label("Text", "Tap the screen to place the frame", (0, 0), (960, 160), 40)]),
        node("Placed Controls", [rect((0.5, 0), (0.5, 0), (0, 130), (1000, 180))], [
            ui_button("Place Again", "Move", (-330, 0), (300, 150), "#3A3F66"),
            ui_button("Capture", "Capture", (0, 0), (300, 150), "#6A4FD8",
                      calls=[call("/Screenshot", "ScreenShot_b.OnClick")]),
            ui_button("Done", "Done", (330, 0), (300, 150), "#3A3F66"),
        ], shown=False),
        node("Done Panel", [rect(pos=(0, 600), size=(800, 200)), image("#6A4FD8E0"),
                            {"type": "Animator", "motion": "Pulse", "duration": 0.8}],
             [label("Text", "Looking good!", (0, 0), (800, 200), 56)], shown=False),
    ])


SETTINGS = "/Canvas/Main/Settings Panel/Settings"


def settings_view():
    """The settings view (settingsUI) lives inside the main view's settings panel, so its
    controls show exactly while the panel does. One icon serves the toggle and the bar."""
    p = SETTINGS
    toggle, bar = p + "/Sound Toggle", p + "/Volume"
    on, off = "assets/ui/sound_on.png", "assets/ui/sound_off.png"
    return view("Settings", {"img": [toggle], "sprite": [on, off], "scrollView": [bar]}, [
        label("Sound Caption", "Sound", (-300, 330), (300, 80), 40),
        node("Sound Toggle", [rect(pos=(-300, 200), size=(160, 160)), image(sprite=on),
                              button([call("/Host", "GameManager.SettingMuteControl")])]),
        label("Volume Caption", "Volume", (130, 330), (560, 80), 40),
        node("Volume", [rect(pos=(130, 200), size=(560, 70)), image("#3A3F66"),
                        {"type": "Scrollbar", "size": 0.1, "value": 1,
                         "onDrag": [call(bar, "ScrollFilled.OnDrag")]},
                        {"type": "ScrollFilled", "m_EventgSource": "/Sound Manager/Event Sound",
                         "m_EventgSource02": "/Sound Manager/Event Sound 2", "m_Scrollbar": bar,
                         "m_FilledImage": bar + "/Fill", "audioImage": toggle, "audioSprite": [off, on]}],
             [node("Fill", [full(), image("#6A4FD8", filled=True)])]),
    ], shown=True)


MARKERS = [f"Marker{n:02d}" for n in range(1, 10)]


def scan_view():
    """The scan screen: a prompt while no marker is found, the video controls of the current
    marker's content, and one pop-up per marker for while it is lost."""
    p = "/Canvas/Scan"
    panel = p + "/Marker Panel"
    pops = [node(f"Lost {m}", [rect((0.5, 1), (0.5, 1), (0, -420), (960, 200)), image("#24284AE0")],
                 [label("Text", f"{m} is out of view.\nPoint the camera at it again.", (0, 0), (940, 200), 40)], shown=False)
            for m in MARKERS]
    img = [p + "/Top Bar/Accent", p + "/Prompt/Frame", p + "/Prompt/Icon", panel + "/Pause/Icon", panel + "/Mute/Icon",
           panel + "/Play/Icon", panel + "/Mute/Muted Icon"]
    btn = [p + "/Top Bar/Exit", panel + "/Done", panel + "/Restart", panel + "/Pause", panel + "/Mute", panel + "/Play"]

    def control(name, caption, x, icon_color, extra=()):
        return node(name, [rect(pos=(x, 0), size=(170, 170)), image("#3A3F66"), button()], [
            node("Icon", [rect(pos=(0, 20), size=(70, 70)), image(icon_color, "assets/ui/disc.png", raycast=False)]),
            label("Caption", caption, (0, -55), (170, 50), 30),
        ] + list(extra))
    return view("Scan", {"obj": [p + "/Prompt", panel], "img": img, "btn": btn,
                         "scrollView": [], "text": [p + "/Debug/Prev", p + "/Debug/Curr", p + "/Debug/Count"]}, [
        node("Top Bar", [rect((0, 1), (1, 1), (0, -110), (0, 220)), image("#1B1E36C0")], [
            node("Accent", [rect((0, 0), (1, 0), (0, 4), (0, 8)), image("#6A4FD8", raycast=False)]),
            ui_button("Exit", "Back", (-380, 0), (240, 140), "#3A3F66"),
            label("Title", "Scan", (0, 0), (400, 120), 56),
        ]),
        node("Prompt", [rect(pos=(0, 100), size=(700, 700))], [
            node("Frame", [full(), image("#FFFFFF30", raycast=False)]),
            node("Icon", [rect(pos=(0, 0), size=(160, 160)), image("#FFFFFFA0", "assets/ui/disc.png", raycast=False)]),
            label("Text", "Point the camera at a Moonvale marker", (0, -430), (900, 120), 42),
        ]),
        node("Marker Panel", [rect((0.5, 0), (0.5, 0), (0, 150), (1000, 200)), image("#1B1E36C0")], [
            control("Restart", "Again", -400, "#E8C27A"),
            control("Pause", "Pause", -200, "#7AC8E8"),
            control("Play", "Play", 0, "#9BE87A"),
            control("Mute", "Sound", 200, "#E87AA8",
                    [node("Muted Icon", [rect(pos=(0, 20), size=(70, 70)), image("#555555", "assets/ui/disc.png", raycast=False)], shown=False)]),
            ui_button("Done", "Done", (400, 0), (170, 170), "#6A4FD8", font=36),
        ], shown=False),
        node("Pop-ups", [full()], pops),
        node("Debug", [rect((0, 1), (1, 1), (0, -290), (0, 120))], [
            node("Prev", [rect((0, 1), (1, 1), (0, -20), (-40, 36)), text("", 26, "#FFFFFF80")]),
            node("Curr", [rect((0, 1), (1, 1), (0, -60), (-40, 36)), text("", 26, "#FFFFFF80")]),
            node("Count", [rect((0, 1), (1, 1), (0, -100), (-40, 36)), text("", 26, "#FFFFFF80")]),
        ]),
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
    templates = node("Templates", [], [
        node(m, [], [node("Content", [], [node("Board", [], [node("Screen", [], [
            node("Bezel", [{"type": "Shape", "primitive": "Box", "color": "#1B1E36"}], pos=(0, 0, 0.01), scale=(0.34, 0.57, 0.02)),
            node("Glow", [{"type": "Shape", "color": "#6A4FD860"}], pos=(0, 0, 0.025), scale=(0.38, 0.61, 1)),
            node("Surface", [{"type": "Shape", "color": "#FFFFFF"}, {"type": "RawImage", "raycastTarget": False}],
                 pos=(0, 0, -0.001), scale=(0.3, 0.533, 1)),
        ], euler=(90, 0, 0))], pos=(0, 0.02, 0))])]) for m in MARKERS[:8]], shown=False)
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


def simple_view(name, title, extra_children=(), arrays=None):
    return view(name, arrays or {}, [node("Panel", [full(), image("#14172C00", raycast=False)]),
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
        node("Panel", [full(), image("#0B0D1AFF", raycast=False)]),
        node("Surface", [rect(pos=(0, 120), size=(900, 1600)), {"type": "RawImage", "raycastTarget": False}]),
        node("Top Bar", [rect((0, 1), (1, 1), (0, -110), (0, 220)), image("#1B1E36C0")], [
            ui_button("Exit", "Back", (-380, 0), (240, 140)),
            label("Title", "Video", (0, 0), (400, 120), 56),
            ui_button("Restart", "Restart", (360, 0), (280, 140),
                      calls=[call(UPLOAD_VIDEO, "UIVideoCtrl_b.OnClick"), call(pause, "show"), call(play, "hide")]),
        ]),
        node("Progress", [rect((0.5, 0), (0.5, 0), (0, 390), (960, 60)), image("#3A3F66"),
                          {"type": "Scrollbar", "size": 0.05, "onDrag": [call(bar, "VideoScrollFilled.OnDrag")],
                           "onPointerUp": [call(bar, "VideoScrollFilled.OnPointerUp")]},
                          {"type": "VideoScrollFilled", "m_EventSource": UPLOAD_VIDEO, "m_Scrollbar": bar,
                           "m_FilledImage": bar + "/Fill"}],
             [node("Fill", [full(), image("#6A4FD8", raycast=False, filled=True)])]),
        node("Controls", [rect((0.5, 0), (0.5, 0), (0, 180), (600, 180))], [
            ui_button("Pause", "Pause", (0, 0), (300, 150), "#6A4FD8", calls=[call(pause, "hide"), call(play, "show")]),
            ui_button("Play", "Play", (0, 0), (300, 150), "#6A4FD8", calls=[call(play, "hide"), call(pause, "show")], shown=False),
        ]),
    ])


def ticket_videos():
    """The ticket view's two surfaces: the ticket video (the host's tiketVideo draws there) and
    the Marker09 video streamed from the content server, a player of its own that starts
    whenever the view is shown."""
    stream = "/Canvas/Ticket/Marker09 Stream"
    return [
        node("Ticket Surface", [rect(pos=(-265, 120), size=(500, 889)), {"type": "RawImage", "raycastTarget": False}]),
        node("Marker09 Stream", [rect(pos=(265, 120), size=(500, 889)), {"type": "RawImage", "raycastTarget": False},
                                 {"type": "VideoPlayer", "targetImage": stream},
                                 {"type": "UIVideoCtrl_b", "m_RawImage": stream, "isMarker09": True}]),
    ]


def ticket_close():
    """The ticket view's close button: its click list runs the event runner on the same object."""
    p = "/Canvas/Ticket/Close"
    b = ui_button("Close", "Close", (0, -900), (400, 150), "#6A4FD8", calls=[call(p, "C_Event_Runner_k.OnClick")])
    # FIXME: the events should call the host's streaming exit (GameManager.OnStreammingExit)
    # once it exists; until then they only hide the ticket video and the ticket view.
    b["components"].append({"type": "C_Event_Runner_k", "events": [call("/Videos/Ticket Video", "hide"),
                                                                   call("/Canvas/Ticket", "hide")]})
    return b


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
        simple_view("Ticket", "Ticket", ticket_videos() + [ticket_close()]),
        simple_view("Only Terms", "Terms"),
        popup_view(),
        node("Enter Anim", [full(), image("#0B0D1AFF"), {"type": "Animator", "motion": "Fade", "duration": 1.5,
                                                          "playOnShow": True, "hideWhenDone": True}], shown=False),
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
    objects = [
        host,
        ui_manager,
        node("AR Session", [{"type": "ArSession"}]),
        node("AR Session Origin", [{"type": "ArPlaneManager"}, {"type": "ArRaycastManager"}, {"type": "ArTrackedImageManager"}], [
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
        node("Screenshot", [{"type": "ScreenShot_b", "m_objDisable": ["/Canvas/Photo/Placed Controls", "/Canvas/Photo/Frame Strip"]}]),
        node("Indicator", [], shown=False),
        node("Plane Prefab", [], [node("Frame Holder", [], [node(f"Frame {i}", [], shown=False) for i in range(4)])]),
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


def main():
    with open(OUT, "w") as f:
        json.dump(scene(), f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
