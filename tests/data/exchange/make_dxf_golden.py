#!/usr/bin/env python3
"""Builds the golden DXF section files from the documented texts of the DXF
writer (file frame, HEADER, CLASSES, TABLES, BLOCKS, OBJECTS), independently
of the writer's code. Run from this folder; it rewrites
r14_sections.dxf and r12_sections.dxf. Every line end is CR LF."""

import datetime

LT_NAMES = ["CONTINUOUS", "HIDDEN", "DOT", "DASHDOT", "DIVIDE", "DASHED", "CENTER", "PHANTOM",
            "BORDER2", "HIDDENX2", "DOTX2", "DASHDOTX2", "DIVIDEX2", "DASHEDX2", "CENTERX2", "PHANTOMX2"]
LT_PATTERNS = [
    ("\n 70\n    64\n  3\nSolid line\n", " 72\n    65\n 73\n     0\n 40\n0.0\n"),
    ("\n 70\n    64\n  3\n_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _\n",
     " 72\n    65\n 73\n     2\n 40\n1.5\n 49\n1.0\n 49\n-0.5\n"),
    ("\n 70\n    64\n  3\n...............................................\n",
     " 72\n    65\n 73\n     2\n 40\n1.5\n 49\n0.5\n 49\n-1.0\n"),
    ("\n 70\n    64\n  3\n__ . __ . __ . __ . __ . __ . __ . __ . __ . __\n",
     " 72\n    65\n 73\n     4\n 40\n8.5\n 49\n6.0\n 49\n-1.0\n 49\n0.5\n 49\n-1.0\n"),
    ("\n 70\n    64\n  3\n__ . . __ . . __ . . __ . . __ . . __ . . __\n",
     " 72\n    65\n 73\n     6\n 40\n10.0\n 49\n6.0\n 49\n-1.0\n 49\n0.5\n 49\n-1.0\n 49\n0.5\n 49\n-1.0\n"),
    ("\n 70\n    64\n  3\n__ __ __ __ __ __ __ __ __ __ __ __ __ __ __\n",
     " 72\n    65\n 73\n     2\n 40\n3.0\n 49\n2.0\n 49\n-1.0\n"),
    ("\n 70\n    64\n  3\n____ _ ____ _ ____ _ ____ _ ____ _ ____ _ ____\n",
     " 72\n    65\n 73\n     4\n 40\n24.0\n 49\n20.0\n 49\n-1.0\n 49\n2.0\n 49\n-1.0\n"),
    ("\n 70\n    64\n  3\n_____ _ _ _____ _ _ _____ _ _ _____ _ _ ____\n",
     " 72\n    65\n 73\n     6\n 40\n27.0\n 49\n20.0\n 49\n-1.0\n 49\n2.0\n 49\n-1.0\n 49\n2.0\n 49\n-1.0\n"),
]


def date_value(utc):
    local = utc + datetime.timedelta(hours=9)
    days = (local.date() - datetime.date(1981, 1, 1)).days
    return days + 2444606.000000005


