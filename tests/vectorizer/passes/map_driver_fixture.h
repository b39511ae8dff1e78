// Runs of the MAP driver with the program's MAP parameters, collecting the
// record stream (code 1 as five integers, code 5 as its doubles).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "vectorizer/drawing_fixture.h"
#include "vectorizer/passes/map_driver.h"

namespace tw::vr::testing {

struct MapRecord {
    std::int32_t code;
    std::vector<std::int32_t> line;  // code 1
    std::vector<double> points;      // code 5: width, n, then n pairs
    bool operator==(const MapRecord&) const = default;
    int count() const { return code == 5 ? static_cast<int>(points[1]) : 0; }
    double x(int i) const { return points[2 + 2 * i]; }
    double y(int i) const { return points[3 + 2 * i]; }
};

struct MapRun {
    int status = -1;
    std::vector<MapRecord> records;
    std::vector<int> progress;
    int count(std::int32_t code) const {
        int n = 0;
        for (const MapRecord& r : records) n += r.code == code;
        return n;
    }
};

// The program's MAP record: maximum width 5.0 mm, smoothing 5, text option
// 0, the three switches on, unit 'M', and pen widths of 0.13 to 1.4 mm.
inline VrMapParams ProgramMapParams() {
    VrMapParams p;
    p.line_width_max = 5.0;
    const double widths[8] = {0.13, 0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4};
    std::copy(widths, widths + 8, p.widths);
    p.smoothing = 5;
    p.compose_segments = p.layer_fill = p.text_string = 1;
    p.text_option = 0;
    p.units = 'M';
    return p;
}

inline MapRun RunMap(TPicture* image, VrMapRun run = {}, VrMapParams params = ProgramMapParams()) {
    MapRun out;
    run.receive = [&](std::int32_t code, const void* payload) {
        MapRecord r{code, {}, {}};
        if (code == 1) {
            const auto* p = static_cast<const std::int32_t*>(payload);
            r.line.assign(p, p + 5);
        } else {
            const auto* d = static_cast<const double*>(payload);
            const int n = static_cast<int>(d[1]);
            r.points.assign(d, d + 2 + 2 * n);
        }
        out.records.push_back(std::move(r));
    };
    run.progress = [&](int percent) { out.progress.push_back(percent); };
    out.status = vrMapConvert(image, params, run);
    return out;
}

}  // namespace tw::vr::testing
