// The scanner on SANE: line art when the device offers it, else grey at
// depth 1 (or thresholded 8-bit grey when the depth cannot be set).
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/scan/scanner.h"

namespace tw::scan {

namespace {

// More than any sheet a scanner takes at its finest: a device that sends on
// is broken, not a picture to keep.
constexpr std::size_t kMaxImageBytes = std::size_t{1} << 31;

// Owns one open SANE handle for the length of a scan and reaches the device's options by name. The
// setters and getters go through Find every time instead of keeping option numbers or descriptors,
// because setting one SANE option can switch others on or off or change what they allow.
class Device {
public:
    explicit Device(SANE_Handle h) : h_(h) {}
    // Runs on every way out of Acquire once the handle is wrapped, so a refused format or a failed
    // read still ends the scan before the handle closes. The cancel comes first because SANE wants
    // it after a finished scan as well as a broken-off one.
    ~Device() {
        sane_cancel(h_);
        sane_close(h_);
    }
    // A copy would close the same handle twice.
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    SANE_Handle Handle() const { return h_; }

    // The option's number and descriptor; -1 when the device has no such
    // option or it is inactive.
    int Find(const char* name, const SANE_Option_Descriptor** out) const {
        // Option 0 of a SANE device holds the number of options, itself included, so the search
        // starts at 1 and stops below count.
        SANE_Int count = 0;
        if (sane_control_option(h_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
        for (int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(h_, i);
            // Options may have no name, hence the null test before strcmp. The descriptor handed
            // out belongs to SANE, and *out is left alone on -1, so callers test the number before
            // touching it.
            if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)) {
                *out = d;
                return i;
            }
        }
        return -1;
    }

    bool SetString(const char* name, const char* value) {
        const SANE_Option_Descriptor* d = nullptr;
        const int n = Find(name, &d);
        if (n < 0 || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap)) return false;
        // SANE takes d->size as the room for the string, terminator included. The buffer is that
        // long and zero-filled, and the copy stops one byte short, so a longer value is cut but
        // still terminated.
        std::vector<char> buffer(static_cast<std::size_t>(std::max<SANE_Int>(d->size, 1)), 0);
        std::strncpy(buffer.data(), value, buffer.size() - 1);
        return sane_control_option(h_, n, SANE_ACTION_SET_VALUE, buffer.data(), nullptr) == SANE_STATUS_GOOD;
    }

    // Sets a number option to the allowed value nearest to value.
    bool SetNumber(const char* name, double value) {
        const SANE_Option_Descriptor* d = nullptr;
        const int n = Find(name, &d);
        if (n < 0 || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || !SANE_OPTION_IS_SETTABLE(d->cap))
            return false;
        const bool fixed = d->type == SANE_TYPE_FIXED;
        // SANE_TYPE_FIXED words are fixed-point numbers. Limits and list entries are turned into
        // doubles here so both option types share the arithmetic below.
        auto toDouble = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : static_cast<double>(w); };
        double best = value;
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
            const SANE_Range* r = d->constraint.range;
            best = std::clamp(value, toDouble(r->min), toDouble(r->max));
            const double quant = toDouble(r->quant);
            // Steps count from the minimum, not from zero: with minimum 50 and step 25, 310 gives
            // round(260 / 25) = 10 steps, so 300. A step of 0 means any value in the range.
            if (quant > 0) best = toDouble(r->min) + std::round((best - toDouble(r->min)) / quant) * quant;
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
            const SANE_Word* list = d->constraint.word_list;
            // list[0] is the count of values. The first entry is taken unconditionally, since best
            // starts as value itself and nothing could be nearer. For 400 among 150, 300 and 600,
            // best goes to 150, then 300, and 600 loses. On a tie the earlier entry stays.
            for (SANE_Word i = 1; i <= list[0]; ++i)
                if (i == 1 || std::abs(toDouble(list[i]) - value) < std::abs(best - value)) best = toDouble(list[i]);
        }
        SANE_Word w = fixed ? SANE_FIX(best) : static_cast<SANE_Word>(std::lround(best));
        return sane_control_option(h_, n, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
    }

