// The engine's error reporter and its log "osr.err".
#include "vectorizer/store/error_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace tw::vr {

namespace {

// Turns a report into a log entry, a stored error code, a handler call and an exception, as its
// severity demands. vrReportError takes the current context and goes through Report, which logs
// first, then stores the code and calls the handler; the throw comes last. vrReportBadAlloc shares
// that path but does not throw, since it runs while an exception is being handled. The last code,
// the handlers and the mark for a failed log live in the context.
constexpr const char* kTag = "OSR";
constexpr const char* kLogName = "osr.err";
// Bytes of data dumped at most: 1024 words, or 128 rows of eight.
constexpr std::uint32_t kMaxDump = 4096;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string LogPath(const VrContext& ctx) {
    const std::string& folder = ctx.config().log_folder;
    // An empty folder gives the bare name, relative to the working directory, and must be caught
    // before back() is called. Both "logs" and "logs/" give "logs/osr.err".
    if (folder.empty()) return kLogName;
    return folder.back() == '/' ? folder + kLogName : folder + "/" + kLogName;
}

// The classic 24-character form of asctime: "Sun Sep 16 01:03:52 1973".
std::string ClassicTime(const std::tm& tm) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* day = tm.tm_wday >= 0 && tm.tm_wday < 7 ? kDays[tm.tm_wday] : "???";
    const char* month = tm.tm_mon >= 0 && tm.tm_mon < 12 ? kMonths[tm.tm_mon] : "???";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", day, month, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec, 1900 + tm.tm_year);
    return std::string(buf, std::min<std::size_t>(std::strlen(buf), 24));
}

// Rows of eight little-endian words; a final partial word has its missing high
// bytes zero; zero words leave their place empty.
void HexDump(std::FILE* f, const void* data, std::uint32_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Rounded up, so 5 bytes make 2 words.
    const std::uint32_t words = (length + 3) / 4;
    for (std::uint32_t i = 0; i < words; ++i) {
        std::uint32_t w = 0;
        // Bytes are combined one by one, so the result depends neither on the host's byte order
        // nor on alignment: the bytes 01 02 give 00000201.
        for (std::uint32_t k = 0; k < 4 && 4 * i + k < length; ++k) w |= std::uint32_t(bytes[4 * i + k]) << (8 * k);
        if (i % 8 == 0) std::fputs("     ", f);
        if (w != 0) std::fprintf(f, "%08lx ", static_cast<unsigned long>(w));
        if (i % 8 == 7 || i + 1 == words) std::fputc('\n', f);
    }
}

void WriteLog(VrContext& ctx, const char* source, long line, int severity, const char* message, const void* data,
              std::uint32_t length) {
    const std::tm now = ctx.config().clock();
    // Opened for append and closed again for this one entry, so the text is handed to the system
    // before a fatal report throws.
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(LogPath(ctx).c_str(), "a"));
    if (!f) {
        // The notice is given once per context; later failures are silent, and the report still
        // goes on to its fatal part.
        if (!ctx.errors.log_failure_announced) {
            ctx.errors.log_failure_announced = true;
            char buf[128];
            std::snprintf(buf, sizeof buf, "%serror: Error log file %s cannot be opened.\n", kTag, kLogName);
            ctx.config().error_stream(buf);
        }
        return;
    }
    std::fprintf(f.get(), "%.24s in %s, line %ld (%s level)\n", ClassicTime(now).c_str(), source ? source : "",
                 line, vrSeverityName(severity));
    std::fprintf(f.get(), "     %s\n", message ? message : "Unspecified error");
    if (data && length > 0) HexDump(f.get(), data, std::min(length, kMaxDump));
}

void Report(VrContext& ctx, const char* source, long line, int severity, int code, const char* message,
            const void* data, std::uint32_t length) {
    // Severities 0 and 1 are dropped, 2 and 3 are logged, and from 4 on the report is also fatal.
    if (severity < VR_LOG_THRESHOLD && severity < VR_FATAL_THRESHOLD) return;
    if (severity >= VR_LOG_THRESHOLD) WriteLog(ctx, source, line, severity, message, data, length);
    if (severity >= VR_FATAL_THRESHOLD) {
        // Stored before the handler runs, so the handler can already query it.
        ctx.errors.last_error_code = code;
        if (ctx.errors.fatal_handler) ctx.errors.fatal_handler(severity, message, data, length);
    }
}

}  // namespace

const char* vrSeverityName(int severity) {
    static constexpr const char* kNames[] = {"debug",          "info",  "advisory",   "warning",
                                             "severe warning", "error", "fatal error"};
    return severity >= 0 && severity <= 6 ? kNames[severity] : "fatal error";
}

void vrReportError(const char* source, long line, int severity, int code, const char* message, const void* data,
                   std::uint32_t length) {
    VrContext& ctx = vrCtx();
    Report(ctx, source, line, severity, code, message, data, length);
    if (severity >= VR_FATAL_THRESHOLD) throw VrFatalError(severity, code, message ? message : "Unspecified error");
}

void vrReportBadAlloc() {
    VrContext* ctx = vrCurrentContext();
    // Without a context there is neither a log nor a place for the code, so the report is dropped.
    if (!ctx) return;
    Report(*ctx, "SOURCE\\vrerrrtn", 0, 6, VR_ERR_NO_MEMORY, "vrEngine - out of memory", nullptr, 0);
}

VrErrorHandler vrSetFatalHandler(VrErrorHandler handler) {
    // Handing back the old handler lets a caller restore it later.
    return std::exchange(vrCtx().errors.fatal_handler, std::move(handler));
}

VrErrorHandler vrSetAltHandler(VrErrorHandler handler) {
    return std::exchange(vrCtx().errors.alt_handler, std::move(handler));
}

void Err_Rtn(const char* text, int code) {
    char message[200];
    // The low 16 bits of the code are shown, so 65593 prints as 57 and -1 as 65535. Longer text is
    // cut to fit the buffer.
    std::snprintf(message, sizeof message, "%s : Internal Error %d", text ? text : "",
                  static_cast<int>(static_cast<std::uint16_t>(code & 0xffff)));
    vrReportError("SOURCE\\vrerrrtn", 51, 6, VR_ERR_INVALID, message);
    throw VrFatalError(6, VR_ERR_INVALID, message);  // not reached: severity 6 throws
}

void Err_Rtn57(const char* text) { Err_Rtn(text, 57); }

std::int32_t vrGetLastErrorCode() { return vrCtx().errors.last_error_code; }

// Non-fatal reports leave the code alone, so an earlier fatal code stays readable until this call.
void vrClearLastErrorCode() { vrCtx().errors.last_error_code = 0; }

}  // namespace tw::vr
