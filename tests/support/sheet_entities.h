#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/raster_layer.h"
#include "entities/elem_basic.h"
#include "entities/elem_list.h"
#include "platform/rasterkit/rasterkit.h"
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

// The sheet's picture set on a layer's picture of at least its size.
inline void CopySheet(CRasterLayer& layer, const TPicture* sheet) {
    TPicture* p = layer.m_hCurrent;
    std::vector<std::int32_t> runs(static_cast<std::size_t>(sheet->columns) + 4);
    for (int y = 0; y < std::min(sheet->rows, p->rows); ++y) {
        GetSlineTPicture(sheet, y, runs.data(), 0, sheet->columns - 1, nullptr);
        for (std::size_t i = 0; runs[i] >= 0; i += 2)
            if (runs[i] < p->columns) DrawSpanTPicture(p, y, runs[i], std::min(runs[i + 1], p->columns) - 1, 1);
    }
    layer.m_bEmpty = 0;
}
