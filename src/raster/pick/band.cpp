// Band set-up and painting of run-slice pictures.
#include "raster/pick/band.h"

#include <algorithm>
#include <new>
#include <vector>

namespace tw::pick {

// Uses whatever the caller has drawn into the destination as a mask, keeps the source pixels under
// it as box-relative slices, and can paint such slices back at an offset. A null return leaves the
// mask in place, so the caller has to clear it.
std::unique_ptr<PPicture> ReadBand(const TPicture* source, TPicture* destination, const PickWindow& box,
                                   const RowSpan& span) {
    auto band = AllocPPicture(box.y2 - box.y1 + 1, box.x2 - box.x1 + 1);
    if (!band)
        return nullptr;
    try {
        RowReader shape_reader, source_reader;
        std::vector<Run> shape, black;
        for (int y = box.y1; y <= box.y2; ++y) {
            int from = box.x1, to = box.x2;
            if (!span(y, from, to))
                continue;
            from = std::max(from, box.x1);
            to = std::min(to, box.x2);
            if (from > to)
                continue;
            shape_reader.Read(destination, y, from, to, 1, shape);
            if (shape.empty())
                continue;
            // Stops are exclusive, hence the - 1; the source is read only between the shape's
            // outermost runs.
            source_reader.Read(source, y, shape.front().start, shape.back().stop - 1, 1, black);
            std::size_t i = 0, j = 0;
            while (i < shape.size() && j < black.size()) {
                // With box.x1 = 5, shape 10 to 20 and black 15 to 30 give a = 15, b = 20: a slice
                // at column 10, length 5.
                const int a = std::max(shape[i].start, black[j].start);
                const int b = std::min(shape[i].stop, black[j].stop);
                if (a < b && !BlackPSlice(*band, a - box.x1, y - box.y1, b - a))
                    return nullptr;
                // The run that ends first cannot meet later runs of the other list.
                if (shape[i].stop < black[j].stop)
                    ++i;
                else
                    ++j;
            }
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    ClearTPicture(destination);
    return band;
}

bool PaintPPicture(const PPicture& picture, TPicture* destination, int ox, int oy, bool transposed) {
    if (transposed) {
        // The mirrored copy is painted untransposed, so the recursion ends after one level.
        auto back = MirrorPPicture(picture);
        return back && PaintPPicture(*back, destination, ox, oy, false);
    }
    // A failed span leaves earlier ones painted.
    for (int y = 0; y < picture.Rows(); ++y)
        for (const PSlice* s = picture.Row(y); s; s = s->next)
            if (!DrawSpanTPicture(destination, oy + y, ox + s->first, ox + s->last, 1))
                return false;
    return true;
}

}  // namespace tw::pick
