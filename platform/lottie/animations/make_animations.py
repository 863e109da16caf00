#!/usr/bin/env python3
"""Writes the click and wheel animations as Lottie JSON, one file each, beside this script.

Every animation is 100 x 100 at 30 frames per second and centred on the pointer. Run it again
after a change and commit the JSON files with it.
"""
import json
import math
import os

SIZE = 100
FPS = 30
CENTRE = [SIZE / 2, SIZE / 2]
EASE_OUT = {"i": {"x": [0.2], "y": [1]}, "o": {"x": [0.4], "y": [0]}}


def still(value):
    return {"a": 0, "k": value}


def animated(*keys):
    """keys: (frame, value) pairs; values are lists."""
    frames = []
    for index, (time, value) in enumerate(keys):
        frame = {"t": time, "s": value if isinstance(value, list) else [value]}
        if index + 1 < len(keys):
            frame.update(EASE_OUT)
        frames.append(frame)
    return {"a": 1, "k": frames}


def transform(position=(0, 0), scale=100, rotation=0, opacity=100):
    def prop(value, dims):
        if isinstance(value, dict):
            return value
        return still(list(value) if dims > 1 else value)

    return {
        "ty": "tr",
        "p": prop(position, 2),
        "a": still([0, 0]),
        "s": scale if isinstance(scale, dict) else still([scale, scale]),
        "r": prop(rotation, 1),
        "o": prop(opacity, 1),
    }


def group(name, items, **placement):
    return {"ty": "gr", "nm": name, "it": items + [transform(**placement)]}


def colour(hex_rgb):
    return still([int(hex_rgb[i:i + 2], 16) / 255 for i in (0, 2, 4)] + [1])


def fill(hex_rgb):
    return {"ty": "fl", "c": colour(hex_rgb), "o": still(100), "r": 1}


def stroke(hex_rgb, width):
    return {"ty": "st", "c": colour(hex_rgb), "o": still(100),
            "w": width if isinstance(width, dict) else still(width), "lc": 2, "lj": 2}


def ellipse(size):
    return {"ty": "el", "p": still([0, 0]), "s": size if isinstance(size, dict) else still([size, size])}


def path(points, closed=False):
    zero = [[0, 0] for _ in points]
    return {"ty": "sh", "ks": still({"i": zero, "o": zero, "v": points, "c": closed})}


def star(outer, inner):
    return {"ty": "sr", "sy": 1, "d": 1, "pt": still(5), "p": still([0, 0]), "r": still(0),
            "or": still(outer), "os": still(0), "ir": still(inner), "is": still(0)}


def trim(start, end):
    return {"ty": "tm", "s": start, "e": end, "o": still(0), "m": 1}


def layer(name, shapes, last_frame, opacity=None):
    return {
        "ddd": 0, "ind": 1, "ty": 4, "nm": name, "sr": 1, "ao": 0, "bm": 0,
        "ks": {"o": opacity or still(100), "r": still(0), "p": still(CENTRE + [0]),
               "a": still([0, 0, 0]), "s": still([100, 100, 100])},
        "shapes": shapes, "ip": 0, "op": last_frame, "st": 0,
    }


def animation(name, shapes, frames, opacity=None):
    return {"v": "5.7.4", "fr": FPS, "ip": 0, "op": frames, "w": SIZE, "h": SIZE, "nm": name, "ddd": 0,
            "assets": [], "layers": [layer(name, shapes, frames, opacity)]}


def on_circle(angle_degrees, radius):
    a = math.radians(angle_degrees)
    return [round(radius * math.cos(a), 2), round(radius * math.sin(a), 2)]


def ray():
    """Eight strokes shoot out of the pointer and leave it; the button's hold is at frame 9."""
    rays = []
    for k in range(8):
        angle = k * 45
        rays.append(group(f"ray {k}", [
            path([on_circle(angle, 12), on_circle(angle, 46)]),
            trim(animated((6, 0), (18, 100)), animated((0, 0), (9, 100))),
            stroke("FF9F1C", 5),
        ]))
    return animation("click ray", rays, 20, opacity=animated((0, 100), (14, 100), (19, 0)))


def floral():
    """Six petals open around the pointer, held from frame 1, then fade."""
    petals = []
    for k in range(6):
        angle = k * 60
        petals.append(group(f"petal {k}", [
            {"ty": "el", "p": still([0, -20]), "s": still([16, 28])},
            fill("FF6FA8" if k % 2 else "FFB3D1"),
        ], rotation=angle))
    shapes = [group("flower", petals + [group("heart", [ellipse(12), fill("FFD23F")])],
                    scale=animated((0, [30, 30]), (8, [100, 100])))]
    return animation("click floral", shapes, 24, opacity=animated((0, 100), (12, 100), (23, 0)))


def fireworks():
    """Twelve sparks fly out in two colours and burn out; the hold is at frame 12."""
    sparks = []
    for k in range(12):
        angle = k * 30
        reach = 42 if k % 2 else 32
        sparks.append(group(f"spark {k}", [ellipse(7 if k % 2 else 5), fill("FF4D4D" if k % 2 else "4DA6FF")],
                            position=animated((0, [0, 0]), (14, on_circle(angle, reach))),
                            opacity=animated((0, 100), (12, 100), (24, 0))))
    return animation("click fireworks", sparks, 26)


def starts():
    """Five stars spring out, turning as they go, and shrink away; the hold is at frame 9."""
    stars = []
    for k in range(5):
        angle = k * 72 - 90
        stars.append(group(f"star {k}", [star(9, 4), fill("FFD23F"), stroke("E09F00", 1.5)],
                           position=animated((0, [0, 0]), (12, on_circle(angle, 34))),
                           rotation=animated((0, 0), (24, 144)),
                           scale=animated((0, [40, 40]), (9, [100, 100]), (24, [0, 0]))))
    return animation("click stars", stars, 26)


def ripple():
    """A ring spreads from the pointer and thins out; the hold is at frame 12."""
    ring = group("ring", [ellipse(animated((0, [8, 8]), (24, [92, 92]))),
                          stroke("3D8BFF", animated((0, 8), (24, 1)))],
                 opacity=animated((0, 100), (12, 80), (24, 0)))
    dot = group("dot", [ellipse(12), fill("3D8BFF")], opacity=animated((0, 70), (10, 0)))
    return animation("click ripple", [ring, dot], 26)


def wheel_arrow():
    """Two chevrons slide downwards and fade: the wheel turned towards the user (turned
    half a circle for the other way)."""
    chevrons = []
    for k, delay in enumerate((0, 6)):
        chevrons.append(group(f"chevron {k}", [path([[-14, -7], [0, 7], [14, -7]]), stroke("3D8BFF", 6)],
                              position=animated((delay, [0, -22]), (delay + 14, [0, 22])),
                              opacity=animated((delay, 0), (delay + 4, 100), (delay + 14, 0))))
    return animation("wheel arrow", chevrons, 22)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, make in (("click_ray", ray), ("click_floral", floral), ("click_fireworks", fireworks),
                       ("click_starts", starts), ("click_ripple", ripple), ("wheel_arrow", wheel_arrow)):
        with open(os.path.join(folder, name + ".json"), "w", encoding="utf-8") as out:
            json.dump(make(), out, indent=1)
            out.write("\n")


if __name__ == "__main__":
    main()
