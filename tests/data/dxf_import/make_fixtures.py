#!/usr/bin/python3
# Writes the DXF import fixtures of this folder with ezdxf. Run it with
# Debian's system Python, which has ezdxf (python3-ezdxf), not the first
# python3 on the PATH:  /usr/bin/python3 make_fixtures.py
import os
import ezdxf

here = os.path.dirname(os.path.abspath(__file__))


def save(doc, name):
    # Fixed handles and no time stamps would need more than ezdxf offers;
    # the tests read values, never bytes, so a rerun is harmless.
    doc.saveas(os.path.join(here, name))


# "図面" in an R12 file written in code page 932.
doc = ezdxf.new("R12")
doc.header["$DWGCODEPAGE"] = "ANSI_932"
doc.encoding = "cp932"  # else ezdxf writes \U+ escapes
doc.modelspace().add_text("図面", dxfattribs={"height": 3.5, "insert": (1, 2)})
save(doc, "text_r12_ansi932.dxf")

# The same text in an R2018 file (UTF-8).
doc = ezdxf.new("R2018")
doc.modelspace().add_text("図面", dxfattribs={"height": 3.5, "insert": (1, 2)})
save(doc, "text_r2018.dxf")

# R2000: a closed LWPOLYLINE with bulges and an elevation.
doc = ezdxf.new("R2000")
pl = doc.modelspace().add_lwpolyline([(0, 0, 0, 0, 0.5), (10, 0, 0, 0, -1.0), (10, 10, 0, 0, 0), (0, 10)],
                                     format="xyseb", close=True)
pl.dxf.elevation = 2.5
save(doc, "lwpolyline_r2000.dxf")

# R2000: an INSERT (scale 2, rotation 90) of a block holding one LINE, and a
# block nested one level deeper (inserted at (100, 0) inside "OUTER").
doc = ezdxf.new("R2000")
inner = doc.blocks.new("INNER", base_point=(1, 1))
inner.add_line((1, 1), (6, 1))
outer = doc.blocks.new("OUTER")
outer.add_blockref("INNER", (100, 0))
msp = doc.modelspace()
msp.add_blockref("INNER", (50, 50), dxfattribs={"xscale": 2, "yscale": 2, "rotation": 90})
msp.add_blockref("OUTER", (0, 200))
save(doc, "insert_r2000.dxf")

# R2010: a two-line MTEXT with formatting codes.
doc = ezdxf.new("R2010")
doc.modelspace().add_mtext("{\\fArial|b0;AB}\\PC\\~D", dxfattribs={"char_height": 2.0, "insert": (10, 20)})
save(doc, "mtext_r2010.dxf")

# R2000: a layer that is off (negative colour), a line type with three
# dash lengths, lines on both layers and "HIDDEN2" from ezdxf's set.
doc = ezdxf.new("R2000", setup=True)
doc.layers.add("OFF", color=7).off()
doc.layers.add("ON", color=7)
doc.linetypes.add("THREE", pattern=[6.0, 3.0, -2.0, 1.0], description="three dashes")
msp = doc.modelspace()
msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "OFF"})
msp.add_line((0, 5), (10, 5), dxfattribs={"layer": "ON", "linetype": "HIDDEN2"})
msp.add_line((0, 9), (10, 9), dxfattribs={"layer": "ON"})
save(doc, "layers_r2000.dxf")

# The screen checks' drawing: a 40 x 30 mm frame with a diagonal, the base
# point at its lower left corner.
doc = ezdxf.new("R2010")
doc.header["$INSBASE"] = (0, 0, 0)
doc.header["$EXTMIN"] = (0, 0, 0)
doc.header["$EXTMAX"] = (40, 30, 0)
msp = doc.modelspace()
msp.add_lwpolyline([(0, 0), (40, 0), (40, 30), (0, 30)], close=True)
msp.add_line((0, 0), (40, 30))
save(doc, "frame_r2010.dxf")
doc.saveas(os.path.join(here, "frame_r2010_bin.dxf"), fmt="bin")  # and as binary DXF

# R2018 as ezdxf writes it without extents ($EXTMIN 1e20, $EXTMAX -1e20): a
# closed 40 x 10 stadium whose closing segment is a half circle, a line whose
# line type comes from its layer (DASHED), texts with %% control codes, and
# kinds the import leaves out: ELLIPSE, SPLINE, HATCH, two POINTs, a
# DIMENSION and an INSERT with an ATTRIB (its block holds a circle).
doc = ezdxf.new("R2018", setup=True)
doc.layers.add("DASH", color=7, linetype="DASHED")
msp = doc.modelspace()
msp.add_lwpolyline([(0, 0, 0, 0, 0), (40, 0, 0, 0, 1), (40, 10, 0, 0, 0), (0, 10, 0, 0, 1)], format="xyseb",
                   close=True)
