// Writes the drawing the tangent circle's screen check opens: an A4
// landscape ".rvx" at 100 dpi holding one vertical line down the middle of
// the sheet, from (148.5, 20) to (148.5, 190) mm.
// Usage: vertical_line_drawing PATH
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
        Add(tw::document::testing::MakeLine(148.5, 20, 148.5, 190));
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
