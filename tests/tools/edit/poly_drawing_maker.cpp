// Writes the drawing a screen check opens: an A4 landscape ".rvx" at 100 dpi
// with a blank raster and one open polyline through points given in
// millimetres.
// Usage: poly_drawing_maker PATH X1 Y1 X2 Y2 [X3 Y3 ...]
#include <cstdlib>

#include "document/doc_fixture.h"

namespace {

class Maker : public tw::document::testing::DocTest {
public:
    void TestBody() override {}
    int Write(const char* path, std::vector<tw::CDPoint> points) {
        tw::settings::Settings& s = tw::settings::CurrentSettings();
        s.dpi = 100.0;
        s.paper.index = 1;  // A4
        s.paper.orientation = 1;
        Open();
        Add(tw::document::testing::MakePoly(std::move(points), 1));
        return doc_->OnSaveDocument(path) == 1 ? 0 : 1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || argc % 2 != 0) return 2;
    std::vector<tw::CDPoint> points;
    for (int i = 2; i + 1 < argc; i += 2) points.push_back({std::atof(argv[i]), std::atof(argv[i + 1])});
    Maker maker;
    maker.SetUp();
    const int status = maker.Write(argv[1], std::move(points));
    maker.TearDown();
    return status;
}