msp.add_line((0, 20), (50, 20), dxfattribs={"layer": "DASH"})
msp.add_text("%%p0.1", dxfattribs={"height": 3.5, "insert": (0, 30)})
msp.add_text("%%c10 45%%d %%uU%%u", dxfattribs={"height": 3.5, "insert": (20, 30)})
msp.add_ellipse((70, 5), major_axis=(10, 0), ratio=0.5)
msp.add_spline([(60, 20), (65, 25), (70, 20), (75, 25)])
hatch = msp.add_hatch(color=2)
hatch.paths.add_polyline_path([(60, 30), (70, 30), (70, 35), (60, 35)], is_closed=True)
msp.add_point((80, 40))
msp.add_point((81, 40))
msp.add_linear_dim(base=(0, -10), p1=(0, 0), p2=(40, 0)).render()
tag = doc.blocks.new("TAG")
tag.add_attdef("NO", (0, 0), dxfattribs={"height": 2.5})
tag.add_circle((0, 0), 1)
msp.add_blockref("TAG", (90, 0)).add_attrib("NO", "A1", (90, 0), dxfattribs={"height": 2.5})
save(doc, "asdrawn_r2018.dxf")

# R2018 without extents: a line, a circle, a text and a block inserted at
# twice its size, which together reach from (10, 5) to (60, 32), the
# text's characters to 34.5.
doc = ezdxf.new("R2018")
box = doc.blocks.new("BOX")
box.add_line((0, 0), (5, 0))
msp = doc.modelspace()
msp.add_line((10, 5), (50, 5))
msp.add_circle((30, 20), 10)
msp.add_text("A", dxfattribs={"height": 2.5, "insert": (12, 32)})
msp.add_blockref("BOX", (50, 10), dxfattribs={"xscale": 2, "yscale": 2})
save(doc, "noextents_r2018.dxf")

# One drawing for each of R12, R2000 and R2018, saved as ASCII DXF
# ("same_<release>.dxf") and as binary DXF ("same_<release>_bin.dxf"): R12
# in code page 932, layers with line types, xdata of every kind (a binary
# chunk from R2000 on), a block inserted mirrored and as a 3 x 2 array, a
# closed POLYLINE with bulges and, from R2000 on, an LWPOLYLINE with a true
# colour and a line weight, an MTEXT and an ELLIPSE.
for release in ("R12", "R2000", "R2018"):
    doc = ezdxf.new(release)
    if release == "R12":
        doc.header["$DWGCODEPAGE"] = "ANSI_932"
        doc.encoding = "cp932"
    doc.header["$INSBASE"] = (1.25, -2.5, 0)
    doc.linetypes.add("DASHED", pattern=[0.75, 0.5, -0.25], description="Dashed __ __ __")
    doc.linetypes.add("HIDDEN2", pattern=[0.1875, 0.125, -0.0625], description="Hidden (.5x) _ _ _")
    doc.layers.add("OFF", color=3).off()
    doc.layers.add("PARTS", color=5, linetype="DASHED")
    doc.appids.new("TRACEWRIGHT")
    block = doc.blocks.new("BOLT", base_point=(1, 1))
    block.add_circle((1, 1), 0.5)
    block.add_line((0, 1), (2, 1), dxfattribs={"layer": "0", "color": 0})
    msp = doc.modelspace()
    line = msp.add_line((0, 0), (123.456789012345, -1e-7), dxfattribs={"layer": "PARTS", "color": 1})
    xdata = [(1000, "note"), (1040, 2.5), (1070, -12), (1071, 70000), (1010, (1, 2, 3))]
    if release != "R12":
        xdata.append((1004, bytes(range(0, 256, 5))))
    line.set_xdata("TRACEWRIGHT", xdata)
    msp.add_line((5, 5), (6, 6), dxfattribs={"layer": "OFF", "linetype": "HIDDEN2", "color": 256})
    msp.add_circle((10, 10), 3.75, dxfattribs={"thickness": 2})
    msp.add_arc((20, 0), 5, 30, 300.5)
    msp.add_text("図面 A-1", dxfattribs={"height": 3.5, "insert": (1, 2), "rotation": 15, "width": 0.8})
    msp.add_polyline2d([(0, 0, 0, 0, 0.5), (10, 0, 0, 0, -1), (10, 10)], format="xyseb", close=True)
    msp.add_blockref("BOLT", (50, 50), dxfattribs={"xscale": 2, "yscale": -2, "rotation": 90})
    msp.add_blockref("BOLT", (0, 100), dxfattribs={"column_count": 3, "row_count": 2, "column_spacing": 10,
                                                   "row_spacing": 5})
    msp.add_point((7, 8))
    if release != "R12":
        msp.add_lwpolyline([(0, 0, 0, 0, 0.25), (5, 0), (5, 5)], format="xyseb",
                           dxfattribs={"elevation": 1.5, "true_color": 0x123456, "lineweight": 35})
        msp.add_mtext("第一行\\P{\\fArial|b1;second}", dxfattribs={"char_height": 2.0, "insert": (30, 40)})
        msp.add_ellipse((70, 5), major_axis=(10, 0), ratio=0.5)
    name = "same_" + release.lower()
    save(doc, name + ".dxf")
    doc.saveas(os.path.join(here, name + "_bin.dxf"), fmt="bin")
