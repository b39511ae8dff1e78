// Writes the drawing a screen check opens: an A4 landscape ".rvx" at 100 dpi
// with a blank raster and one line between two points given in millimetres.
// Usage: line_drawing_maker PATH X1 Y1 X2 Y2
#include <cstdlib>

#include "document/doc_fixture.h"

namespace {

class Maker : public tw::document::testing::DocTest {
public:
    void TestBody() override {}
    int Write(const char* path, double x1, double y1, double x2, double y2) {
        tw::settings::Settings& s = tw::settings::CurrentSettings();
        s.dpi = 100.0;
        s.paper.index = 1;  // A4
        s.paper.orientation = 1;
        Open();
        Add(tw::document::testing::MakeLine(x1, y1, x2, y2));
        return doc_->OnSaveDocument(path) == 1 ? 0 : 1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    Maker maker;
    maker.SetUp();
    const int status = maker.Write(argv[1], std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]),
                                   std::atof(argv[5]));
    maker.TearDown();
    return status;
}
