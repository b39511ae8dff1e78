// The scanner in the roles the program needs of it: is scanning there, the
// list of devices and the one chosen, and one page acquired in black and
// white. The program's scanner is SANE (sane_scanner.cpp); tests install
// their own through InstallScanner.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw::scan {

struct ScanDevice {
    std::string name;    // what the device is opened by
    std::string vendor;
    std::string model;
    std::string type;
};

// A device-independent bitmap as the program's raster writers take it: a
// 40-byte information header, the colour table (white, then black), then
// the rows bottom-up, each padded to 4 bytes; 1 bit per pixel, 1 black.
struct ScannedImage {
    std::vector<std::uint8_t> dib;
    // Dots per inch the device reports for the scan; 0 when it reports none.
    double resolution = 0.0;
};

class Scanner {
public:
    virtual ~Scanner() = default;
    // Whether scanning can be used at all (the library is there and starts).
    virtual bool Available() = 0;
    // The devices found now; may take a while (network devices).
    virtual std::vector<ScanDevice> Devices() = 0;
    // The device acquisitions use; empty: the first one found.
    virtual std::string SelectedDevice() const { return selected_; }
    virtual void SelectDevice(const std::string& name) { selected_ = name; }
    // One page in black and white, asked for at dpi (the nearest the device
    // offers). Null when nothing was scanned: *error then says why, or is
    // empty when the user or the device ended the scan without a fault.
    virtual std::optional<ScannedImage> Acquire(double dpi, std::string* error) = 0;

private:
    std::string selected_;
};

// The scanner the program uses: the installed one, else SANE's.
Scanner& CurrentScanner();
// Installs a scanner (null: back to SANE's); the caller keeps ownership.
void InstallScanner(Scanner* scanner);
std::unique_ptr<Scanner> MakeSaneScanner();

// Packs rows of 1-bit samples (top row first, bytesPerLine each, 1 black)
// into a ScannedImage's bitmap; 8-bit grey samples are thresholded at half.
std::vector<std::uint8_t> PackMonoDib(const std::vector<std::uint8_t>& samples, int width, int height,
                                      int bytesPerLine, int depth, double dpi);

}  // namespace tw::scan
