#pragma once

#include <cmath>
#include <memory>

#include "entities/elem_basic.h"
#include "entities/elem_list.h"
#include "raster_sheet.h"

// The sheet's entities (raster_sheet.h) added to list.
inline void AddSheetEntities(tw::CElemList& list, double dotsPerMm) {
    RasterSheetA0Entities(
        dotsPerMm,
        [&](double x1, double y1, double x2, double y2) {
            auto l = std::make_unique<tw::CElemLine>();
            l->m_start = {x1, y1};
            l->m_end = {x2, y2};
            list.AddElement(std::move(l));
        },
        [&](double cx, double cy, double r, double a0, double a1) {
            auto a = std::make_unique<tw::CElemArc>();
            a->m_center = {cx, cy};
            a->m_radius = r;
            a->m_start = {cx + r * std::cos(a0), cy - r * std::sin(a0)};
            a->m_end = {cx + r * std::cos(a1), cy - r * std::sin(a1)};
            list.AddElement(std::move(a));
        });
}
