"""Prints, as JSON, what Pillow reads from a picture file: its format, size, and every frame's
pixels as RGBA hex, with the frame's duration and the loop count where the file has them.

Usage: pillow_inspect.py FILE
"""
import json
import sys

from PIL import Image, ImageSequence

with Image.open(sys.argv[1]) as image:
    frames = []
    for frame in ImageSequence.Iterator(image):
        frame.load()  # some plugins set a frame's duration only when they decode it
        frames.append({
            "duration": frame.info.get("duration"),
            "rgba": frame.convert("RGBA").tobytes().hex(),
        })
    print(json.dumps({
        "format": image.format,
        "mode": image.mode,
        "width": image.width,
        "height": image.height,
        "loop": image.info.get("loop"),
        "frames": frames,
    }))
