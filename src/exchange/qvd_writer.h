// The maker's CAD drawing (".qvd"): the drawing's entities, and optionally one
// raster image, handed call by call to the maker's writer (platform/cadwriter).
// CNVTYPE, OUTBLOCK and LAYERCOL of CnvParams() steer it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exchange/dxf_writer.h"

namespace tw::cadwriter {
class QvdLibrary;
}

namespace tw::exchange {

class CQvdWriter {
public:
    // library: the writer to drive (the caller keeps it); null takes the one
    // that QvdLibraryFactory() makes, else the text writer.
    explicit CQvdWriter(cadwriter::QvdLibrary* library = nullptr);
    ~CQvdWriter();
    CQvdWriter(const CQvdWriter&) = delete;
    CQvdWriter& operator=(const CQvdWriter&) = delete;

    // Drawing scale num:den applied to every coordinate; a zero term leaves
    // coordinates unscaled.
    void SetDrawingScale(int num, int den) {
        applyScale_ = true;
        scaleNum_ = num;
        scaleDen_ = den;
    }
    void SetLayerCount(int n) { layerCount_ = n; }
    void SetActiveLayer(int i) { activeLayer_ = i; }

    // Writes the drawing to path (any earlier file there is replaced in one
    // rename). rasterFlag: the merged TIFF "<path without extension>.tif"
    // goes in as the image and is deleted afterwards. False, with path as it
    // was, when the writer refused a call or the file could not be put in place.
    bool WriteQvdFile(const std::vector<DxfLayerInfo>& layers, CElemList* list, double W, double H,
                      const std::string& path, int rasterFlag);

private:
    bool WriteAll(const std::vector<DxfLayerInfo>& layers, CElemList* list, double H, const std::string& path,
                  int rasterFlag);
    bool WriteEntity(const CElement* e, double H);

    cadwriter::QvdLibrary* lib_ = nullptr;
    std::unique_ptr<cadwriter::QvdLibrary> owned_;
    double s_ = 1.0;
    bool applyScale_ = false;
    int scaleNum_ = 1;
    int scaleDen_ = 1;
    int layerCount_ = 0;
    int activeLayer_ = 0;
};

// Makes the writer the export drives (tests install failing or recording
// ones); empty: the text writer.
std::function<std::unique_ptr<cadwriter::QvdLibrary>()>& QvdLibraryFactory();

}  // namespace tw::exchange