    // The option's current value, or 0.0 when it is absent, not a number or unreadable;
    // ScannedImage uses the same 0 for an unreported resolution.
    double GetNumber(const char* name) const {
        const SANE_Option_Descriptor* d = nullptr;
        const int n = Find(name, &d);
        if (n < 0 || d->size < static_cast<SANE_Int>(sizeof(SANE_Word))) return 0.0;
        SANE_Word w = 0;
        if (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) return 0.0;
        // A number option may be an array, and SANE writes d->size bytes whatever the caller
        // wants, so the buffer holds the whole option and only the first word is used.
        std::vector<SANE_Word> value(static_cast<std::size_t>(d->size) / sizeof(SANE_Word) + 1, 0);
        if (sane_control_option(h_, n, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD) return 0.0;
        w = value[0];
        return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
    }

    // Tells whether the device lists value among the option's allowed strings. It only looks, so
    // Acquire can choose a mode before changing anything.
    bool Offers(const char* name, const char* value) const {
        const SANE_Option_Descriptor* d = nullptr;
        if (Find(name, &d) < 0 || d->constraint_type != SANE_CONSTRAINT_STRING_LIST) return false;
        for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s)
            if (std::strcmp(*s, value) == 0) return true;
        return false;
    }

private:
    SANE_Handle h_;
};

std::string StatusText(SANE_Status status) { return sane_strstatus(status); }

class SaneScanner : public Scanner {
public:
    ~SaneScanner() override {
        // sane_exit pairs with a successful sane_init only.
        if (initialised_) sane_exit();
    }

    bool Available() override {
        // SANE is started at the first question, not at construction, and the outcome is kept:
        // after a failure later calls answer false without trying again.
        if (!tried_) {
            tried_ = true;
            SANE_Int version = 0;
            initialised_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
        }
        return initialised_;
    }

    std::vector<ScanDevice> Devices() override {
        std::vector<ScanDevice> out;
        const SANE_Device** list = nullptr;
        // SANE_FALSE asks for network devices too. The list belongs to SANE and ends with a null
        // pointer, so its strings are copied out, with null ones becoming empty.
        if (!Available() || sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return out;
        for (const SANE_Device** d = list; *d; ++d)
            out.push_back({(*d)->name ? (*d)->name : "", (*d)->vendor ? (*d)->vendor : "",
                           (*d)->model ? (*d)->model : "", (*d)->type ? (*d)->type : ""});
        return out;
    }

    std::optional<ScannedImage> Acquire(double dpi, std::string* error) override {
        std::string ignored;
        // why can be written whether or not the caller passed a string, and clearing it keeps an
        // earlier call's message from passing for this one's.
        std::string& why = error ? *error : ignored;
        why.clear();
        if (!Available()) {
            why = "SANE cannot be started";
            return std::nullopt;
        }
        std::string name = SelectedDevice();
        if (name.empty()) {
            const std::vector<ScanDevice> devices = Devices();
            if (devices.empty()) {
                why = "スキャナが見つかりません。";
                return std::nullopt;
            }
            // The fallback is not stored as the selection, so the next acquisition with nothing
            // selected searches again.
            name = devices.front().name;
        }
        SANE_Handle h = nullptr;
        if (const SANE_Status s = sane_open(name.c_str(), &h); s != SANE_STATUS_GOOD) {
            why = "Unable to open the scanner " + name + ": " + StatusText(s);
            return std::nullopt;
        }
        // From here the handle is closed by device; a failed open returned above with nothing to
        // close.
        Device device(h);
        // The mode is set before depth and resolution because it can decide which of those are
        // active and what they accept. If depth 1 is refused, the scan goes on and PackMonoDib
        // thresholds the 8-bit samples.
        if (device.Offers(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_LINEART)) {
            device.SetString(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_LINEART);
        } else if (device.SetString(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY)) {
            device.SetNumber(SANE_NAME_BIT_DEPTH, 1);
        }
        if (dpi > 0) device.SetNumber(SANE_NAME_SCAN_RESOLUTION, dpi);

        if (const SANE_Status s = sane_start(h); s != SANE_STATUS_GOOD) {
            if (s != SANE_STATUS_CANCELLED) why = "Failed to start the scan: " + StatusText(s);
            return std::nullopt;
        }
        SANE_Parameters p{};
        // Asked after sane_start, when the figures are those of the running scan and no longer
        // estimates. Separate red, green and blue frames and 16-bit samples are refused.
        if (sane_get_parameters(h, &p) != SANE_STATUS_GOOD || p.pixels_per_line <= 0 || p.bytes_per_line <= 0 ||
            !(p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB) || !(p.depth == 1 || p.depth == 8) ||
            (p.format == SANE_FRAME_RGB && p.depth != 8)) {
            why = "The scanner sends a picture this program cannot take.";
            return std::nullopt;
        }
        std::vector<std::uint8_t> data;
        // Lines may be -1 when the length isn't known beforehand, so it only sizes the
        // reservation.
        if (p.lines > 0) data.reserve(static_cast<std::size_t>(p.lines) * static_cast<std::size_t>(p.bytes_per_line));
        std::vector<std::uint8_t> buffer(65536);
        for (;;) {
            SANE_Int got = 0;
            const SANE_Status s = sane_read(h, buffer.data(), static_cast<SANE_Int>(buffer.size()), &got);
            // End of file is the only way out of the loop with a picture. A read may deliver less
            // than the buffer holds, so got bytes are kept.
            if (s == SANE_STATUS_EOF) break;
            if (s != SANE_STATUS_GOOD) {
                if (s != SANE_STATUS_CANCELLED) why = "The scan failed: " + StatusText(s);
                return std::nullopt;
            }
            if (data.size() + static_cast<std::size_t>(got) > kMaxImageBytes) {
                why = "The scanned picture is too large.";
                return std::nullopt;
            }
            data.insert(data.end(), buffer.begin(), buffer.begin() + got);
        }
        // Height comes from the bytes received, not the announced lines, and an incomplete last
        // row is dropped: 1000 bytes at 300 a line make 3 rows.
        const int height = static_cast<int>(data.size() / static_cast<std::size_t>(p.bytes_per_line));
        if (height <= 0) return std::nullopt;
        int width = p.pixels_per_line, depth = p.depth, bytesPerLine = p.bytes_per_line;
        if (p.format == SANE_FRAME_RGB) {
            // Grey from the three channels.
            std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Rows are stepped by bytesPerLine, which may be more than 3 * width when the
                    // device pads them. The grey rows have no padding, so bytesPerLine becomes
                    // width after the swap.
                    const std::uint8_t* px = &data[static_cast<std::size_t>(y) * bytesPerLine + 3 * x];
                    grey[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>((px[0] + px[1] + px[2]) / 3);
                }
            data.swap(grey);
            bytesPerLine = width;
        }
        ScannedImage image;
        // Read back from the device because SetNumber may have settled on another value than dpi.
        image.resolution = device.GetNumber(SANE_NAME_SCAN_RESOLUTION);
        image.dib = PackMonoDib(data, width, height, bytesPerLine, depth, image.resolution);
        return image;
    }

private:
    bool tried_ = false;
    bool initialised_ = false;
};

// Not owned; null means SANE's scanner is in use.
Scanner* g_installed = nullptr;

}  // namespace

