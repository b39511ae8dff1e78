// The engine's error reporter: the log "osr.err", the fatal path (a typed
// exception the drivers catch) and the internal-error reports.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "vectorizer/store/context.h"

namespace tw::vr {

inline constexpr int VR_LOG_THRESHOLD = 2;
inline constexpr int VR_FATAL_THRESHOLD = 4;
inline constexpr int VR_ERR_NO_MEMORY = 6;
inline constexpr int VR_ERR_INVALID = 7;

// Thrown by every fatal report; unwinds the conversion back into its driver.
class VrFatalError : public std::exception {
public:
    VrFatalError(int severity, int code, std::string message)
        : severity_(severity), code_(code), message_(std::move(message)) {}
    int severity() const { return severity_; }
    int code() const { return code_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    int severity_;
    int code_;
    std::string message_;
};

// Logs from severity 2 on; from severity 4 on stores the code, calls the
// fatal handler (an observer) and throws VrFatalError.
void vrReportError(const char* source, long line, int severity, int code, const char* message,
                   const void* data = nullptr, std::uint32_t length = 0);

// Install an observer and return the previous one.
VrErrorHandler vrSetFatalHandler(VrErrorHandler handler);
VrErrorHandler vrSetAltHandler(VrErrorHandler handler);

// Internal error "<text> : Internal Error <code & 0xffff>", fatal.
[[noreturn]] void Err_Rtn(const char* text, int code);
[[noreturn]] void Err_Rtn57(const char* text);

std::int32_t vrGetLastErrorCode();
void vrClearLastErrorCode();

// Name of a severity as the log writes it.
const char* vrSeverityName(int severity);

// Runs fn under the engine's fatal path and returns 0 when it completes, else
// the engine's last error code (6 after std::bad_alloc, reported as out of
// memory). The drivers map the code to their status.
template <class F>
int vrRunGuarded(F&& fn);

// Logs the out-of-memory report for a std::bad_alloc and sets code 6,
// without throwing.
void vrReportBadAlloc();

template <class F>
int vrRunGuarded(F&& fn) {
    try {
        fn();
        return 0;
    } catch (const VrFatalError& e) {
        return e.code();
    } catch (const std::bad_alloc&) {
        vrReportBadAlloc();
        return VR_ERR_NO_MEMORY;
    }
}

}  // namespace tw::vr