def header(acadver, u, s, W, H, x1, y1, x2, y2, date):
    f10 = lambda v: "%.10f" % v
    f6 = lambda v: "%f" % v
    h = "  0\nSECTION\n  2\nHEADER\n  9\n"
    h += "$ACADVER\n  1\n%s\n  9\n" % acadver
    h += "$INSBASE\n 10\n%s\n 20\n%s\n  9\n" % (f10(x1 * u * s), f10((H - y2) * u * s))
    h += "$DWGCODEPAGE\n  3\ndos932\n  9\n"
    h += "$EXTMIN\n 10\n%s\n 20\n%s\n  9\n" % (f10(x1 * u * s), f10((H - y2) * u * s))
    h += "$EXTMAX\n 10\n%s\n 20\n%s\n  9\n" % (f10(x2 * u * s), f10((H - y1) * u * s))
    h += "$LIMMIN\n 10\n0.0\n 20\n0.0\n  9\n"
    h += "$LIMMAX\n 10\n%s\n 20\n%s\n  9\n" % (f10(W * u * s), f10(H * u * s))
    h += "$VIEWCTR\n 10\n%s\n 20\n%s\n  9\n$VIEWSIZE\n 40\n%s\n  9\n" % (f10(0), f10(0), f10(0))
    h += "$SNAPMODE\n 70\n     0\n  9\n$SNAPUNIT\n 10\n20.0\n 20\n20.0\n  9\n"
    h += "$SNAPBASE\n 10\n%s\n" % f6(0) + " 20\n%s\n  9\n" % f6(0)
    h += "$SNAPANG\n 50\n0.0\n  9\n"
    h += "$SNAPSTYLE\n 70\n     0\n  9\n$SNAPISOPAIR\n 70\n     0\n  9\n"
    h += "$GRIDMODE\n 70\n     0\n  9\n$GRIDUNIT\n" + " 10\n%s\n" % f6(10 * u) + " 20\n%s\n  9\n" % f6(10 * u)
    h += "$ORTHOMODE\n 70\n     0\n  9\n$REGENMODE\n 70\n     0\n  9\n"
    h += "$FILLMODE\n 70\n     1\n  9\n$QTEXTMODE\n 70\n     0\n  9\n"
    h += "$DRAGMODE\n 70\n     2\n  9\n$LTSCALE\n 40\n%s\n  9\n" % f10(1 / s)
    h += "$OSMODE\n 70\n     0\n  9\n$ATTMODE\n 70\n     1\n  9\n"
    h += "$TEXTSIZE\n 40\n%s\n  9\n" % f6(5 * u)
    h += "$TRACEWID\n 40\n0.05\n  9\n$TEXTSTYLE\n  7\nSTANDARD\n  9\n"
    h += "$CLAYER\n  8\n%d\n  9\n" % 1
    h += "$CELTYPE\n  6\n%s\n  9\n" % "BYLAYER"
    h += "$CECOLOR\n  62\n%d\n  9\n" % 7
    h += "$DIMSCALE\n 40\n%s\n  9\n" % f10(1 / s)
    h += "$DIMASZ\n 40\n%s\n  9\n" % f10(5 * u)
    h += "$DIMEXO\n 40\n%s\n  9\n" % f10(1 * u)
    h += "$DIMDLI\n 40\n%s\n  9\n" % f6(10 * u)
    h += "$DIMRND\n 40\n0.0\n  9\n" + "$DIMDLE\n 40\n0.0\n  9\n"
    h += "$DIMEXE\n 40\n%s\n  9\n" % f10(1 * u)
    h += "$DIMTP\n 40\n0.0\n  9\n$DIMTM\n 40\n0.0\n  9\n"
    h += "$DIMTXT\n 40\n%s\n  9\n" % f6(5 * u)
    h += "$DIMCEN\n 40\n0.09\n  9\n$DIMTSZ\n 40\n0.0\n  9\n"
    h += "$DIMTOL\n 70\n     0\n  9\n$DIMLIM\n 70\n     0\n  9\n"
    h += "$DIMTIH\n 70\n     0\n  9\n$DIMTOH\n 70\n     0\n  9\n"
    h += "$DIMSE1\n 70\n     0\n  9\n$DIMSE2\n 70\n     0\n  9\n"
    h += "$DIMTAD\n 70\n     1\n  9\n$DIMZIN\n 70\n     0\n  9\n"
    h += "$DIMBLK\n  1\n\n  9\n$DIMASO\n 70\n     1\n  9\n"
    h += "$DIMSHO\n 70\n     0\n  9\n$DIMPOST\n  1\n\n  9\n"
    h += "$DIMAPOST\n  1\n\n  9\n$DIMALT\n 70\n     0\n  9\n"
    h += "$DIMALTD\n 70\n%6d\n  9\n" % 3
    h += "$DIMCLRD\n 70\n%6d\n  9\n" % 1 + "$DIMCLRE\n 70\n%6d\n  9\n" % 1
    h += "$DIMCLRT\n 70\n%6d\n  9\n" % 1
    h += "$DIMALTF\n 40\n25.4\n  9\n$DIMLFAC\n 40\n1.0\n  9\n"
    h += "$DIMTOFL\n 70\n     0\n  9\n$DIMTVP\n 40\n0.0\n  9\n"
    h += "$DIMTIX\n 70\n     0\n  9\n$DIMSOXD\n 70\n     0\n  9\n"
    h += "$DIMSAH\n 70\n     0\n  9\n$LUNITS\n 70\n     2\n  9\n"
    h += "$LUPREC\n 70\n     4\n  9\n$AXISMODE\n 70\n     0\n  9\n"
    h += "$AXISUNIT\n 10\n0.0\n 20\n0.0\n  9\n$SKETCHINC\n 40\n0.1\n  9\n"
    h += "$FILLETRAD\n 40\n0.0\n  9\n$AUNITS\n 70\n" + "     0\n" + "  9\n"
    h += "$AUPREC\n 70\n     0\n  9\n$MENU\n  1\nACAD\n  9\n"
    h += "$ELEVATION\n 40\n0.0\n  9\n$THICKNESS\n 40\n0.0\n  9\n"
    h += "$VIEWDIR\n 10\n0.0\n 20\n0.0\n 30\n1.0\n  9\n$LIMCHECK\n 70\n     0\n  9\n"
    h += "$BLIPMODE\n 70\n     1\n  9\n$CHAMFERA\n 40\n0.0\n  9\n"
    h += "$CHAMFERB\n 40\n0.0\n  9\n$FASTZOOM\n 70\n     1\n  9\n"
    h += "$SKPOLY\n 70\n     0\n  9\n"
    h += "$TDCREATE\n 40\n%s\n  9\n" % f10(date)
    h += "$TDUPDATE\n 40\n%s\n  9\n" % f10(date)
    h += "$TDINDWG\n 40\n0.0000000000\n  9\n$TDUSRTIMER\n 40\n0.0000000000\n  9\n$USRTIMER\n 70\n     1\n  9\n"
    h += "$ANGBASE\n 50\n0.0\n  9\n$ANGDIR\n 70\n     0\n  9\n"
    h += "$PDMODE\n 70\n     65\n  9\n$PDSIZE\n 40\n0.2\n  9\n"
    h += "$PLINEWID\n 40\n0.0\n  9\n$COORDS\n 70\n     2\n  9\n"
    h += "$USERI1\n 70\n     0\n  9\n$USERI2\n 70\n     0\n  9\n"
    h += "$USERI3\n 70\n     0\n  9\n$USERI4\n 70\n     0\n  9\n"
    h += "$USERI5\n 70\n     0\n  9\n$USERR1\n 40\n0.0\n  9\n"
    h += "$USERR2\n 40\n0.0\n  9\n$USERR3\n 40\n0.0\n  9\n"
    h += "$USERR4\n 40\n0.0\n  9\n$USERR5\n 40\n0.0\n  0\nENDSEC\n"
    return h


