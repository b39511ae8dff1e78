// A document test with files: paths in the test's own folder, raster painted
// straight into layer pictures, the bytes and entries of what was written,
// and libtiff's tools run on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "document/doc_fixture.h"
#include "platform/rasterkit/rast_file.h"
#include "platform/rasterkit/tool_runner.h"

namespace tw::document::testing {

using Bytes = std::vector<std::uint8_t>;
using Pixels = std::set<std::pair<int, int>>;

inline Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

inline int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

inline Pixels BlackOf(const TPicture* p) {
    Pixels out;
    if (!p) return out;
    for (int y = 0; y < p->rows; ++y)
        for (int x = 0; x < p->columns; ++x)
            if (TPicturePixelIsBlack(p, x, y)) out.insert({x, y});
    return out;
}

// Page k of a TIFF file as the raster kit reads it (null when it cannot).
inline TPicture* ImportPage(const std::string& path, int page) {
    try {
        PosixFile f(path, PosixFile::ReadOnly);
        rastErrorNumber = 0;
        TPicture* p = rastImportImage(f, RAST_FMT_TIFF, page);
        if (p && rastErrorNumber != 0) {
            rastFreeImage(p);
            return nullptr;
        }
        return p;
    } catch (const FileError&) {
        return nullptr;
    }
}

inline Pixels PageBlack(const std::string& path, int page) {
    TPicture* p = ImportPage(path, page);
    Pixels out = BlackOf(p);
    if (p) rastFreeImage(p);
    return out;
}

// A golden file of tests/data/document written as "@offset hex bytes" lines
// with "#" comments and "zeros n"; an offset that does not match the bytes
// before it fails the test.
inline Bytes ReadGolden(const std::string& name) {
    std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/document/" + name);
    EXPECT_TRUE(in.good()) << name;
    Bytes out;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w[0] == '@') {
                EXPECT_EQ(std::stoul(w.substr(1)), out.size()) << name << ": " << line;
            } else if (w == "zeros") {
                std::size_t n = 0;
                words >> n;
                out.insert(out.end(), n, 0);
            } else {
                out.push_back(static_cast<std::uint8_t>(std::stoul(w, nullptr, 16)));
            }
        }
    }
    return out;
}

class FormatTest : public DocTest {
public:
    // A new document at dpi on the fixture's 20 x 10 mm sheet, made active.
    CSdrDoc& OpenAt(double dpi) {
        settings::CurrentSettings().dpi = dpi;
        return Open();
    }
    // A second document, as the opening makes one before it reads a file.
    std::unique_ptr<CSdrDoc> Fresh() {
        auto doc = std::make_unique<CSdrDoc>();
        EXPECT_EQ(doc->OnNewDocument(), 1);
        return doc;
    }
    std::string Path(const std::string& name) const { return root_ + "/" + name; }
    // Fills the rectangle (corners included) black and marks the layer as holding raster.
    static void Paint(CRasterLayer* layer, int x1, int y1, int x2, int y2) {
        ASSERT_EQ(FillRectangleTPicture(layer->m_hCurrent, x1, y1, x2, y2, 1), 1);
        layer->m_bEmpty = 0;
    }
    // A libtiff tool's status and output; its own files go elsewhere.
    tool_test::ToolResult Tool(const std::vector<std::string>& args) { return tool_test::RunTool(args, tools_.path()); }
    std::vector<unsigned> MessageIds() const {
        std::vector<unsigned> ids;
        for (const auto& m : messages_.Messages()) ids.push_back(m.id);
        return ids;
    }

private:
    tool_test::ScratchDir tools_;
};

}  // namespace tw::document::testing
