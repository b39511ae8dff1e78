// Writes the drawings the view keys check opens: the benches' A0 sheet at
// 400 dpi (raster_sheet.h) as a ".rvx" raster alone (RASTER) and with
// 20,000 entities over it as its conversion gives them (VECTORS).
// Usage: view_drawing_maker RASTER VECTORS
#include <cmath>

#include "document/doc_fixture.h"
#include "support/raster_sheet.h"
#include "support/sheet_entities.h"

namespace {

class Maker : public tw::document::testing::DocTest {
public:
    void TestBody() override {}
    int Write(const char* rasterPath, const char* vectorsPath) {
        tw::settings::Settings& s = tw::settings::CurrentSettings();
        s.dpi = 400.0;
        s.paper.index = 5;  // A0
        s.paper.orientation = 0;
        Open();
        doc_->m_bVectorMode = 0;
        const TPicture* sheet = RasterSheetA0();
        CRasterLayer& layer = *doc_->GetActiveLayer();
        CopySheet(layer, sheet);
        if (doc_->OnSaveDocument(rasterPath) != 1) return 1;
        AddSheetEntities(List(), doc_->m_dDotsPerMmX);
        std::printf("view drawing maker: %d entities\n", List().GetCount());
        return doc_->OnSaveDocument(vectorsPath) == 1 ? 0 : 1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    Maker maker;
    maker.SetUp();
    const int status = maker.Write(argv[1], argv[2]);
    maker.TearDown();
    return status;
}