std::vector<std::uint8_t> PackMonoDib(const std::vector<std::uint8_t>& samples, int width, int height,
                                      int bytesPerLine, int depth, double dpi) {
    // Bytes per row, rounded up to whole 32-bit words: width 32 gives 4, width 33 gives 8. samples
    // must hold height rows of bytesPerLine bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    constexpr std::size_t kHeader = 40, kPalette = 8;
    std::vector<std::uint8_t> dib(kHeader + kPalette + stride * static_cast<std::size_t>(height), 0);
    // Writes the low byte first, as the bitmap header requires, whatever the machine's own order.
    auto put32 = [&dib](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<std::uint32_t>(width));
    put32(8, static_cast<std::uint32_t>(height));
    dib[12] = 1;   // planes
    dib[14] = 1;   // bits per pixel
    put32(20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)));
    // The header counts pixels per metre: 300 dpi becomes 11811. An unknown resolution is written
    // as 0.
    const auto perMetre = static_cast<std::uint32_t>(std::lround(dpi > 0 ? dpi / 0.0254 : 0));
    put32(24, perMetre);
    put32(28, perMetre);
    put32(32, 2);
    dib[40] = dib[41] = dib[42] = 255;  // white; black stays zero
    std::uint8_t* bits = dib.data() + kHeader + kPalette;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerLine);
        // A positive height in the header means bottom-up rows, so the top row, y = 0, lands last.
        std::uint8_t* out = bits + static_cast<std::size_t>(height - 1 - y) * stride;
        if (depth == 1) {
            // For width 10 this copies 2 bytes, and the mask below is 0xC0, keeping the last two
            // pixels and clearing six bits.
            std::memcpy(out, in, static_cast<std::size_t>(width + 7) / 8);
            // Bits past the width stay white.
            if (width % 8) out[width / 8] &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
        } else {
            // The leftmost pixel is the highest bit: a dark sample at x = 9 sets 0x40 in byte 1.
            // 127 turns black, 128 stays white.
            for (int x = 0; x < width; ++x)
                if (in[x] < 128) out[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return dib;
}

Scanner& CurrentScanner() {
    // Built on the first call even when another scanner is installed, which is cheap because SANE
    // starts only in Available.
    static std::unique_ptr<Scanner> sane = MakeSaneScanner();
    return g_installed ? *g_installed : *sane;
}

// The installed scanner must outlive its use through CurrentScanner; pass null before destroying
// it.
void InstallScanner(Scanner* scanner) { g_installed = scanner; }

std::unique_ptr<Scanner> MakeSaneScanner() { return std::make_unique<SaneScanner>(); }

}  // namespace tw::scan
