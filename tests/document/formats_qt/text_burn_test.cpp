// Layer bitmaps through the Qt surface the program installs: the text pass
// burns the text entities alone, the other pass everything else.
#include "document/formats/format_fixture.h"
#include "entities/elem_text.h"
#include "exchange/bmp_writer.h"
#include "platform/qt/qt_bitmap_surface.h"

namespace tw::document::testing {
namespace {

class TextBurn : public FormatTest {
public:
    void SetUp() override {
        FormatTest::SetUp();
        gdi::InstallBitmapSurfaceFactory(qtgdi::MakeQtBitmapSurface);
    }
    void TearDown() override {
        gdi::InstallBitmapSurfaceFactory(nullptr);
        FormatTest::TearDown();
    }
};

TEST_F(TextBurn, TextPassDrawsTheTextsAndTheOtherPassTheRest) {
    OpenAt(100);  // 3.937 dots per mm on the 20 x 10 mm sheet
    auto text = std::make_unique<CElemText>();
    text->m_text = "HH";
    text->m_pos = {2, 8};
    text->m_height = 5;
    text->m_textWidth = 6;
    Add(std::move(text));
    Add(MakeLine(12, 2, 18, 2));
    struct Case {
        int invert;
        bool textInk;
        bool lineInk;
    };
    for (const Case& c : {Case{1, true, false}, Case{0, false, true}}) {
        SCOPED_TRACE(c.invert);
        MonoBitmapInfo info;
        std::vector<std::uint8_t> bits;
        ASSERT_EQ(doc_->CreateLayerDib(&info, &bits, 1, c.invert, 0), 1);
        // Bits 1 are black (invert 0) or white (invert 1): what was drawn.
        int textBits = 0, lineBits = 0;
        const int w = info.header.biWidth, h = info.header.biHeight, stride = (w + 31) / 32 * 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!(bits[static_cast<std::size_t>((h - 1 - y) * stride + x / 8)] & (0x80 >> (x % 8)))) continue;
                if (x < 44) ++textBits;
                else ++lineBits;
            }
        EXPECT_EQ(textBits > 0, c.textInk);
        EXPECT_EQ(lineBits > 0, c.lineInk);
    }
}

}  // namespace
}  // namespace tw::document::testing
