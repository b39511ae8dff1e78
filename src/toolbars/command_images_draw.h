// The little drawing language of the command pictures: a recipe is a list
// of steps separated by ';', each a letter and its numbers, on a 16 x 16
// grid (x right, y down, corners inclusive):
//   k C        pen colour C (one letter, see the colour table)
//   f C | f -  fill colour, or none
//   w N        pen width;  s 1 | s 0  dashed or solid pen
//   L x y ...  polyline          P x y ...  polygon (filled, outlined)
//   R x y x y  rectangle         F x y x y  block in the pen colour
//   E x y x y  ellipse in a box  A x y x y a s  arc in a box, degrees from
//                                 three o'clock counter-clockwise
//   D x y ...  single pixels     M x y ...  3 x 3 point marks
//   V x y x y  arrow from the first point to the second
//   T x y text 3 x 5 pixel letters (digits, + - and capitals)
#pragma once

#include <QImage>

namespace tw::toolbars {

// Draws `recipe` on `image` (16 x 16); an unknown step is skipped.
void DrawRecipe(QImage& image, const char* recipe);

}  // namespace tw::toolbars
