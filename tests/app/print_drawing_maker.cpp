// Writes the drawing the printing smoke test opens: an A4 landscape ".rvx"
// at 100 dpi with a raster block and a single-hatched square beside it.
// Usage: print_drawing_maker PATH
#include "document/doc_fixture.h"
#include "entities/elem_fill.h"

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
        CRasterLayer* layer = doc_->GetActiveLayer();
        // Raster pixels 100..500 x 100..300: 25.4..127 x 25.4..76.2 mm.
        if (!FillRectangleTPicture(layer->m_hCurrent, 100, 100, 499, 299, 1)) return 1;
        layer->m_bEmpty = 0;
        auto loop = std::make_unique<tw::CElemFillLoop>();
        loop->m_kind = 1;
        loop->m_params = {45, 4};
        loop->m_pts = {{160, 40}, {260, 40}, {260, 160}, {160, 160}, {160, 40}};
        auto fill = std::make_unique<tw::CElemFill>();
        fill->AddLoop(std::move(loop));
        fill->m_color = 2;
        Add(std::move(fill));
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
