// The fake OCR library (platform/ocr/fake_ocrsys.h) as the tests reach it:
// loaded once from the build's bin/ocrfake/ folder, its control functions
// looked up by name. An engine pointed at Path() loads the same instance.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ocr/ocr_records.h"

namespace tw::testing {

class FakeOcrsys {
public:
    static std::string Path() { return TW_FAKE_OCRSYS; }

    FakeOcrsys() {
        handle_ = ::dlopen(TW_FAKE_OCRSYS, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) throw std::runtime_error(::dlerror());
        reset_ = Fn<void (*)()>("FakeOcrReset");
        setResult_ = Fn<void (*)(const void*, std::size_t)>("FakeOcrSetResult");
        setAnswer_ = Fn<void (*)(const char*, int)>("FakeOcrSetAnswer");
        setStartError_ = Fn<void (*)(const char*)>("FakeOcrSetStartError");
        logSize_ = Fn<std::size_t (*)()>("FakeOcrLogSize");
        logEntry_ = Fn<const char* (*)(std::size_t)>("FakeOcrLogEntry");
        lastParams_ = Fn<int (*)(std::uint8_t*)>("FakeOcrLastParams");
        imageCount_ = Fn<std::size_t (*)()>("FakeOcrImageCount");
        image_ = Fn<const char* (*)(std::size_t, std::size_t*)>("FakeOcrImage");
        reset_();
    }
    ~FakeOcrsys() { ::dlclose(handle_); }
    FakeOcrsys(const FakeOcrsys&) = delete;
    FakeOcrsys& operator=(const FakeOcrsys&) = delete;

    void Reset() { reset_(); }
    void SetAnswer(const char* function, int value) { setAnswer_(function, value); }
    void SetNoResult() { setResult_(nullptr, 0); }
    void SetStartError(const char* text) { setStartError_(text); }
    void SetResult(const std::vector<ocrsys::OcrRecord>& records) {
        std::vector<std::uint8_t> bytes(records.size() * ocrsys::kRecordBytes);
        for (std::size_t i = 0; i < records.size(); ++i)
            ocrsys::WriteRecord(records[i], bytes.data() + i * ocrsys::kRecordBytes);
        setResult_(bytes.data(), bytes.size());
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < logSize_(); ++i) out.emplace_back(logEntry_(i));
        return out;
    }
    // The log entries that begin with prefix.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& e : Log())
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
    std::vector<std::uint8_t> LastParams() const {
        std::vector<std::uint8_t> b(48);
        if (!lastParams_(b.data())) b.clear();
        return b;
    }

    // The files the library was given to load, as they were at the call.
    std::vector<std::string> Images() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < imageCount_(); ++i) {
            std::size_t size = 0;
            const char* data = image_(i, &size);
            out.emplace_back(data, size);
        }
        return out;
    }

private:
    template <class F>
    F Fn(const char* name) {
        auto f = reinterpret_cast<F>(::dlsym(handle_, name));
        if (!f) throw std::runtime_error(name);
        return f;
    }
    void* handle_ = nullptr;
    void (*reset_)() = nullptr;
    void (*setResult_)(const void*, std::size_t) = nullptr;
    void (*setAnswer_)(const char*, int) = nullptr;
    void (*setStartError_)(const char*) = nullptr;
    std::size_t (*logSize_)() = nullptr;
    const char* (*logEntry_)(std::size_t) = nullptr;
    int (*lastParams_)(std::uint8_t*) = nullptr;
    std::size_t (*imageCount_)() = nullptr;
    const char* (*image_)(std::size_t, std::size_t*) = nullptr;
};

// A record of a canned block: code and box.
inline ocrsys::OcrRecord Rec(std::uint16_t code, int l = 0, int t = 0, int r = 0, int b = 0) {
    ocrsys::OcrRecord rec;
    rec.code = code;
    rec.left = l;
    rec.top = t;
    rec.right = r;
    rec.bottom = b;
    return rec;
}

}  // namespace tw::testing
