// Layer bitmaps: the 48-byte record, the raster in the bits, which layers are
// drawn, and which back end draws.
#include "document/formats/format_fixture.h"
#include "exchange/bmp_writer.h"
#include "platform/gdi/bitmap_surface.h"

namespace tw::document::testing {
namespace {

// Checks the one-bit bitmaps that CreateLayerDib makes from a document. The call fills a header
// with two colours and an array of bits; the tests pack the header into bytes, or turn the bits
// back into a set of black pixels and compare it with what was painted. The content argument
// chooses raster, entities or the selection, and the last argument chooses the layers that take
// part. The surface factory is global, so a test that installs one relies on TearDown to remove
// it.
class LayerDib : public FormatTest {
public:
    // The factory is removed before the fixture is taken down; left installed, it would also serve
    // the bitmaps of later tests.
    void TearDown() override {
        gdi::InstallBitmapSurfaceFactory(nullptr);
        FormatTest::TearDown();
    }
    // Black pixels of a bottom-up 1-bit bitmap whose entry 1 is black.
    static Pixels BitsBlack(const MonoBitmapInfo& info, const std::vector<std::uint8_t>& bits) {
        Pixels out;
        // Rows are padded to 32 bits: a width of 39 gives (39 + 31) / 32 x 4 = 8 bytes.
        const int w = info.header.biWidth, h = info.header.biHeight, stride = (w + 31) / 32 * 4;
        // Row 0 of the picture is the last row in memory. The leftmost pixel of a byte is its high
        // bit, so x = 9 is byte 1 with mask 0x40.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (bits[static_cast<std::size_t>((h - 1 - y) * stride + x / 8)] & (0x80 >> (x % 8))) out.insert({x, y});
        return out;
    }
};

TEST_F(LayerDib, RecordIsTheFortyEightBytesOfTheTable) {
    OpenAt(200);
    for (int invert : {0, 1}) {
        SCOPED_TRACE(invert);
        MonoBitmapInfo info;
        std::vector<std::uint8_t> bits;
        ASSERT_EQ(doc_->CreateLayerDib(&info, &bits, 4, invert, 0), 1);
        const std::uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0x00}, black[4] = {0, 0, 0, 0};
        // 157 x 79 pixels: rows of (157 + 31) / 32 x 4 = 20 bytes; 200 dpi is
        // 7874.0157 pixels per metre.
        Bytes expected = {40, 0, 0, 0, 157, 0, 0, 0, 79, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0,
                          0x2C, 0x06, 0, 0, 0xC2, 0x1E, 0, 0, 0xC2, 0x1E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // Inverting swaps the two colours and nothing in the 40 header bytes, so both passes share
        // them.
        const std::uint8_t* first = invert ? black : white;
        const std::uint8_t* second = invert ? white : black;
        expected.insert(expected.end(), first, first + 4);
        expected.insert(expected.end(), second, second + 4);
        const std::array<std::uint8_t, 48> packed = PackMonoBitmapInfo(info);
        EXPECT_EQ(Bytes(packed.begin(), packed.end()), expected);
        // 20 x 79 = 1580 bytes, which is 0x062C, the image size in the expected header.
        EXPECT_EQ(bits.size(), 20u * 79);
    }
}

TEST_F(LayerDib, RasterOfTheActiveOrEveryVisibleLayerGoesIntoTheBits) {
    OpenAt(50);
    ASSERT_EQ(doc_->AddLayer("B", 0, 0), 1);
    ASSERT_EQ(doc_->AddLayer("C", 0, 0), 1);
    // Spans that start and end inside a byte, cross bytes and reach the edges.
    Paint(doc_->GetLayer(0), 0, 0, 38, 0);
    Paint(doc_->GetLayer(0), 3, 5, 5, 5);
    Paint(doc_->GetLayer(1), 7, 8, 9, 19);
    Paint(doc_->GetLayer(2), 38, 19, 38, 19);
    // The hidden layer holds just the pixel (38, 19) in the last corner, which layer 1 does not
    // touch, so drawing it by mistake shows up as one extra pixel.
    doc_->GetLayer(2)->m_nVisible = 0;
    doc_->SetActiveLayer(1, 0);
    struct Case {
        int all;
        std::vector<int> layers;
    };
    // With 0 the active layer 1 is drawn alone; with 1 the result is the union of the visible
    // layers 0 and 1.
    for (const Case& c : {Case{0, {1}}, Case{1, {0, 1}}}) {
        SCOPED_TRACE(c.all);
        MonoBitmapInfo info;
        std::vector<std::uint8_t> bits;
        ASSERT_EQ(doc_->CreateLayerDib(&info, &bits, 4, 0, c.all), 1);
        Pixels expected;
        for (int i : c.layers) {
            const Pixels p = BlackOf(doc_->GetLayer(i)->m_hCurrent);
            expected.insert(p.begin(), p.end());
        }
        EXPECT_EQ(BitsBlack(info, bits), expected);
    }
}

TEST_F(LayerDib, LayerWithoutImageGivesNoBitmap) {
    OpenAt(50);
    doc_->InsertLayer(1, MakeLayer());
    // Raster of the active layer is asked for, and that layer has no picture, so the call must
    // report 0.
    doc_->SetActiveLayer(1, 0);
    MonoBitmapInfo info;
    std::vector<std::uint8_t> bits;
    EXPECT_EQ(doc_->CreateLayerDib(&info, &bits, 4, 0, 0), 0);
}

// Counts the surfaces the installed factory makes; they draw with our back end.
int g_made = 0;
// Hands the work to the ordinary mono surface, so counting does not change the pixels.
std::unique_ptr<gdi::BitmapSurface> CountingFactory(gdi::Dib& target) {
    ++g_made;
    return gdi::MakeMonoSurface(target);
}

TEST_F(LayerDib, OnlyContentWithEntitiesGoesThroughTheInstalledSurface) {
    OpenAt(50);
    Paint(doc_->GetLayer(0), 1, 1, 5, 5);
    gdi::InstallBitmapSurfaceFactory(CountingFactory);
    struct Case {
        int content;
        int made;
    };
    // Bit 4 is the raster, which needs no surface; bit 1 is the entities. 7 adds the selection and
    // still makes one surface, not two. The document has no entities, so the 25 pixels are the
    // painted 5 x 5 square.
    for (const Case& c : {Case{4, 0}, Case{1, 1}, Case{5, 1}, Case{7, 1}}) {
        SCOPED_TRACE(c.content);
        g_made = 0;
        MonoBitmapInfo info;
        std::vector<std::uint8_t> bits;
        ASSERT_EQ(doc_->CreateLayerDib(&info, &bits, c.content, 0, 0), 1);
        EXPECT_EQ(g_made, c.made);
        EXPECT_EQ(BitsBlack(info, bits).size(), c.content & 4 ? 25u : 0u);
    }
}

TEST_F(LayerDib, EntitiesAreBurntInOneColourByTheirSwitches) {
    OpenAt(50);  // 1.9685 dots per mm: 1 mm is row 2, 5 mm row 10, 8 mm row 16
    ASSERT_EQ(doc_->AddLayer("hidden", 0, 0), 1);
    doc_->GetLayer(1)->m_nVisible = 0;
    Add(MakeLine(1, 1, 15, 1, 0));
    Add(MakeLine(1, 5, 15, 5, 1));
    Add(MakeLine(1, 8, 15, 8, 0));
    // Selects the third line, the one at 8 mm, which is row 16.
    Select(2);
    struct Case {
        const char* name;
        int content;
        int all;
        std::set<int> rows;
    };
    // For entities, 1 leaves out hidden layers and 0 takes every layer, so row 10 of the hidden
    // line appears in the second case. This differs from raster, where 0 means the active layer
    // alone.
    const Case cases[] = {
        {"visible layers", 1, 1, {2, 16}},
        {"every layer", 1, 0, {2, 10, 16}},
        {"the selection", 2, 0, {16}},
        {"raster only", 4, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonoBitmapInfo info;
        std::vector<std::uint8_t> bits;
        ASSERT_EQ(doc_->CreateLayerDib(&info, &bits, c.content, 0, c.all), 1);
        std::set<int> rows;
        for (auto [x, y] : BitsBlack(info, bits)) rows.insert(y);
        EXPECT_EQ(rows, c.rows);
    }
}

}  // namespace
}  // namespace tw::document::testing
