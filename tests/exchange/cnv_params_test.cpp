/*
 * Checks how conversion parameter files are read into, and written from, the one record that
 * CnvParams() gives access to. That record outlives a read, so a field can keep its value from
 * before; the fixture therefore resets it before and after each test. Spit puts a file in the
 * test's own temporary folder, a read fills the record, and the checks look at the fields; for
 * writing, Slurp fetches the text back. The tests cover empty, missing, partial, damaged and
 * random files, and the default path taken from the settings.
 */
#include "exchange/cnv_params.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "settings/settings.h"

namespace tw::exchange {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// The stream is a temporary, closed at the end of the statement, so the file is complete before a
// read follows.
void Spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class CnvParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tw_cnv_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        ResetCnvParams();
    }
    void TearDown() override {
        ResetCnvParams();
        fs::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(CnvParamsTest, EmptyFileThenWriteGivesTheDocumentedFile) {
    Spit(dir_ + "/empty.cnv", "");
    ReadCnvParamFile(dir_ + "/empty.cnv");
    // Not 0: the smallest value this field takes is 2, and a file without the key still has to
    // give a value in range.
    EXPECT_EQ(CnvParams().POLYCUTNUM, 2);
    ASSERT_TRUE(WriteCnvParamFile(dir_ + "/out.cnv"));
    EXPECT_EQ(Slurp(dir_ + "/out.cnv"), Slurp(std::string(TW_TEST_DATA_DIR) + "/exchange/after_empty.cnv"));
    // A missing file reads the same way.
    ResetCnvParams();
    ReadCnvParamFile(dir_ + "/missing.cnv");
    EXPECT_EQ(CnvParams().POLYCUTNUM, 2);
}

TEST_F(CnvParamsTest, EveryKeyRoundTrips) {
    // A reference to the shared record, so these assignments are what the write below puts in the
    // file.
    CnvParamRecord& p = CnvParams();
    p.CNVUNIT = 1, p.SEPLAYER = 200, p.SEPARC = 1, p.SEPARROW = 3, p.VECTONLY = 1, p.USEFILLTER = 1;
    for (int i = 0; i < 16; ++i) p.LAYERWIDTH[i] = 1.1811023 * (i + 1), p.LAYERCOL[i] = i % 7;
    p.FILLTERWIDTH = 3.25, p.FILLTERHEIGHT = 4.1234567, p.CNVMODE = 1, p.CNVSMOOTH = 9, p.MAXLINEWIDTH = 39.3700787;
    p.CNVTYPE = 3, p.ENABLELAYER = 1, p.OUTTYPE = 5, p.POLYCUT = 1, p.POLYCUTNUM = 500, p.OUTRASTIMAGE = 1, p.OUTBLOCK = 1;
    // A copy is needed, as the reset and the read both change the record that p refers to.
    const CnvParamRecord written = p;
    ASSERT_TRUE(WriteCnvParamFile(dir_ + "/all.cnv"));
    // Widths are written with six decimals, so 1.1811023 becomes 1.181102. Keys count from 1 while
    // the array counts from 0.
    EXPECT_NE(Slurp(dir_ + "/all.cnv").find("LAYERWIDTH1=1.181102\n"), std::string::npos);
    ResetCnvParams();
    ReadCnvParamFile(dir_ + "/all.cnv");
    const CnvParamRecord& r = CnvParams();
    for (int i = 0; i < 16; ++i) {
        // Rounding to six decimals moves a value by at most half of the last one, 5e-7.
        EXPECT_NEAR(r.LAYERWIDTH[i], written.LAYERWIDTH[i], 5e-7);
        EXPECT_EQ(r.LAYERCOL[i], written.LAYERCOL[i]);
    }
    EXPECT_EQ(r.SEPLAYER, 200);
    EXPECT_EQ(r.SEPARROW, 3);
    EXPECT_EQ(r.FILLTERHEIGHT, 4.123457);
    EXPECT_EQ(r.MAXLINEWIDTH, 39.370079);
    // Each of the five was set to 1, so a single lost flag makes the sum 4.
    EXPECT_EQ(r.CNVUNIT + r.VECTONLY + r.USEFILLTER + r.CNVMODE + r.ENABLELAYER, 5);
    EXPECT_EQ(r.CNVSMOOTH, 9);
    EXPECT_EQ(r.CNVTYPE, 3);
    EXPECT_EQ(r.OUTTYPE, 5);
    EXPECT_EQ(r.POLYCUTNUM, 500);
    EXPECT_EQ(r.POLYCUT + r.OUTRASTIMAGE + r.OUTBLOCK, 3);
}

TEST_F(CnvParamsTest, MissingMultiSectionKeepsItsIntegerFields) {
    // These values stand for what an earlier read left in the record.
    CnvParams().USEFILLTER = 1, CnvParams().CNVMODE = 1, CnvParams().CNVSMOOTH = 7;
    CnvParams().FILLTERWIDTH = 3, CnvParams().MAXLINEWIDTH = 4, CnvParams().OUTTYPE = 2;
    Spit(dir_ + "/p.cnv", "[CNVPARAM]\nCNVTYPE=1\n");
    ReadCnvParamFile(dir_ + "/p.cnv");
    EXPECT_EQ(CnvParams().USEFILLTER, 1);
    EXPECT_EQ(CnvParams().CNVMODE, 1);
    EXPECT_EQ(CnvParams().CNVSMOOTH, 7);
    // The reals fall to 0 when their keys are missing, and so does OUTTYPE although it is an
    // integer; the three fields above keep what they held.
    EXPECT_EQ(CnvParams().FILLTERWIDTH, 0);
    EXPECT_EQ(CnvParams().MAXLINEWIDTH, 0);
    EXPECT_EQ(CnvParams().OUTTYPE, 0);
    EXPECT_EQ(CnvParams().CNVTYPE, 1);
}

TEST_F(CnvParamsTest, DamagedValuesReadInRange) {
    Spit(dir_ + "/bad.cnv",
         "[CNVPARAM]\r\nCNVTYPE=9\r\nCNVUNIT=256\r\nSEPLAYER=-1\r\nLAYERWIDTH1=abc\r\nLAYERWIDTH2=2.5mm\r\n"
         "LAYERWIDTH3=nan\r\nLAYERWIDTH4=-3\r\nLAYERWIDTH5=1e999\r\nLAYERWIDTH6=  7.25\r\nLAYERCOL1=99\r\n"
         "LAYERCOL2=-4\r\nLAYERCOL3=5x\r\nPOLYCUTNUM=1\r\ngarbage line\r\n[CNVMULTI]\r\nCNVMODE=300\r\n"
         "CNVSMOOTH=0\r\nOUTTYPE=-1\r\nMAXLINEWIDTH=inf\r\n");
    ReadCnvParamFile(dir_ + "/bad.cnv");
    const CnvParamRecord& p = CnvParams();
    // 9 is brought down to the top of the range, 3.
    EXPECT_EQ(p.CNVTYPE, 3);
    EXPECT_EQ(p.CNVUNIT, 0);    // low eight bits of 256
    // The low eight bits of -1 are all set, which gives 255.
    EXPECT_EQ(p.SEPLAYER, 255);
    EXPECT_EQ(p.LAYERWIDTH[0], 0);
    // The number is read up to the first character that does not fit, so the unit after 2.5 is
    // ignored. Text without a number, nan, negative and overflowing values give 0.
    EXPECT_EQ(p.LAYERWIDTH[1], 2.5);
    EXPECT_EQ(p.LAYERWIDTH[2], 0);
    EXPECT_EQ(p.LAYERWIDTH[3], 0);
    EXPECT_EQ(p.LAYERWIDTH[4], 0);
    EXPECT_EQ(p.LAYERWIDTH[5], 7.25);
    EXPECT_EQ(p.LAYERCOL[0], 6);
    EXPECT_EQ(p.LAYERCOL[1], 0);
    EXPECT_EQ(p.LAYERCOL[2], 5);
    EXPECT_EQ(p.POLYCUTNUM, 2);
    EXPECT_EQ(p.CNVMODE, 1);    // 300 keeps 44 in a byte, then the range 0-1
    EXPECT_EQ(p.CNVSMOOTH, 1);
    // -1 is judged with its sign; cut to a byte first, it would be 255 and end at 5.
    EXPECT_EQ(p.OUTTYPE, 0);
    EXPECT_EQ(p.MAXLINEWIDTH, 0);
}

TEST_F(CnvParamsTest, RandomValuesAlwaysReadInRange) {
    const char* keys[] = {"CNVTYPE", "OUTTYPE", "CNVSMOOTH", "CNVMODE", "POLYCUTNUM", "LAYERCOL3", "LAYERWIDTH7",
                          "MAXLINEWIDTH", "FILLTERWIDTH"};
    const char* values[] = {"-2147483649", "99999999999999999999", "nan", "-inf", "0x10", "  -7", "1e308",
                            "3.5", "abc", "", "\"4\"", "+12", "-0"};
    // A fixed seed gives the same files on each run, so a failure can be repeated.
    std::uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // Twelve entries drawn from nine keys must repeat at least one, and a key may land under
        // either section.
        for (int i = 0; i < 12; ++i) {
            const std::string section = next() % 2 ? "CNVPARAM" : "CNVMULTI";
            text += "[" + section + "]\n" + keys[next() % 9] + "=" + values[next() % 13] + "\n";
        }
        Spit(dir_ + "/r.cnv", text);
        // The record is not reset between rounds, so a key missing from this file meets what
        // earlier rounds left.
        ReadCnvParamFile(dir_ + "/r.cnv");
        const CnvParamRecord& p = CnvParams();
        ASSERT_GE(p.CNVTYPE, 0);
        ASSERT_LE(p.CNVTYPE, 3);
        ASSERT_GE(p.OUTTYPE, 0);
        ASSERT_LE(p.OUTTYPE, 5);
        ASSERT_LE(p.CNVMODE, 1);
        ASSERT_GE(p.POLYCUTNUM, 2);
        ASSERT_TRUE(p.CNVSMOOTH == 0 || (p.CNVSMOOTH >= 1 && p.CNVSMOOTH <= 9));  // 0 only before any file held it
        for (int i = 0; i < 16; ++i) {
            ASSERT_GE(p.LAYERCOL[i], 0);
            ASSERT_LE(p.LAYERCOL[i], 6);
            ASSERT_TRUE(std::isfinite(p.LAYERWIDTH[i]) && p.LAYERWIDTH[i] >= 0);
        }
        ASSERT_TRUE(std::isfinite(p.MAXLINEWIDTH) && p.MAXLINEWIDTH >= 0);
        ASSERT_TRUE(std::isfinite(p.FILLTERWIDTH) && p.FILLTERWIDTH >= 0);
    }
}

TEST_F(CnvParamsTest, DefaultFileComesFromTheSettings) {
    // The blank in the name checks that the path is taken whole.
    Spit(dir_ + "/my params.cnv", "[CNVPARAM]\nCNVTYPE=2\n");
    settings::CurrentSettings().paramFileName = dir_ + "/my params.cnv";
    LoadDefaultCnvParam();
    EXPECT_EQ(CnvParamPath(), dir_ + "/my params.cnv");
    EXPECT_EQ(CnvParams().CNVTYPE, 2);
    // The settings are shared by the whole process and the fixture does not restore them, so the
    // path must not stay behind.
    settings::ResetSettings();
}

}  // namespace
}  // namespace tw::exchange
