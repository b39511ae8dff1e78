// The fake library of the tests (fake_ocrsys.h).
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/ocr/fake_ocrsys.h"
#include "platform/ocr/ocrsys.h"
#include "platform/ocr/user_dic.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Fake {
    std::vector<std::string> log;
    std::map<std::string, int> answers;
    std::vector<std::uint8_t> block;
    bool hasBlock = false;
    OcrsysResult handle{};
    std::uint8_t params[48] = {};
    bool hasParams = false;
    std::vector<std::string> images;
    std::string startError;
};

Fake& F() {
    static Fake f;
    return f;
}

std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

int Answer(const char* name, std::string entry, int* err) {
    F().log.push_back(std::move(entry));
    if (err) *err = 0;
    auto it = F().answers.find(name);
    return it == F().answers.end() ? 1 : it->second;
}

}  // namespace

FAKE_EXPORT void FakeOcrReset() { F() = Fake{}; }

FAKE_EXPORT void FakeOcrSetResult(const void* data, std::size_t size) {
    F().hasBlock = data != nullptr;
    F().block.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + (data ? size : 0));
}

FAKE_EXPORT void FakeOcrSetAnswer(const char* function, int value) { F().answers[function] = value; }

FAKE_EXPORT void FakeOcrSetStartError(const char* text) { F().startError = text ? text : ""; }

FAKE_EXPORT std::size_t FakeOcrLogSize() { return F().log.size(); }

FAKE_EXPORT const char* FakeOcrLogEntry(std::size_t i) { return i < F().log.size() ? F().log[i].c_str() : ""; }

FAKE_EXPORT int FakeOcrLastParams(std::uint8_t out[48]) {
    if (!F().hasParams) return 0;
    std::memcpy(out, F().params, 48);
    return 1;
}

FAKE_EXPORT std::size_t FakeOcrImageCount() { return F().images.size(); }

FAKE_EXPORT const char* FakeOcrImage(std::size_t i, std::size_t* size) {
    if (i >= F().images.size()) {
        *size = 0;
        return "";
    }
    *size = F().images[i].size();
    return F().images[i].data();
}

FAKE_EXPORT int YndInit(int* err) { return Answer("YndInit", "YndInit", err); }
FAKE_EXPORT int YndEnd(int* err) { return Answer("YndEnd", "YndEnd", err); }
FAKE_EXPORT int YndLoadImage(const char* path, std::uint16_t mode, std::uint16_t* pages, int flags, int* err) {
    if (pages) *pages = 1;
    std::string bytes;
    if (std::FILE* f = path ? std::fopen(path, "rb") : nullptr) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
    }
    F().images.push_back(std::move(bytes));
    return Answer("YndLoadImage",
                  "YndLoadImage " + std::string(path ? path : "") + " " + Num(mode) + " " + Num(flags), err);
}
FAKE_EXPORT int YndSkewImage(double step, int flags, int* err) {
    return Answer("YndSkewImage", "YndSkewImage " + Num(step) + " " + Num(flags), err);
}
FAKE_EXPORT int YndFreeImage(int* err) { return Answer("YndFreeImage", "YndFreeImage", err); }
FAKE_EXPORT int YndRecog(int mode, const void* params, int flags, int* err) {
    if (params) {
        std::memcpy(F().params, params, 48);
        F().hasParams = true;
    }
    return Answer("YndRecog", "YndRecog " + Num(mode) + " " + Num(flags), err);
}
FAKE_EXPORT OcrsysResult* YndGetResult(int kind, int* err) {
    Answer("YndGetResult", "YndGetResult " + Num(kind), err);
    if (!F().hasBlock) return nullptr;
    F().handle.data = F().block.data();
    F().handle.size = F().block.size();
    return &F().handle;
}
FAKE_EXPORT int YndFreeResult(int* err) { return Answer("YndFreeResult", "YndFreeResult", err); }
FAKE_EXPORT int YndCheckUsrDic(const char* path, int kind, int* err) {
    return Answer("YndCheckUsrDic", "YndCheckUsrDic " + std::string(path ? path : "") + " " + Num(kind), err);
}
FAKE_EXPORT int YndCreateUsrDic(const char* path, int kind, int* err) {
    const int answer =
        Answer("YndCreateUsrDic", "YndCreateUsrDic " + std::string(path ? path : "") + " " + Num(kind), err);
    if (answer && path) tw::ocrsys::CreateUserDic(path);
    return answer;
}
FAKE_EXPORT int YndLoadUsrWrdDic(const char* path, int* err) {
    return Answer("YndLoadUsrWrdDic", "YndLoadUsrWrdDic " + std::string(path ? path : ""), err);
}
FAKE_EXPORT int YndAppendUsrWord(const char* word, std::int32_t* existing, int* err) {
    if (existing) *existing = 0;
    return Answer("YndAppendUsrWord", "YndAppendUsrWord " + std::string(word ? word : ""), err);
}
FAKE_EXPORT int YndUnloadUsrWrdDic(int* err) { return Answer("YndUnloadUsrWrdDic", "YndUnloadUsrWrdDic", err); }
FAKE_EXPORT const char* YndStartError(int* err) {
    if (err) *err = 0;
    return F().startError.c_str();
}