def classes():
    c = "  0\nSECTION\n  2\nCLASSES\n"
    for rec, name, flags, p280, p281 in [("RASTERVARIABLES", "AcDbRasterVariables", 0, 0, 0),
                                         ("IMAGEDEF", "AcDbRasterImageDef", 0, 0, 0),
                                         ("IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", 1, 0, 0),
                                         ("IMAGE", "AcDbRasterImage", 127, 0, 1)]:
        c += "  0\nCLASS\n  1\n%s\n  2\n%s\n  3\nISM\n 90\n%9d\n280\n%6d\n281\n%6d\n" % (rec, name, flags, p280, p281)
    return c + "  0\nENDSEC\n"


def tables(n, entries):
    t = "  0\nSECTION\n  2\nTABLES\n"
    t += "  0\nTABLE\n  2\nLTYPE\n 70\n    16\n"
    for k in range(16):
        d, p = LT_PATTERNS[k % 8]
        t += "  0\nLTYPE\n  2\n" + LT_NAMES[k] + d + p
    t += "  0\nENDTAB\n"
    t += "  0\nTABLE\n  2\nLAYER\n 70\n  %d\n" % n
    t += "  0\nLAYER\n  2\n0\n 70\n    64\n 62\n     7\n  6\n" + "%s\n" % "CONTINUOUS"
    t += "  0\nLAYER\n  2\n1\n 70\n    64\n 62\n     7\n  6\n" + "%s\n" % "CONTINUOUS"
    for e in entries:
        t += "  0\nLAYER\n  2\n%s\n 70\n    64\n 62\n     7\n  6\n%s\n" % (e, "CONTINUOUS")
    t += "  0\nENDTAB\n"
    t += "  0\nTABLE\n  2\nSTYLE\n 70\n     1\n" + "  0\nSTYLE\n  2\nSTANDARD\n 70\n    64\n 40\n0.0\n 41\n1.0\n"
    t += " 71\n     0\n 42\n%f\n  3\nTXT\n  4\nBIGFONT\n 50\n0.0\n" % 5.0 + "  0\nENDTAB\n"
    t += "  0\nTABLE\n  2\nVIEW\n 70\n     0\n  0\nENDTAB\n" + "  0\nENDSEC\n"
    return t


