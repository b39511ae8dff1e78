#!/usr/bin/env python3
"""Draws the tool cursors (32 x 32 PNG) with ImageMagick's convert.

Every cursor is a cross hair whose hot spot is its centre point (15, 15),
with a small picture of the tool in the lower right corner on a white
ground. cursors.txt maps each cursor id to its picture and hot spot.
Run it from this folder to draw the pictures anew."""
import subprocess

HOT = 15
OX, OY = 18, 18  # the corner of the tool picture (14 x 14)

# Each picture: ImageMagick draw primitives in coordinates of the 14 x 14
# picture; "dash" before a primitive draws it dashed.
PICTURES = {
    "line": ["line 1,12 12,1"],
    "rect": ["rectangle 2,3 11,10"],
    "polygon": ["polygon 6,1 12,5 10,12 3,12 1,5"],
    "polyline": ["polyline 1,12 4,3 8,10 12,2"],
    "poly_edit": ["polyline 1,12 4,3 8,10 12,2", "rectangle 3,2 5,4", "rectangle 7,9 9,11"],
    "parallel": ["line 1,9 9,1", "line 4,12 12,4"],
    "circle": ["circle 6.5,6.5 6.5,1"],
    "arc": ["arc 1,2 12,13 180,360"],
    "ellipse": ["ellipse 6.5,6.5 6,3.5 0,360"],
    "ellipse_arc": ["ellipse 6.5,7.5 6,3.5 180,360"],
    "text": ["polyline 2,12 6.5,1 11,12", "line 4,8 9,8"],
    "recognize": ["rectangle 0,0 13,13", "polyline 3,11 6.5,2 10,11", "line 5,8 8,8"],
    "hatch": ["rectangle 1,1 12,12", "line 1,7 7,1", "line 1,12 12,1", "line 6,12 12,6"],
    "offset": ["rectangle 1,1 12,12", "dash rectangle 4,4 9,9"],
    "dim_h": ["line 1,4 1,12", "line 12,4 12,12", "line 1,8 12,8", "polyline 4,6 1,8 4,10", "polyline 9,6 12,8 9,10"],
    "dim_v": ["line 4,1 12,1", "line 4,12 12,12", "line 8,1 8,12", "polyline 6,4 8,1 10,4", "polyline 6,9 8,12 10,9"],
    "dim_free": ["line 1,10 10,1", "line 3,12 12,3", "line 2,11 11,2"],
    "dim_radius": ["circle 6.5,6.5 6.5,1", "line 6.5,6.5 11,2"],
    "dim_diameter": ["circle 6.5,6.5 6.5,1", "line 2,11 11,2"],
    "dim_arc": ["arc 1,2 12,13 180,360", "line 1,4 1,8", "line 12,4 12,8"],
    "dim_angle": ["line 1,12 12,12", "line 1,12 10,1", "arc -6,5 8,19 300,360"],
    "dim_chamfer": ["polyline 1,12 1,5 5,1 12,1", "line 3,3 8,8"],
    "leader": ["line 1,1 8,8", "line 8,8 13,8", "polyline 1,5 1,1 5,1"],
    "balloon": ["circle 9,4.5 9,1", "line 1,12 6.5,7"],
    "marker": ["polygon 6.5,1 12,11 1,11"],
    "guide_h": ["dash line 0,6 13,6"],
    "guide_v": ["dash line 6,0 6,13"],
    "guide_cross": ["dash line 0,6 13,6", "dash line 6,0 6,13"],
    "guide_slant": ["dash line 0,13 13,0"],
    "copy": ["rectangle 1,1 8,8", "rectangle 5,5 12,12"],
    "move": ["line 6.5,0 6.5,13", "line 0,6.5 13,6.5", "polyline 4,3 6.5,0 9,3", "polyline 4,10 6.5,13 9,10",
             "polyline 3,4 0,6.5 3,9", "polyline 10,4 13,6.5 10,9"],
    "rotate": ["arc 1,1 12,12 0,270", "polyline 9,2 12,6 13,2"],
    "mirror_h": ["dash line 0,6.5 13,6.5", "polygon 3,4 10,4 6.5,0", "polygon 3,9 10,9 6.5,13"],
    "mirror_v": ["dash line 6.5,0 6.5,13", "polygon 4,3 4,10 0,6.5", "polygon 9,3 9,10 13,6.5"],
    "mirror_2pt": ["dash line 0,13 13,0", "polygon 1,1 6,1 1,6", "polygon 12,12 7,12 12,7"],
    "erase": ["fill black polygon 1,9 7,3 12,8 6,13"],
    "end_move": ["line 1,12 8,5", "rectangle 7,4 9,6", "polyline 9,1 12,1 12,4"],
    "deskew_h": ["line 0,12 13,12", "line 0,10 13,5"],
    "deskew_v": ["line 1,0 1,13", "line 3,0 8,13"],
    "correct": ["rectangle 1,1 12,12", "line 4,4 9,9", "line 9,4 4,9"],
    "grid_points": ["line 0,4 13,4", "line 0,9 13,9", "line 4,0 4,13", "line 9,0 9,13"],
    "measure": ["rectangle 0,4 13,9", "line 3,4 3,6", "line 6,4 6,7", "line 9,4 9,6"],
    "pick": ["polygon 1,1 1,11 4,8 7,13 9,12 6,7 10,7"],
    "three_points": ["rectangle 1,10 3,12", "rectangle 10,10 12,12", "rectangle 5,1 7,3"],
    "distance": ["line 1,6.5 12,6.5", "line 1,3 1,10", "line 12,3 12,10"],
    "angle3": ["line 1,12 12,12", "line 1,12 9,1", "rectangle 8,0 10,2", "rectangle 11,11 13,13"],
    "zoom": ["circle 5,5 5,0.5", "line 8,8 13,13", "line 9,8 13,12"],
    "dxf": ["polygon 2,0 9,0 12,3 12,13 2,13", "line 4,6 10,6", "line 4,9 10,9"],
    "join": ["line 0,10 6,10", "line 8,10 13,3", "rectangle 6,9 8,11"],
    "clipboard": ["rectangle 1,2 12,13", "fill black rectangle 4,0 9,3"],
    "corner": ["polyline 1,1 1,7", "arc 1,1 13,13 180,270", "line 7,13 13,13"],
    "select_line": ["dash line 1,12 12,1"],
    "select_polygon": ["dash polygon 6,1 12,5 10,12 3,12 1,5"],
    "select_rect": ["dash rectangle 1,2 12,11"],
    "select_object": ["polygon 2,1 2,12 5,9 8,13 10,12 7,8 11,8"],
    "select_arc": ["dash arc 1,2 12,13 180,360"],
    "select_circle": ["dash circle 6.5,6.5 6.5,1"],
    "select_cross": ["dash line 1,1 12,12", "line 1,12 12,1"],
}


