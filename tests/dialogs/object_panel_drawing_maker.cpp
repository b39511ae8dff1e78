// Writes the drawing the object panel's screen check opens: an A4 landscape
// ".rvx" at 100 dpi with a blank raster and one line from (100, 100) to
// (200, 100) mm.
// Usage: object_panel_drawing_maker PATH
#include "document/doc_fixture.h"

namespace {

class Maker : public tw::document::testing::DocTest {
public:
    void TestBody() override {}
    int Write(const char* path) {
        tw::settings::Settings& s = tw::settings::CurrentSettings();
        s.dpi = 100.0;
        s.paper.index = 1;  // A4
        s.paper.orientation = 1;
        Open();
        Add(tw::document::testing::MakeLine(100, 100, 200, 100));
        return doc_->OnSaveDocument(path) == 1 ? 0 : 1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    Maker maker;
    maker.SetUp();
    const int status = maker.Write(argv[1]);
    maker.TearDown();
    return status;
}
