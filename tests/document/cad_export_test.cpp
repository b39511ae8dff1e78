/*
 * Tests how a drawing leaves the program as DXF, DWG, QVD or a text list, both by ExportCad with a
 * finished path and by OnFileConvert, which asks for a name and type first. FakeFiles stands in
 * for the convert dialog and the program launcher, and ConvertHost for the main window that
 * creates and closes the temporary document of a conversion. The fixture installs both along with
 * a fixed clock and the vectorizer's hooks, all of them global, and takes them out again
 * afterwards. The checks read the files in out_, the recorded messages and what ConvertHost noted
 * at the close.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "document/doc_commands.h"
#include "document/doc_fixture.h"
#include "document/file_services.h"
#include "document/raster_commands.h"
#include "entities/elem_text.h"
#include "exchange/cnv_params.h"
#include "exchange/dxf_writer.h"
#include "exchange/qvd_writer.h"
#include "platform/cadwriter/cadwriter.h"
#include "platform/rasterkit/rasterkit.h"
#include "raster/convert_hooks.h"
#include "vectorizer/vectorizer.h"

extern char** environ;

namespace tw::document::testing {
namespace {

namespace fs = std::filesystem;
using exchange::CnvParams;

// Binary mode keeps the CR LF pairs that the checks compare. A missing file reads as an empty
// string.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the real converter (or what a case puts in its place) as the GUI would.
class FakeFiles : public DocumentFileServices {
public:
    // The offered name is noted before the choice overwrites it. A null choice plays the user
    // cancelling.
    bool RunConvertDialog(CSdrDoc&, ConvertChoice& c) override {
        shownName = c.fileName;
        if (!choice) return false;
        c = *choice;
        return true;
    }
    // A forced result is returned without starting anything; otherwise the program is run and
    // waited for. The call is recorded in both cases, and timeoutMs is only kept for the tests to
    // compare.
    ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, int timeoutMs) override {
        runs.push_back(program);
        bound = timeoutMs;
        if (forced) return *forced;
        // The array holds pointers into program and args, which outlive the call, and posix_spawn
        // needs the closing null entry.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return {};
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A program ended by a signal has no exit code; -1 cannot be mistaken for a real one,
        // which lies between 0 and 255.
        return {ProgramRun::Exited, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }
    std::unique_ptr<ConvertChoice> choice;
    std::unique_ptr<ProgramRun> forced;
    std::vector<std::string> runs;
    std::string shownName;
    int bound = 0;
};

// The main window's new-document command and the close of the temporary document.
class ConvertHost : public FakeHost {
public:
    // The base class handles the command first, whatever the id. Only 57600 creates a document,
    // and it becomes the active one as the real command would make it.
    void SendMainWindowCommand(int id) override {
        FakeHost::SendMainWindowCommand(id);
        if (id != 57600) return;
        auto doc = std::make_unique<CSdrDoc>();
        if (doc->OnNewDocument() != 1) return;
        // Done before the move, which leaves doc null.
        SetActiveSdrDoc(doc.get());
        temp = std::move(doc);
    }
    // The contents are copied out before the close, because the reset destroys the document and
    // leaves the reference dangling. The tests can look at the temporary document only through
    // these copies.
    void CloseDocument(CSdrDoc& doc) override {
        ASSERT_EQ(&doc, temp.get());
        closedRecords = Records(doc.m_elemList);
        closedCount = doc.m_elemList.GetCount();
        closedRasterBlank = CRasterLayer::TestBlank(doc.GetLayer(0));
        doc.OnCloseDocument();
        temp.reset();
    }
    std::unique_ptr<CSdrDoc> temp;
    std::multiset<std::string> closedRecords;
    // -1 means that no temporary document has been closed yet.
    int closedCount = -1;
    int closedRasterBlank = -1;
};

class CadExportTest : public DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        // Comes after the base SetUp so that this host is the one left installed.
        InstallDocumentHost(&convertHost_);
        InstallFileServices(&files_);
        exchange::ResetCnvParams();
        CnvParams().POLYCUTNUM = 2;
        // The DXF comparison needs two files written at different moments to be equal byte for
        // byte, so the time stands still.
        exchange::CDxfWriter::SetClock([] { return std::time_t{347155200}; });
        SetRasterConvertHooks(VectorizerConvertHooks());
        out_ = fs::path(root_) / "out";
        fs::create_directories(out_);
    }
    void TearDown() override {
        // A document is left here only when a conversion stopped before its close; it still has to
        // be closed before it is destroyed.
        if (convertHost_.temp) convertHost_.temp->OnCloseDocument();
        convertHost_.temp.reset();
        exchange::QvdLibraryFactory() = nullptr;
        SetRasterConvertHooks({});
        exchange::CDxfWriter::SetClock(nullptr);
        exchange::ResetCnvParams();
        // files_ belongs to the fixture, so the global pointer to it must not outlive the test.
        InstallFileServices(nullptr);
        DocTest::TearDown();
    }
    // The line is element 0 and the text element 1, an order the tests rely on when they select or
    // remove by index. The text has an empty line in the middle to show that blank lines survive
    // an export. A later call opens a new drawing with both elements again.
    CSdrDoc& Drawing() {
        Open();
        Add(MakeLine(1, 1, 10, 5));
        auto text = std::make_unique<CElemText>();
        text->m_text = "AB\r\n\r\nCD";
        text->m_textWidth = 4;
        text->m_height = 2;
        text->m_pos = {2, 8};
        Add(std::move(text));
        return *doc_;
    }
    void Black(int x1, int y1, int x2, int y2) {
        CRasterLayer& l = *doc_->GetActiveLayer();
        ASSERT_TRUE(FillRectangleTPicture(l.m_hCurrent, x1, y1, x2, y2, 1));
        // Filling the image does not touch the layer's flag; without this the layer would still
        // count as empty.
        l.m_bEmpty = 0;
    }
    int Count(unsigned id) const {
        int n = 0;
        for (const auto& m : messages_.Messages()) n += m.id == id;
        return n;
    }
    // Files in out/ other than those named.
    std::vector<std::string> Leftovers(std::set<std::string> known) const {
        // Looks at the top level of out_ only. An empty result shows that an export cleared up its
        // temporary files.
        std::vector<std::string> extra;
        for (const auto& e : fs::directory_iterator(out_))
            if (!known.count(e.path().filename().string())) extra.push_back(e.path().filename().string());
        return extra;
    }
    ConvertHost convertHost_;
    FakeFiles files_;
    fs::path out_;
};

TEST_F(CadExportTest, CompletesTheChosenPathByType) {
    struct Case {
        const char* name;
        int type;
        const char* expect;
    } cases[] = {{"plan", 2, "plan.dwg"},         {"plan.abc", 1, "plan.abc.dxf"}, {"plan.DWG", 1, "plan.DWG"},
                 {"plan.old", 1, "plan.old.dxf"}, {"dir.x/plan", 6, "dir.x/plan.txt"}, {"p.QVD", 3, "p.QVD"}};
    // A missing extension is added by type: 1 gives .dxf, 2 gives .dwg, 6 gives .txt. A known one
    // is kept in either case even against the type, as plan.DWG with type 1 shows, while an
    // unknown one is taken as part of the name and added to. The dot in dir.x belongs to the
    // folder and does not count.
    for (const Case& c : cases) EXPECT_EQ(CompleteConvertPath(c.name, c.type), c.expect) << c.name;
}

TEST_F(CadExportTest, TheExtensionChoosesTheRoute) {
    Drawing();
    const fs::path dxf = out_ / "plan.DXF";
    ASSERT_EQ(doc_->ExportCad(dxf.c_str()), 1);
    ASSERT_EQ(files_.runs.size(), 1u);
    EXPECT_EQ(fs::path(files_.runs[0]).filename(), "unpluged");
    EXPECT_EQ(files_.bound, 60000);
    // rfind with position 0 can match only at the start, so this asks whether the file begins with
    // the text.
    EXPECT_EQ(Slurp(dxf).rfind("  0\r\nSECTION", 0), 0u);

    const fs::path qvd = out_ / "plan.qvd";
    ASSERT_EQ(doc_->ExportCad(qvd.c_str()), 1);
    EXPECT_EQ(files_.runs.size(), 1u);  // no converter
    EXPECT_EQ(Slurp(qvd).rfind("QVDTEXT 1\n", 0), 0u);
    EXPECT_EQ(Leftovers({"plan.DXF", "plan.qvd"}), std::vector<std::string>{});
    EXPECT_TRUE(messages_.Messages().empty());
}

TEST_F(CadExportTest, TheDxfEqualsTheWritersOwnOutput) {
    Drawing();
    // OUTTYPE 0 gives a file marked AC1014 and 2 one marked AC1009, the DXF version codes of R14
    // and R12.
    for (int outType : {0, 2}) {
        CnvParams().OUTTYPE = outType;
        const fs::path target = out_ / "plan.dxf";
        ASSERT_EQ(doc_->ExportCad(target.c_str()), 1);
        exchange::CDxfWriter writer;
        const fs::path direct = out_ / "direct.dxf";
        ASSERT_TRUE(writer.Open(direct));
        // The direct writer has to be given what the export derives from the document: the layer
        // count, the current layer, the layer table and the pixel size in millimetres. A change to
        // how the export fills any of these has to be repeated here.
        writer.SetLayerCount(doc_->GetLayerCount());
        writer.SetActiveLayer(doc_->GetCurLayer());
        std::vector<exchange::DxfLayerInfo> layers;
        for (int i = 0; i < doc_->GetLayerCount(); ++i) {
            const CRasterLayer* l = doc_->GetLayer(i);
            // Only the lowest bit of m_nVisible means visible, and the DXF colour is half of
            // m_nColor.
            layers.push_back({l->m_nVisible & 1, l->m_nColor / 2, l->m_szName});
        }
        double w = 0, h = 0;
        doc_->GetActiveLayer()->GetPixelSize(&w, &h);
        const CDPoint mm = doc_->DotsToMm({w, h});
        ASSERT_TRUE(writer.Write(layers, &doc_->m_elemList, mm.x, mm.y));
        // Closed before the comparison, so that the whole file is on disk when it is read.
        ASSERT_TRUE(writer.Close());
        EXPECT_EQ(Slurp(target), Slurp(direct)) << outType;
        EXPECT_NE(Slurp(target).find(outType == 0 ? "AC1014" : "AC1009"), std::string::npos);
        const std::string audit = std::string("/usr/bin/python3 '") + TW_SOURCE_DIR +
                                  "/tests/exchange/dxf_audit.py' '" + target.string() + "' >/dev/null 2>&1";
        // The audit script is an extra check, left out on machines without this interpreter.
        if (fs::exists("/usr/bin/python3")) {
            EXPECT_EQ(std::system(audit.c_str()), 0) << outType;
        }
    }
}

TEST_F(CadExportTest, AFailedConversionKeepsTheOldTargetAndSaysSoOnce) {
    Drawing();
    const fs::path target = out_ / "plan.dxf";
    struct Case {
        const char* what;
        ProgramRun run;
    } cases[] = {{"exit 1", {ProgramRun::Exited, 1}},
                 {"missing", {ProgramRun::NotStarted, -1}},
                 {"hanging", {ProgramRun::TimedOut, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream closes at the end of the statement, so the old contents are on disk
        // before the export starts. They are written anew for each case.
        std::ofstream(target) << "old";
        messages_.Clear();
        files_.forced = std::make_unique<ProgramRun>(c.run);
        EXPECT_EQ(doc_->ExportCad(target.c_str()), 0);
        EXPECT_EQ(Slurp(target), "old");
        EXPECT_EQ(Count(50016), 1);
        // Together with the count above: one 50016 and no other message beside it.
        EXPECT_EQ(messages_.Messages().size(), 1u);
        EXPECT_EQ(Leftovers({"plan.dxf"}), std::vector<std::string>{});
    }
    // The real converter refuses DWG: nothing written.
    files_.forced.reset();
    messages_.Clear();
    EXPECT_EQ(doc_->ExportCad((out_ / "plan.DWG").c_str()), 0);
    EXPECT_EQ(Count(50016), 1);
    EXPECT_FALSE(fs::exists(out_ / "plan.DWG"));
}

// Behaves as the text writer up to the final write, which fails, so the export gets as far as it
// can before it has to give up.
class FailingWriter : public cadwriter::QvdTextWriter {
public:
    bool WriteDrawing(const char*, int) override { return false; }
};

TEST_F(CadExportTest, AFailedMakersWriteKeepsTheOldFile) {
    Drawing();
    exchange::QvdLibraryFactory() = [] { return std::make_unique<FailingWriter>(); };
    const fs::path target = out_ / "plan.qvd";
    std::ofstream(target) << "old";
    EXPECT_EQ(doc_->ExportCad(target.c_str()), 0);
    EXPECT_EQ(Slurp(target), "old");
    EXPECT_EQ(Count(50016), 1);
    EXPECT_EQ(Leftovers({"plan.qvd"}), std::vector<std::string>{});
}

// With OUTRASTIMAGE set, the raster goes into a TIFF beside the drawing under the same base name,
// here plan.tif. If that is the file the drawing came from, the export fails without asking; any
// other existing file is replaced only after a Yes.
TEST_F(CadExportTest, TheMergedTiffNeverReplacesTheDrawingsSourceAndAsksBeforeOthers) {
    Drawing();
    Black(2, 2, 8, 6);
    CnvParams().OUTRASTIMAGE = 1;
    const fs::path source = out_ / "plan.tif";
    std::ofstream(source) << "scan";
    doc_->m_strExportSource = source.string();
    EXPECT_EQ(doc_->ExportCad((out_ / "plan.dxf").c_str()), 0);
    EXPECT_EQ(Slurp(source), "scan");
    EXPECT_EQ(Count(50016), 1);
    // The refusal has to come before the DXF is put in place, or a drawing would remain that
    // refers to an image never written.
    EXPECT_FALSE(fs::exists(out_ / "plan.dxf"));

    // Another file of that name: the user is asked; No keeps everything.
    doc_->m_strExportSource.clear();
    messages_.Clear();
    messages_.QueueAnswer(message::IDNO);
    EXPECT_EQ(doc_->ExportCad((out_ / "plan.dxf").c_str()), 0);
    // Refusing is the user's decision, so the question is the only message and no failure is
    // reported after it.
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_NE(messages_.Messages()[0].text.find("plan.tif"), std::string::npos);
    EXPECT_EQ(Slurp(source), "scan");
    messages_.QueueAnswer(message::IDYES);
    EXPECT_EQ(doc_->ExportCad((out_ / "plan.dxf").c_str()), 1);
    // These four bytes open a little-endian TIFF. The length is given because the last one is a
    // NUL, where a plain literal would end.
    EXPECT_EQ(Slurp(source).substr(0, 4), std::string("II*\0", 4));
    EXPECT_NE(Slurp(out_ / "plan.dxf").find("IMAGE"), std::string::npos);
}

TEST_F(CadExportTest, TheTextListWritesEveryLineOfEveryText) {
    Drawing();
    files_.choice = std::make_unique<ConvertChoice>(ConvertChoice{(out_ / "names").string(), 6});
    doc_->OnFileConvert();
    EXPECT_EQ(Slurp(out_ / "names.txt"), "AB\r\n\r\nCD\r\n");
    EXPECT_TRUE(messages_.Messages().empty());

    // No texts: 61449 and no file.
    List().RemoveAt(1);
    files_.choice->fileName = (out_ / "none").string();
    doc_->OnFileConvert();
    EXPECT_EQ(Count(61449), 1);
    EXPECT_FALSE(fs::exists(out_ / "none.txt"));
    // A folder that cannot take the file: 50016.
    Drawing();
    // The folder "no" does not exist in out_, so the file cannot be created.
    files_.choice->fileName = (out_ / "no" / "such").string();
    doc_->OnFileConvert();
    EXPECT_EQ(Count(50016), 1);
}

TEST_F(CadExportTest, TheConversionBuildsATemporaryDocument) {
    Drawing();
    doc_->SetPathName((out_ / "plan.rvx").string());
    Black(2, 2, 30, 3);
    files_.choice = std::make_unique<ConvertChoice>(ConvertChoice{(out_ / "res").string(), 3});
    // Image names and vectors only: the raster is pasted, not vectorised, and
    // no image reference is written.
    CnvParams().OUTRASTIMAGE = 1;
    CnvParams().VECTONLY = 1;
    doc_->OnFileConvert();
    // The dialog is offered the document's own path without its extension.
    EXPECT_EQ(files_.shownName, (out_ / "plan").string());
    // The line and the text; a vectorised raster would have added to the count.
    EXPECT_EQ(convertHost_.closedCount, 2);
    EXPECT_EQ(convertHost_.closedRasterBlank, 0);  // the raster came along
    EXPECT_EQ(Slurp(out_ / "res.dxf").find("  0\r\nIMAGE"), std::string::npos);
    EXPECT_FALSE(fs::exists(out_ / "res.tif"));
    EXPECT_EQ(GetActiveSdrDoc(), doc_.get());
    EXPECT_EQ(doc_->m_elemList.GetCount(), 2);  // the source unchanged
    EXPECT_EQ(Sel().m_total, 0);

    // Both clear: the raster is vectorised beside the copied entities.
    exchange::ReadCnvParamFile(std::string(TW_SOURCE_DIR) + "/data/default.cnv");
    // The settings below come after the file is read, since reading it would overwrite them.
    exchange::CnvResolution() = 50;
    CnvParams().CNVTYPE = 1;
    CnvParams().POLYCUT = 0;
    CnvParams().OUTRASTIMAGE = 0;
    CnvParams().VECTONLY = 0;
    doc_->OnFileConvert();
    EXPECT_GT(convertHost_.closedCount, 2);
    EXPECT_TRUE(messages_.Messages().empty());
}

// The user copies one line, then converts a drawing of two elements. Had the conversion passed the
// drawing through the user's clipboard, the paste would add two elements and make four; it has to
// add the line alone and make three.
TEST_F(CadExportTest, TheConversionLeavesTheUsersClipboardAlone) {
    Drawing();
    doc_->SetPathName((out_ / "plan.rvx").string());
    doc_->SelectEntity(0);
    doc_->OnEditCopy();  // the line alone
    doc_->ClearSelection(0);
    files_.choice = std::make_unique<ConvertChoice>(ConvertChoice{(out_ / "res").string(), 1});
    doc_->OnFileConvert();
    ASSERT_EQ(convertHost_.closedCount, 2);  // the whole drawing went out
    doc_->OnEditPaste();
    ASSERT_EQ(doc_->m_elemList.GetCount(), 3);
    EXPECT_EQ(doc_->m_elemList.GetAt(2)->GetType(), ELEM_LINE);
    EXPECT_EQ(Sel().m_total, 1);
}

}  // namespace
}  // namespace tw::document::testing
