#include "toolbars/command_images.h"

#include <QGuiApplication>
#include <QImage>

#include "toolbars/command_images_draw.h"

namespace tw::toolbars {

namespace {

// Shared pieces. Colours: k black for what exists, b blue for what the
// command makes, r red for picked points and motion, c cyan for guide
// lines, m magenta for what gets selected, d/l grey for raster and ghosts.
#define PAGE "k k;f w;P 3 1 9 1 12 4 12 14 3 14;L 9 1 9 4 12 4;"
#define FLOPPY "k k;f n;R 2 2 13 13;k w;F 5 3 10 6;F 4 9 11 12;k n;F 8 3 9 5;"
#define LENS "k k;f e;E 1 1 10 10;f -;k h;w 2;L 9 9 13 13;w 1;k k;"
#define STACK "k k;f b;P 1 11 8 8 15 11 8 14;f g;P 1 8 8 5 15 8 8 11;f y;P 1 5 8 2 15 5 8 8;f -;"
#define CURSOR "k k;f w;P 0 0 0 9 2 7 4 11 5 10 3 6 6 6;f -;"
#define PENCIL "k h;w 2;L 14 2 9 7;w 1;k k;D 8 8 7 9 15 1;"
#define FUNNEL "k k;f e;P 1 1 14 1 9 7 9 13 6 14 6 7;f -;"
#define LINETYPES "k k;L 1 3 14 3;s 1;L 1 7 14 7;s 0;D 1 11 2 11 3 11 5 11 7 11 8 11 9 11 11 11 13 11 14 11;"
#define ARC "k b;A 2 3 13 14 -20 220;"
#define CIRCLE "k b;E 2 2 13 13;"
#define CENTRE "k r;M 7 8;"
#define ENDS "k r;M 3 11 12 11;"
#define TANGENT_TOP "k k;L 0 1 15 1;"
#define TANGENT_LEFT "k k;L 0 0 0 15;"
#define TANGENT_RIGHT "k k;L 15 0 15 15;"
#define HDIM_ARROWS "D 3 7 3 9 4 6 4 10 12 7 12 9 11 6 11 10;"
#define GUIDE "k c;s 1;"
#define SHAPE_L "P 1 2 6 2 6 5 4 5 4 9 1 9;"
#define SHAPE_R "P 9 6 14 6 14 13 12 13 12 9 9 9;"
#define GHOST "k l;s 1;"
#define RING "k g;A 1 1 14 14 135 270;"
#define LINE_END "k b;L 1 14 9 6;k r;M 9 6;"

// One recipe per image index, in the order of the command image list.
const char* const kRecipes[kCommandImageCount] = {
    // 0 new, open, save, temporary save, restore
    PAGE,
    "k k;f y;P 1 3 5 3 6 4 13 4 13 13 1 13;f o;P 1 13 3 7 15 7 13 13;",
    FLOPPY,
    FLOPPY "k r;f w;E 8 8 15 15;L 11 9 11 12 13 12;",
    PAGE "k g;w 2;A 5 6 14 15 90 180;w 1;f g;P 8 3 8 9 11 6;",
    // 5 print, print preview, cut, delete, erase
    "k k;f w;R 4 1 11 6;f l;R 1 5 14 11;f w;R 4 9 11 14;k g;D 12 7;k d;L 5 11 10 11;L 5 12 9 12;",
    PAGE "k k;f e;E 5 5 11 11;f -;k h;w 2;L 11 11 14 14;",
    "k k;E 1 10 5 14;E 10 10 14 14;L 4 10 11 1;L 11 10 4 1;k r;D 7 6;",
    "k r;w 2;L 3 3 12 12;L 12 3 3 12;",
    "k k;f m;P 1 10 8 3 14 9 7 15;f w;P 1 10 4 7 10 13 7 15;k l;L 0 15 15 15;",
    // 10 paste, move and resize, edit text, undo, redo
    "k k;f h;R 1 2 11 14;f w;R 3 4 9 12;f l;R 4 1 8 3;" "k k;f w;R 7 6 15 15;k d;L 9 9 13 9;L 9 11 13 11;L 9 13 12 13;",
    "k k;s 1;R 3 3 12 12;s 0;k b;F 2 2 4 4;F 11 2 13 4;F 2 11 4 13;F 11 11 13 13;k r;V 8 8 14 14;",
    "k n;w 2;L 1 14 5 2 9 14;L 3 9 7 9;" PENCIL,
    "k b;w 2;A 3 4 13 14 0 180;w 1;f b;P 0 9 6 9 3 12;",
    "k b;w 2;A 2 4 12 14 0 180;w 1;f b;P 9 9 15 9 12 12;",
    // 15 group, ungroup, add DXF/DWG, object panel, fit all
    "k k;s 1;R 0 0 15 15;s 0;k b;f e;R 2 2 8 8;E 7 7 13 13;",
    "k k;s 1;R 0 0 9 9;R 6 6 15 15;s 0;k b;f e;R 2 2 7 7;E 8 8 13 13;",
    "k k;f w;R 0 3 15 15;k b;T 2 7 DXF;k g;w 2;L 12 0 12 5;L 10 2 15 2;",
    "k k;f w;R 1 1 14 14;k n;F 2 2 13 3;k d;L 3 6 12 6;L 3 8 12 8;L 3 10 12 10;L 3 12 9 12;",
    "k b;L 0 4 0 0 4 0;L 11 0 15 0 15 4;L 0 11 0 15 4 15;L 15 11 15 15 11 15;k k;f e;E 3 3 10 10;f -;k h;w 2;L 9 9 12 12;",
    // 20 zoom in, zoom out, zoom window, redraw, guide lines shown
    LENS "L 3 5 8 5;L 5 3 5 8;",
    LENS "L 3 5 8 5;",
    "k k;s 1;R 0 0 10 10;s 0;k k;f e;E 5 5 12 12;f -;k h;w 2;L 12 12 14 14;",
    "k g;w 2;A 1 1 14 14 20 140;A 1 1 14 14 200 140;w 1;V 2 3 1 7;V 13 12 14 8;",
    GUIDE "L 0 4 15 4;L 5 0 5 15;s 0;k k;f w;E 6 8 15 14;k k;F 10 10 11 12;",
    // 25 line width, line type, line type settings, layer, layer image
    "k k;L 1 2 14 2;F 1 5 14 6;F 1 9 14 11;F 1 13 14 15;",
    LINETYPES "k k;L 1 14 14 14;",
    "k k;f w;R 0 0 15 15;" LINETYPES "k r;F 10 12 14 14;",
    STACK,
    STACK "k w;P 4 5 8 3 12 5 8 7;k d;D 6 5 7 5 8 4 9 5 10 5 7 6 8 6;",
    // 30 layer add, delete, move, copy; distance
    STACK "k g;w 2;L 12 0 12 6;L 9 3 15 3;",
    STACK "k r;w 2;L 10 0 15 5;L 15 0 10 5;",
    STACK "k r;V 14 15 14 0;",
    "k k;f g;P 0 9 5 7 10 9 5 11;f y;P 0 6 5 4 10 6 5 8;k k;f g;P 5 12 10 10 15 12 10 14;f y;P 5 9 10 7 15 9 10 11;",
    "k k;f y;R 0 9 15 14;k k;L 2 9 2 11;L 5 9 5 10;L 8 9 8 11;L 11 9 11 10;L 14 9 14 11;k r;L 2 4 13 4;M 2 4 13 4;",
    // 35 three-point angle, vectorise figure, rasterise, vectorise text, recognise text
    "k k;L 14 13 2 13 12 2;k b;A -4 7 8 19 0 48;k r;M 2 13 14 13 12 2;",
    "k d;F 1 13 2 14;F 3 11 4 12;F 5 9 6 10;k r;V 5 13 9 13;k b;w 2;L 8 7 14 1;",
    "k b;w 2;L 1 14 6 9;w 1;k r;V 5 13 9 13;k d;F 9 5 10 6;F 11 3 12 4;F 13 1 14 2;",
    "k l;F 5 1 8 3;F 3 4 5 7;F 8 4 10 7;F 2 8 11 10;F 1 11 3 14;F 10 11 12 14;k b;L 1 14 6 1 11 14;L 3 9 9 9;",
    "k k;f w;R 0 2 15 13;k b;T 2 5 OCR;k r;L 1 11 14 11;",
    // 40 resize all data, edge edit, invert, multipoint correction, grid correction
    "k k;s 1;R 5 5 10 10;s 0;k r;V 5 5 0 0;V 10 10 15 15;V 10 5 15 0;V 5 10 0 15;",
    "k d;F 1 5 8 14;F 4 3 7 5;k w;D 8 5 8 6;" PENCIL,
    "k k;f w;R 0 0 15 15;F 0 0 7 15;k w;F 3 5 7 10;k k;F 8 5 12 10;",
    "k d;L 1 2 14 4;L 1 8 14 8;L 1 14 14 12;L 2 1 4 14;L 8 1 8 14;L 14 1 12 14;k r;M 2 2 14 4 2 14 13 12;",
    "k d;L 1 2 14 2;L 1 7 14 7;L 1 12 14 12;L 2 1 2 14;L 7 1 7 14;L 12 1 12 14;k r;M 2 2 12 2 2 12 12 12;",
    // 45 smoothing, horizontal correction, vertical correction, point mode, point mode settings
    "k l;L 1 13 1 10 4 10 4 7 7 7 7 4 10 4 10 1 14 1;k b;w 2;L 1 13 5 8 8 5 14 2;",
    "k d;w 2;L 1 10 14 4;k b;w 2;L 1 13 14 13;w 1;k r;V 14 5 14 11;",
    "k d;w 2;L 9 1 13 14;k b;w 2;L 2 1 2 14;w 1;k r;V 10 4 5 4;",
    "k k;L 7 0 7 4;L 7 10 7 15;L 0 7 4 7;L 10 7 15 7;k r;R 5 5 9 9;D 7 7;",
    "k k;L 5 0 5 3;L 5 7 5 10;L 0 5 3 5;L 7 5 10 5;k r;R 4 4 6 6;k k;f w;R 9 9 15 15;k g;L 10 12 12 14 14 10;",
    // 50 lines: continuous, single, point and tangent, two tangents, rectangle by two sides
    "k b;L 1 13 5 4 10 11 14 2;k r;M 1 13 5 4 10 11 14 2;",
    "k b;L 2 13 13 2;k r;M 2 13 13 2;",
    "k k;E 6 1 14 9;k b;L 1 10 14 10;k r;M 1 10;",
    "k k;E 0 3 6 9;E 8 1 15 9;k b;L 0 10 15 10;",
    "k b;R 1 5 12 14;k r;L 1 2 12 2;L 1 1 1 3;L 12 1 12 3;L 14 5 14 14;L 13 5 15 5;L 13 14 15 14;",
    // 55 rectangle, polygon, parallel, arcs: radius and centre, centre and point
    "k b;R 2 3 13 12;k r;M 2 3 13 12;",
    "k b;P 4 1 11 1 15 8 11 14 4 14 0 8;",
    "k k;L 1 10 10 1;k b;L 5 14 14 5;k r;V 6 6 9 9;",
    ARC GUIDE "L 7 8 13 8;s 0;" CENTRE,
    ARC CENTRE ENDS,
    // 60 arcs: centre and tangent, radius and two points, radius and two tangents, radius and tangent and point, two points and direction
    ARC TANGENT_TOP CENTRE,
    ARC ENDS "k k;T 6 7 R;",
    ARC TANGENT_LEFT TANGENT_RIGHT "k k;T 6 7 R;",
    ARC TANGENT_TOP "k r;M 3 11;k k;T 6 7 R;",
    ARC ENDS "k g;s 1;L 12 10 14 5;s 0;M 14 4;",
    // 65 arcs: two points, three points, two points and tangent, two tangents and point, three tangents
    "k b;A 2 3 13 14 0 180;k r;M 2 8 13 8;",
    ARC ENDS "k r;M 7 3;",
    ARC ENDS TANGENT_TOP,
    ARC TANGENT_LEFT TANGENT_RIGHT "k r;M 7 3;",
    ARC TANGENT_LEFT TANGENT_RIGHT TANGENT_TOP,
    // 70 circles: radius and centre, centre and point, centre and tangent, radius and two points, radius and two tangents
    CIRCLE GUIDE "L 7 8 13 8;s 0;" CENTRE,
    CIRCLE CENTRE "k r;M 12 4;",
    CIRCLE TANGENT_TOP CENTRE,
    CIRCLE "k r;M 3 5 12 11;k k;T 6 6 R;",
    CIRCLE TANGENT_LEFT TANGENT_RIGHT "k k;T 6 6 R;",
    // 75 circles: radius and tangent and point, two points, three points, two points and tangent, two tangents and point
    CIRCLE TANGENT_TOP "k r;M 3 11;k k;T 6 6 R;",
    CIRCLE "k r;M 2 8 13 8;",
    CIRCLE "k r;M 2 8 13 8 8 13;",
    CIRCLE TANGENT_TOP "k r;M 2 8 13 8;",
    CIRCLE TANGENT_LEFT TANGENT_RIGHT "k r;M 8 13;",
    // 80 circle by three tangents; dimensions: horizontal, vertical, free, diameter
    CIRCLE TANGENT_LEFT TANGENT_RIGHT TANGENT_TOP,
    "k k;L 1 5 1 14;L 14 5 14 14;k b;L 2 8 13 8;" HDIM_ARROWS "k k;T 5 1 10;",
    "k k;L 5 1 14 1;L 5 14 14 14;k b;L 8 2 8 13;D 7 3 9 3 6 4 10 4 7 12 9 12 6 11 10 11;k k;T 1 4 1;T 1 10 0;",
    "k k;L 1 10 5 14;L 10 1 14 5;k b;V 8 8 3 13;V 8 8 12 3;k k;T 1 1 1;",
    "k k;E 1 1 14 14;k b;V 8 8 4 4;V 8 8 12 12;k k;L 10 4 5 12;",
    // 85 dimensions: radius, arc length, angle, chamfer, leader
    "k k;E 1 1 14 14;k b;V 7 8 12 3;k r;M 7 8;k k;T 3 9 R;",
    "k k;A 3 5 12 16 20 140;k b;A 0 1 15 16 30 120;D 2 4 3 3 13 4 12 3;",
    "k k;L 1 14 14 14;L 1 14 9 2;k b;A -8 5 10 23 0 56;k k;T 11 8 A;",
    "k k;L 1 1 1 9 7 15 15 15;k b;L 5 9 9 5 15 5;k k;T 9 7 C;",
    "k b;V 9 6 1 14;L 9 6 15 6;k k;T 9 0 A;",
    // 90 balloon, marker; guide lines: cross, horizontal, vertical
    "k b;E 5 0 15 10;L 6 8 1 14;k k;T 9 3 1;",
    "k b;L 3 1 3 14;L 1 14 6 14;k r;f r;P 4 1 13 4 4 7;",
    GUIDE "L 0 7 15 7;L 7 0 7 15;s 0;k r;M 7 7;",
    GUIDE "L 0 7 15 7;s 0;k r;M 7 7;",
    GUIDE "L 7 0 7 15;s 0;k r;M 7 7;",
    // 95 guide lines: perpendicular, angle, parallel to a reference, two points, point and tangent
    "k k;L 0 12 15 12;" GUIDE "L 7 0 7 15;s 0;k r;D 8 11 9 11 9 10;",
    "k k;L 0 13 15 13;" GUIDE "L 1 13 14 0;s 0;k r;A -4 8 6 18 0 50;",
    "k k;L 0 13 15 13;" GUIDE "L 0 5 15 5;s 0;k r;V 12 12 12 6;",
    GUIDE "L 0 15 15 0;s 0;k r;M 4 11 11 4;",
    "k k;E 7 1 15 9;" GUIDE "L 0 10 15 10;s 0;k r;M 2 10;",
    // 100 guide line by two tangents; ellipse by three points, elliptic arc, polyline, hatching
    "k k;E 0 3 6 9;E 8 1 15 9;" GUIDE "L 0 10 15 10;",
    "k b;E 0 3 15 12;k r;M 7 8 14 8 7 3;",
    "k b;A 0 3 15 12 0 200;k r;M 14 8 1 9 7 8;",
    "k b;w 2;L 1 12 5 3 10 12 14 4;",
    "k k;R 1 1 14 14;k b;L 1 5 5 1;L 1 9 9 1;L 1 13 13 1;L 4 14 14 4;L 8 14 14 8;L 12 14 14 12;",
    // 105 offset, text, vectorise on select, raster select, vector select
    "k k;L 1 6 6 1 14 1;k b;L 1 13 9 5 14 5;k r;V 5 3 8 6;",
    "k k;w 2;L 1 14 5 2 9 14;L 3 9 7 9;w 1;k b;L 12 2 12 14;L 11 2 13 2;L 11 14 13 14;",
    "k m;s 1;R 0 0 15 15;s 0;k l;F 2 11 4 13;F 4 9 6 11;F 6 7 8 9;k b;w 2;L 8 7 13 2;",
    "k d;F 6 4 13 8;F 9 8 15 14;" CURSOR,
    "k b;L 5 14 15 4;E 7 3 14 10;" CURSOR,
    // 110 filter mode, line select, arc select, circle select, text in rectangle
    FUNNEL "k r;M 13 12;",
    "k m;w 2;L 5 15 15 5;" CURSOR,
    "k m;w 2;A 4 4 15 15 0 180;" CURSOR,
    "k m;w 2;E 5 5 15 15;" CURSOR,
    "k k;s 1;R 0 2 15 13;s 0;k m;T 2 5 ABC;",
    // 115 text on a line, select all, deselect all, object select, crossing select
    "k k;L 0 12 15 12;k m;T 2 5 ABC;",
    "k k;s 1;R 0 0 15 15;s 0;k m;w 2;L 2 12 7 3;E 8 8 13 13;",
    "k k;s 1;R 0 0 15 15;s 0;k k;L 2 12 7 3;E 8 8 13 13;k r;w 2;L 9 1 14 6;L 14 1 9 6;",
    "k m;w 2;R 6 6 14 13;" CURSOR,
    "k k;s 1;R 3 3 12 12;s 0;k m;w 2;L 0 13 15 2;",
    // 120 area in rectangle, area in polygon, filter settings; rotation: free, fixed
    "k k;s 1;f e;R 1 3 14 12;",
    "k k;s 1;f e;P 1 5 7 1 14 6 11 14 3 12;",
    FUNNEL "k k;f w;R 9 9 15 15;k g;L 10 12 12 14 14 10;",
    "k l;s 1;L 2 13 14 13;s 0;k b;L 2 13 11 4;k r;A -8 3 12 23 8 30;V 11 8 9 5;M 2 13;",
    "k l;s 1;L 2 13 14 13;s 0;k b;L 2 13 11 4;k r;M 2 13;k k;T 8 7 45;",
    // 125 rotation: left 90, right 90; flips: upside down, upside down in place, left-right
    RING "V 13 4 11 2;k k;T 4 6 90;",
    RING "V 2 4 4 2;k k;T 4 6 90;",
    "k b;f e;P 3 1 12 1 3 6;k l;f -;P 3 14 12 14 3 9;k r;s 1;L 0 7 15 7;",
    "k k;s 1;R 0 0 15 15;s 0;k b;f e;P 3 2 12 2 3 6;k l;f -;P 3 13 12 13 3 9;k r;V 13 5 13 10;",
    "k b;f e;P 1 3 1 12 6 3;k l;f -;P 14 3 14 12 9 3;k r;s 1;L 7 0 7 15;",
    // 130 left-right in place; copies: copy, from a base point, by two points, mirrored about a vertical line
    "k k;s 1;R 0 0 15 15;s 0;k b;f e;P 2 3 2 12 6 3;k l;f -;P 13 3 13 12 9 3;k r;V 5 13 10 13;",
    "k k;f w;R 1 1 9 11;R 6 4 14 14;k d;L 8 7 12 7;L 8 9 12 9;L 8 11 12 11;",
    "k k;" SHAPE_L "k b;" SHAPE_R "k r;M 1 2;V 3 4 9 8;",
    "k k;L 1 9 6 4;k b;L 8 14 14 8;k r;M 1 9 6 4 8 14 14 8;",
    "k k;" SHAPE_L "k b;P 14 2 9 2 9 5 11 5 11 9 14 9;k r;s 1;L 7 0 7 15;",
    // 135 copies: mirrored about a horizontal line, about two points, array, by a factor, by two points
    "k k;P 1 1 9 1 9 3 4 3 4 6 1 6;k b;P 1 14 9 14 9 12 4 12 4 9 1 9;k r;s 1;L 0 7 15 7;",
    "k k;P 1 1 6 1 1 6;k b;P 14 14 14 9 9 14;k r;s 1;L 0 15 15 0;s 0;M 3 12 12 3;",
    "k b;R 1 1 4 4;R 6 1 9 4;R 11 1 14 4;R 1 6 4 9;R 6 6 9 9;R 11 6 14 9;R 1 11 4 14;R 6 11 9 14;R 11 11 14 14;",
    "k k;R 1 1 5 5;k b;R 5 5 15 15;k k;T 7 8 X2;",
    "k k;R 1 1 5 5;k b;R 5 5 15 15;k r;M 5 5 15 15;",
    // 140 moves: from a base point, by two points, mirrored vertical, mirrored horizontal, about two points
    GHOST SHAPE_L "s 0;k b;" SHAPE_R "k r;V 3 4 9 8;",
    GHOST "L 1 9 6 4;s 0;k b;L 8 14 14 8;k r;M 1 9 6 4 8 14 14 8;",
    GHOST SHAPE_L "s 0;k b;P 14 2 9 2 9 5 11 5 11 9 14 9;k r;s 1;L 7 0 7 15;",
    GHOST "P 1 1 9 1 9 3 4 3 4 6 1 6;s 0;k b;P 1 14 9 14 9 12 4 12 4 9 1 9;k r;s 1;L 0 7 15 7;",
    GHOST "P 1 1 6 1 1 6;s 0;k b;P 14 14 14 9 9 14;k r;s 1;L 0 15 15 0;s 0;M 3 12 12 3;",
    // 145 moves: scaled by two points, by a factor; change radius; end point moves: free point, on an element
    GHOST "R 1 1 5 5;s 0;k b;R 5 5 15 15;k r;M 5 5 15 15;",
    GHOST "R 1 1 5 5;s 0;k b;R 5 5 15 15;k k;T 7 8 X2;",
    "k l;s 1;E 4 4 11 11;s 0;k b;E 1 1 14 14;k r;V 8 8 13 3;",
    GHOST "L 1 14 13 10;s 0;k b;L 1 14 12 3;k r;M 12 3;V 13 9 13 5;",
    "k k;L 12 0 12 15;" LINE_END "k b;L 9 6 12 3;k r;M 12 3;",
    // 150 end point moves: perpendicular, horizontal to an element, vertical to an element, stretch to an element; corner
    "k k;L 2 0 15 13;k b;L 2 14 9 7;k r;M 9 7;L 8 6 7 7 8 8;",
    "k k;L 13 0 13 15;k b;L 1 8 13 8;k r;M 13 8;V 3 12 10 12;",
    "k k;L 0 2 15 2;k b;L 7 14 7 2;k r;M 7 2;V 11 13 11 5;",
    "k k;L 14 0 14 15;k b;L 1 8 9 8;k r;s 1;L 10 8 13 8;s 0;M 14 8;",
    "k b;L 1 13 9 13;L 13 1 13 9;k r;s 1;L 10 13 13 13 13 10;",
    // 155 join, break a polyline, edit a polyline; directions: horizontal, vertical
    "k b;L 1 12 7 7;L 8 7 14 2;k r;M 7 7;",
    "k b;L 1 13 4 6;L 6 4 9 10;L 11 10 14 3;k r;D 5 5 10 10;",
    "k b;L 1 13 4 4 9 11 14 3;k k;R 3 3 5 5;R 8 10 10 12;" PENCIL,
    "k k;L 1 7 14 7;D 2 6 2 8 3 5 3 9 13 6 13 8 12 5 12 9;",
    "k k;L 7 1 7 14;D 6 2 8 2 5 3 9 3 6 13 8 13 5 12 9 12;",
    // 160 direction: any
    "k k;L 1 14 14 1;L 1 7 14 7;L 7 1 7 14;D 2 12 3 13 12 1 14 3;",
};

#undef PAGE
#undef FLOPPY
#undef LENS
#undef STACK
#undef CURSOR
#undef PENCIL
#undef FUNNEL
#undef LINETYPES
#undef ARC
#undef CIRCLE
#undef CENTRE
#undef ENDS
#undef TANGENT_TOP
#undef TANGENT_LEFT
#undef TANGENT_RIGHT
#undef HDIM_ARROWS
#undef GUIDE
#undef SHAPE_L
#undef SHAPE_R
#undef GHOST
#undef RING
#undef LINE_END

// The pop-up mark: a black wedge in the bottom-right corner, cleared around
// so that it reads on any picture.
void DrawPopupMark(QImage& img) {
    for (int y = 9; y < 16; ++y)
        for (int x = 9; x < 16; ++x) {
            if (x + y >= 25) img.setPixel(x, y, qRgba(0, 0, 0, 0));
            if (x + y >= 26 && x >= 11 && y >= 11) img.setPixel(x, y, qRgb(0, 0, 0));
        }
}

}  // namespace

QPixmap CommandImage(int imageIndex, bool group, const QPalette& palette) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    if (imageIndex >= 0 && imageIndex < kCommandImageCount) {
        DrawRecipe(img, kRecipes[imageIndex]);
        if (group) DrawPopupMark(img);
    }
    // Black and white are the button colours of the pictures: they are mapped
    // to the desktop's, as a mapped button bitmap is.
    const QRgb text = palette.color(QPalette::Active, QPalette::ButtonText).rgb();
    const QRgb light = palette.color(QPalette::Active, QPalette::Light).rgb();
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    if (text != black || light != white)
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if (row[x] == black) row[x] = text;
                else if (row[x] == white) row[x] = light;
        }
    return QPixmap::fromImage(img);
}

QPixmap CommandImage(int imageIndex, bool group) {
    return CommandImage(imageIndex, group, QGuiApplication::palette());
}

}  // namespace tw::toolbars
