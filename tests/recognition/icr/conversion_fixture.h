// Conversions of the rendered glyph pictures (tests/recognition/icr/glyphs)
// through RasterEdit: a picture as the current image, picked whole, and
// references learned from "AB 23" with ids supplied in extraction order.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "icr_test_support.h"
#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"
#include "platform/rasterkit/tool_runner.h"
#include "raster/engine_fixture.h"

namespace icr_test {

inline std::string GlyphFile(const std::string& name) { return std::string(ICR_GLYPH_DIR) + "/" + name; }

// The value after a key word of a glyph note, or -1.
inline int NoteValue(const std::string& note, const std::string& key, int index = 0) {
    std::ifstream in(GlyphFile(note));
    std::string word;
    while (in >> word)
        if (word == key) {
            int v = -1;
            for (int i = 0; i <= index; ++i) in >> v;
            return v;
        }
    return -1;
}

// The ids of "AB 23" in the order the extraction meets them.
inline std::string Ab23Order() {
    std::ifstream in(GlyphFile("ab23.txt"));
    std::string word, order;
    while (in >> word)
        if (word == "order")
            for (int i = 0; i < 4 && in >> word; ++i) order += word;
    return order;
}

struct Supplied {
    std::string ids;
    int calls = 0;
};
inline Supplied& SuppliedIds() {
    static Supplied s;
    return s;
}
// Supplies the next id and asks for it to be learned.
inline int SupplyId(int, char* id, int, double*, double*, int, IcrDrawFunction, IcrDrawFunction, int* train) {
    Supplied& s = SuppliedIds();
    if (s.calls < static_cast<int>(s.ids.size())) {
        std::memset(id, 0, 8);
        id[0] = s.ids[s.calls];
    }
    ++s.calls;
    *train = 1;
    return 1;
}

class ConversionTest : public engine_test::EngineTest {
protected:
    tool_test::ScratchDir dir;

    void SetUp() override {
        engine_test::EngineTest::SetUp();
        ResetAll();
        SuppliedIds() = {};
    }
    void TearDown() override {
        ResetAll();
        rastSetErrorHook(nullptr);
        engine_test::EngineTest::TearDown();
    }

    // The picture as the current image, all of it picked.
    void PickPicture(const std::string& name) {
        tw::PosixFile f(GlyphFile(name), tw::PosixFile::ReadOnly);
        TPicture* pic = rastImportImage(f, RAST_FMT_DETECT);
        ASSERT_NE(pic, nullptr);
        Create(pic->columns, pic->rows);
        ASSERT_TRUE(rastOrImage(Cur(), pic, 0));
        rastFreeImage(pic);
        StartPick();
        ASSERT_EQ(PickWindow(0, 0, Cur()->columns - 1, Cur()->rows - 1), 0);
    }

    static reditConvertText Record(IcrTextFunction text) {
        reditConvertText t{};
        t.charAlignment = 50;
        t.spaceSize = 1;
        t.callback = text;
        t.icrflag = 1;
        t.maxSpaces = 3;
        t.minCharSize = 8;
        t.maxCharSize = 80;
        return t;
    }

    // Orientation 0 and a trainable file holding the four references of
    // "AB 23".
    void LearnAb23(IcrTextFunction text) {
        std::int16_t orientation = 0;
        reditIcrInit init{&orientation, 1};
        ASSERT_EQ(RasterEdit(REDIT_TEXT_ICR_INIT, &init), 0);
        const std::string file = dir.File("learned.icr");
        std::ofstream(file).close();
        reditIcrOpen open{0, file.c_str(), 0, 0, 0};
        ASSERT_EQ(RasterEdit(REDIT_TEXT_ICR_OPEN, &open), 0);
        reditIcrTrain train{open.fileID, 1};
        ASSERT_EQ(RasterEdit(REDIT_TEXT_ICR_TRAIN, &train), 0);
        SuppliedIds() = {Ab23Order(), 0};
        ASSERT_EQ(SuppliedIds().ids.size(), 4u) << "the glyph fixture did not run";
        PickPicture("ab23.tif");
        reditConvertText t = Record(text);
        t.recogThresh = 100;
        t.ptrVerifyFunction = SupplyId;
        ASSERT_EQ(Cmd(REDIT_CONVERT_TEXT, &t), 0);
        ASSERT_EQ(icr::Icr().files.front().refs.size(), 4u);
    }
};

}  // namespace icr_test