def shifted(primitive):
    """The primitive with its points moved onto the picture's corner."""
    name, *args = primitive.split(" ")
    out = []
    for i, a in enumerate(args):
        if "," in a and not (name in ("arc", "ellipse") and i == len(args) - 1) and \
                not (name == "ellipse" and i == 1):
            x, y = a.split(",")
            a = f"{float(x) + OX:g},{float(y) + OY:g}"
        out.append(a)
    return " ".join([name] + out)


def draw(name, primitives):
    cmd = ["convert", "-size", "32x32", "xc:none"]
    # The cross hair, black on a white rim, with a gap round the hot spot.
    for width, colour in ((3, "white"), (1, "black")):
        cmd += ["-stroke", colour, "-strokewidth", str(width), "-fill", "none", "-draw",
                f"line {HOT},0 {HOT},{HOT - 3} line {HOT},{HOT + 3} {HOT},{OY - 2} "
                f"line 0,{HOT} {HOT - 3},{HOT} line {HOT + 3},{HOT} {OX - 2},{HOT}"]
    cmd += ["-stroke", "none", "-fill", "white", "-draw", f"rectangle {OX - 1},{OY - 1} 31,31"]
    for p in primitives:
        dash, fill = False, "none"
        if p.startswith("dash "):
            p, dash = p[5:], True
        if p.startswith("fill black "):
            p, fill = p[11:], "black"
        primitive = ("stroke-dasharray 2 2 " if dash else "") + shifted(p)
        cmd += ["-stroke", "black", "-strokewidth", "1", "-fill", fill, "-draw", primitive]
    cmd += ["-define", "png:exclude-chunks=date,time", f"PNG32:{name}.png"]
    subprocess.run(cmd, check=True)


if __name__ == "__main__":
    for picture, primitives in PICTURES.items():
        draw(picture, primitives)
