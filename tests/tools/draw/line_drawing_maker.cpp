// Writes the drawing a screen check opens: an A4 landscape ".rvx" at 100 dpi
// with a blank raster and lines between points given in millimetres.
// Usage: line_drawing_maker PATH X1 Y1 X2 Y2 [X1 Y1 X2 Y2 ...]
#include <cstdlib>
#include <vector>

#include "document/doc_fixture.h"

namespace {

class Maker : public tw::document::testing::DocTest {
public:
    void TestBody() override {}
    int Write(const char* path, const double* v, int lines) {
        tw::settings::Settings& s = tw::settings::CurrentSettings();
        s.dpi = 100.0;
        s.paper.index = 1;  // A4
        s.paper.orientation = 1;
        Open();
        for (int i = 0; i < lines; ++i, v += 4) Add(tw::document::testing::MakeLine(v[0], v[1], v[2], v[3]));
        return doc_->OnSaveDocument(path) == 1 ? 0 : 1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || (argc - 2) % 4 != 0) return 2;
    std::vector<double> v;
    for (int i = 2; i < argc; ++i) v.push_back(std::atof(argv[i]));
    Maker maker;
    maker.SetUp();
    const int status = maker.Write(argv[1], v.data(), (argc - 2) / 4);
    maker.TearDown();
    return status;
}