def blocks_start(u):
    b = "  0\nSECTION\n  2\nBLOCKS\n"
    b += "  0\nBLOCK\n  8\n0\n  2\nCI\n 70\n   0\n 10\n0.0\n 20\n0.0\n"
    b += "  0\nCIRCLE\n  8\n0\n  62\n0\n 10\n0.0\n 20\n0.0\n 40\n%.10f\n" % (0.1666666666 * u)
    b += "  0\nENDBLK\n  8\n%d\n" % 0
    return b


def objects(N, pw, ph, mx, my):
    o = "  0\nSECTION\n  2\nOBJECTS\n"
    o += "  0\nDICTIONARY\n  5\n%X\n" % 0x100 + "100\nAcDbDictionary\n"
    o += "  3\nACAD_GROUP\n350\n%X\n" % 0x101 + "  3\nACAD_MLINESTYLE\n350\n%X\n" % 0x500
    o += "  3\nACAD_IMAGE_VARS\n350\n%X\n" % 0x400 + "  3\nACAD_IMAGE_DICT\n350\n%X\n" % 0x103
    o += "  0\nDICTIONARY\n  5\n%X\n" % 0x103 + "102\n{ACAD_REACTORS\n330\n%X\n102\n}\n100\nAcDbDictionary\n" % 0x100
    o += "  3\n%s\n350\n%X\n" % (N.upper(), 0x200)
    o += "  0\nMLINESTYLE\n  5\n%X\n" % 0x600 + "102\n{ACAD_REACTORS\n330\n%X\n102\n}\n" % 0x500
    o += ("100\nAcDbMlineStyle\n  2\nSTANDARD\n 70\n     0\n  3\n\n 62\n   256\n 51\n90.0\n 52\n90.0\n 71\n     2\n"
          " 49\n0.5\n 62\n   256\n  6\nBYLAYER\n 49\n-0.5\n 62\n   256\n  6\nBYLAYER\n")
    o += "  0\nIMAGEDEF\n  5\n%X\n102\n{ACAD_REACTORS\n330\n%X\n330\n%X\n102\n}\n" % (0x200, 0x103, 0x300)
    o += "100\nAcDbRasterImageDef\n 90\n        0\n" + "  1\n.\\%s.tif\n" % N
    o += " 10\n%f\n 20\n%f\n 11\n%f\n 21\n%f\n" % (pw, ph, mx, my) + "280\n     1\n281\n     5\n"
    o += "  0\nIMAGEDEF_REACTOR\n  5\n%X\n" % 0x300 + "100\nAcDbRasterImageDefReactor\n 90\n        2\n330\n0\n"
    o += "  0\nDICTIONARY\n  5\n%X\n" % 0x500 + "102\n{ACAD_REACTORS\n330\n%X\n102\n}\n100\nAcDbDictionary\n" % 0x100
    o += "  0\nDICTIONARY\n  5\n%X\n" % 0x102 + "102\n{ACAD_REACTORS\n330\n%X\n102\n}\n" % 0x100
    o += "100\nAcDbDictionary\n3\nSTANDARD\n350\n%X\n" % 0x600
    o += "  0\nRASTERVARIABLES\n  5\n%X\n" % 0x400 + "102\n{ACAD_REACTORS\n330\n%X\n102\n}\n" % 0x100
    o += "100\nAcDbRasterVariables\n 90\n          0\n 70\n     1\n 71\n     1\n 72\n     0\n"
    return o + "  0\nENDSEC\n"


