// The DXF writer: a drawing's entities, and optionally one raster image
// reference, as a DXF text file of release 14 ("AC1014") or 12J ("AC1009").
// Layer split, unit, output type and options come from CnvParams().
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/point.h"

namespace tw {
class AtomicFile;
class CElemList;
class CElement;
}  // namespace tw

namespace tw::exchange {

// One record per document layer, in layer order.
struct DxfLayerInfo {
    std::int32_t visible = 1;
    std::int32_t colourClass = 0;  // the layer's colour index / 2
    std::string name;              // code page 932, at most 40 bytes
};

// What the writer needs of a raster layer for its IMAGE entity.
struct DxfRasterImage {
    double widthMM = 0;   // size in whole millimetres (GetSizeMM)
    double heightMM = 0;
    double mmPerPixelX = 0;  // GetMMPerPixel
    double mmPerPixelY = 0;
};

class CDxfWriter {
public:
    CDxfWriter();
    ~CDxfWriter();
    CDxfWriter(const CDxfWriter&) = delete;
    CDxfWriter& operator=(const CDxfWriter&) = delete;

    // Starts the file: a temporary file beside path that Close puts in its
    // place. False when a file is already open, or (message 50016) when the
    // temporary file cannot be made.
    bool Open(const std::string& path);
    // Writes the whole file; false when no file is open or a write failed.
    bool Write(const std::vector<DxfLayerInfo>& layers, CElemList* list, double W, double H);
    bool WriteWithImages(const std::vector<DxfLayerInfo>& layers, CElemList* list, double W, double H,
                         const std::vector<DxfRasterImage>& rasters, const std::string& targetPath);
    // Puts the file in place when the last Write succeeded, else removes it and
    // leaves any earlier file at the path untouched. True when the file is in place.
    bool Close();

    // Drawing scale num:den applied to every coordinate (export of the
    // single-file conversion); a zero term leaves coordinates unscaled.
    void SetDrawingScale(int num, int den) {
        applyScale_ = true;
        scaleNum_ = num;
        scaleDen_ = den;
    }
    void SetLayerCount(int n) { layerCount_ = n; }
    void SetActiveLayer(int i) { activeLayer_ = i; }

    // The UTC clock the creation date is taken from (tests fix it).
    static void SetClock(std::function<std::time_t()> clock);
    // Julian day value written as $TDCREATE for a UTC time: the calendar date
    // at UTC plus 9 hours, days since 1 January 1981 plus 2444606.000000005.
    static double DateValue(std::time_t utc);

    // Output chunks are flushed to the file at this size.
    static constexpr std::size_t kFlushBytes = 1 << 16;

private:
    // The writer state that the entity writers use.
    struct Entity {
        const CElement* element = nullptr;
        std::int32_t type = 0;
        int lineType = 0;
        int widthIndex = 0;
        int colourClass = 0;
        int layer = 0;
    };

    bool WriteFile(CElemList* list);
    void WriteHeader();
    void WriteClasses();
    void WriteTables();
    void WriteBlocks(CElemList* list);
    void WriteEntitiesSection(CElemList* list);
    void WriteObjects();

    // Entity records.
    bool WriteEntities(const CElement* e);
    void WriteEntityHeader(const char* record, const Entity& ent, const char* subclass);
    void WriteLine(const Entity& ent, const CDPoint& a, const CDPoint& b);
    void WriteText(const Entity& ent);
    void WritePolyline(const Entity& ent);
    void WriteEllipse(const Entity& ent, bool arc);
    bool WriteHatch(const Entity& ent);
    void WriteImage();

    // Layer, line type and colour of the entity header.
    std::string LayerOf(const Entity& ent) const;
    const char* LineTypeOf(const Entity& ent) const;
    int ColourOf(const Entity& ent) const;
    std::string DocLayerName(int layer, int entryNumber) const;
    std::string ActiveLayerName() const;

    // Output helpers: "\n" becomes CR LF; numbers in the C locale.
    void Put(const std::string& text);
    void Put(const char* text);
    static std::string F10(double v);  // "%.10f"
    static std::string F6(double v);   // "%f"
    static std::string D(long long v); // "%d"
    static std::string D6(long long v);  // "%6d"
    static std::string Hex(unsigned v);  // "%X"
    double X(const CDPoint& p) const { return p.x * u_ * s_; }
    double Y(const CDPoint& p) const { return (H_ - p.y) * u_ * s_; }
    void Flush();
    bool Release14() const;

    std::unique_ptr<AtomicFile> file_;
    std::string out_;
    bool failed_ = false;
    bool lastWriteOk_ = false;

    const std::vector<DxfLayerInfo>* layers_ = nullptr;
    std::vector<DxfRasterImage> rasters_;
    std::string targetPath_;
    double W_ = 0, H_ = 0;
    double x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    double u_ = 1, s_ = 1;
    bool applyScale_ = false;
    int scaleNum_ = 1;
    int scaleDen_ = 1;
    int layerCount_ = 0;
    int activeLayer_ = 0;
};

// Splits a text entity's code page 932 bytes into its lines as the writer
// does: a final CR LF does not count; CR LF, LF and the code F0 C5 break lines.
std::vector<std::string> SplitTextLines(const std::string& text);

}  // namespace tw::exchange
