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
            node("Icon", [rect(pos=(0, 30), size=(90, 90)), image(GREY, "assets/ui/disc.png", raycast=False)]),
            node("Caption", [rect(pos=(0, -55), size=(spacing, 60)), text(name, 34, GREY)]),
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
        node("Badge", [rect(pos=(380, 1000), size=(120, 60))], shown=False),
        node("Settings Panel", [rect(pos=(0, 200), size=(960, 1200)), image("#24284A")],
             [label("Title", "Settings", (0, 500), (800, 120), 60)], shown=False),
        node("Live Panel", [rect(pos=(0, 200), size=(960, 1200)), image("#24284A")],
             [label("Title", "Live", (0, 500), (800, 120), 60)], shown=False),
        node("First Visit", [rect(pos=(0, 200), size=(960, 600)), image("#2E335C")],
             [label("Hello", "Welcome to Moonvale AR!\nPick Scan or Photo below.", (0, 0), (900, 400), 48)], shown=False),
        node("Notice", [rect(pos=(0, -560), size=(960, 120))], [label("Text", "Visit us online", (0, 0), (960, 120), 40)]),
        ui_button("Stream", "Watch", (0, -760), (600, 160), "#3A3F66"),
        node("Menu", [rect((0, 0), (1, 0), (0, 120), (0, 240), (0.5, 0.5)), image("#1B1E36")], entries + [
            node("Highlight", [rect((0.5, 0), (0.5, 0), (-W / 2 + spacing * 0.5, 120), (150, 8)), image(WHITE, raycast=False)]),
        ]),
        node("Exit Popup", [full(), image("#000000B0")], [
            node("Box", [rect(size=(900, 600)), image("#24284A")], [
                label("Message", "Quit Moonvale AR?", (0, 120), (820, 200), 52),
                ui_button("Cancel", "Cancel", (-220, -150), (380, 150), "#5A5F70"),
                ui_button("Quit", "Quit", (220, -150), (380, 150), "#6A4FD8"),
            ]),
        ], shown=False),
    ], shown=False)


def simple_view(name, title, extra_children=(), arrays=None):
    return view(name, arrays or {}, [node("Panel", [full(), image("#14172C00", raycast=False)]),
                                     label("Title", title, (0, 1000), (900, 120), 56)] + list(extra_children))


# ---- the scene -------------------------------------------------------------------------

def scene():
    canvas = node("Canvas", [{"type": "Canvas"}, full()], [
        node("Background", [full(), image(sprite="assets/ui/background.png", raycast=False)], shown=False),
        splash_view(),
        terms_view(),
        main_view(),
        simple_view("Photo", "Photo"),
        simple_view("Scan", "Scan"),
        simple_view("Web", "Web"),
        simple_view("Settings", "Settings"),
        simple_view("Upload", "Video"),
        simple_view("Ticket", "Ticket"),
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
        "m_ScrollbarContent": "/Frame Carousel",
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
    }])
    ui_manager = node("UI Manager", [{
        "type": "UIManager",
        "splashUI": "/Canvas/Splash", "userTermUI": "/Canvas/Terms", "mainUI": "/Canvas/Main",
        "arPhotoUI": "/Canvas/Photo", "arScanUI": "/Canvas/Scan", "webUI": "/Canvas/Web",
        "settingsUI": "/Canvas/Settings", "popupUI": "/Canvas/Popup", "uploadUI": "/Canvas/Upload",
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
        node("Marker Library", [{"type": "DynamicImageLibrary"}], shown=False),
        node("Web Switch", [{"type": "HideWeb"}]),
        node("Date Gate", [{"type": "GlobalTImerChecker"}]),
        node("Frame Carousel", [{"type": "ScrollbarContent"}]),
        node("Screenshot", [{"type": "ScreenShot_b"}]),
        node("Indicator", [], shown=False),
        node("Plane Prefab", [], [node("Frame Holder", [], [node(f"Frame {i}", [], shown=False) for i in range(4)])]),
        node("Videos", [], [
            node("Upload Video", [{"type": "VideoPlayer", "source": "videos/stream.mp4"}], shown=False),
            node("Ticket Video", [{"type": "VideoPlayer", "source": "videos/ticket.mp4"}], shown=False),
        ]),
        canvas,
    ]
    return {"objects": objects}


def main():
    with open(OUT, "w") as f:
        json.dump(scene(), f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