def crlf(s):
    return s.replace("\n", "\r\n").encode("cp932")


date = date_value(datetime.datetime(1981, 1, 1, 0, 0, 0))

# Release 14: millimetres, scale 1, layer split by layer names with names,
# groups as blocks, one raster image. Sheet 297 x 210; the drawing is a line
# (10,20)-(100,20) and a group of two lines (200,150)-(250,150)-(250,190), so
# the bounds are 10, 20, 250, 190. Layers "図面" (active), "", "寸法".
H = 210.0
r14 = header("AC1014", 1.0, 1.0, 297.0, H, 10.0, 20.0, 250.0, 190.0, date)
r14 += classes()
r14 += tables(5, ["図面", "3", "寸法"])
r14 += blocks_start(1.0)
# The group's block: its base point is the group's lower-left corner in millimetres;
# its two LINE records (release 14 headers: subclass markers, layer "図面", line type, colour 1).
r14 += "  0\nBLOCK\n  8\n%s\n  2\n%s\n  3\n%s\n 10\n%.10f\n 20\n%.10f\n" % ("図面", "Group0", "Group0", 200.0, H - 190.0)
for (ax, ay, bx, by) in [(200, 150, 250, 150), (250, 150, 250, 190)]:
    r14 += "  0\nLINE\n100\nAcDbEntity\n  8\n図面\n  6\nCONTINUOUS\n 62\n1\n100\nAcDbLine\n"
    r14 += " 10\n%.10f\n 20\n%.10f\n 30\n0.0\n 11\n%.10f\n 21\n%.10f\n 31\n0.0\n" % (ax, H - ay, bx, H - by)
r14 += "  0\nENDBLK\n  8\n%s\n" % "図面"
r14 += "  0\nENDSEC\n"
# (the ENTITIES section is left out of the golden file)
mx = my = 0.127
r14 += objects("Plan", 297 / mx, 210 / my, mx, my)
r14 += "  0\nEOF\n"
open("r14_sections.dxf", "wb").write(crlf(r14))

# Release 12J: inches, layer split by entity kinds without names, no options.
# Sheet 297 x 254; the drawing is the line (10,20)-(100,20).
H = 254.0
u = 0.03937007874015748
r12 = header("AC1009", u, 1.0, 297.0, H, 10.0, 20.0, 100.0, 20.0, date)
r12 += tables(6, ["2", "3", "4", "5"])
r12 += blocks_start(u)
r12 += "  0\nENDSEC\n"
r12 += "  0\nEOF\n"
open("r12_sections.dxf", "wb").write(crlf(r12))

# Release 14 with the raster option on but no image listed (the export chose
# no raster output): the classes stay; the objects, which would have no root
# dictionary without the image, are left out. Layer split 0 without names,
# sheet 297 x 210, the line (10,20)-(100,20).
H = 210.0
r14n = header("AC1014", 1.0, 1.0, 297.0, H, 10.0, 20.0, 100.0, 20.0, date)
r14n += classes()
r14n += tables(3, ["2"])
r14n += blocks_start(1.0)
r14n += "  0\nENDSEC\n"
r14n += "  0\nEOF\n"
open("r14_raster_no_image.dxf", "wb").write(crlf(r14n))
