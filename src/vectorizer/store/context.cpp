// The per-conversion context, its heap and the thread's current context.
#include "vectorizer/store/context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace tw::vr {

namespace {

thread_local VrContext* t_current = nullptr;

// Written at start-up, read when a conversion begins.
struct Installed {
    std::mutex mutex;
    VrConfig config;
};

Installed& InstalledConfig() {
    static Installed installed;
    return installed;
}

}  // namespace

void vrInstallConfig(VrConfig config) {
    Installed& i = InstalledConfig();
    std::lock_guard<std::mutex> lock(i.mutex);
    i.config = std::move(config);
}

VrConfig vrInstalledConfig() {
    Installed& i = InstalledConfig();
    std::lock_guard<std::mutex> lock(i.mutex);
    return i.config;
}

VrContext::VrContext() : VrContext(vrInstalledConfig()) {}

VrHeap::~VrHeap() {
    while (head_) {
        Block* b = head_;
        head_ = b->next;
        std::free(b);
    }
}

bool VrHeap::admit() {
    ++count_;
    if (fail_countdown_ > 0 && --fail_countdown_ == 0) return false;
    return true;
}

void* VrHeap::allocate(std::size_t size, bool zero) {
    if (!admit()) return nullptr;
    if (size > SIZE_MAX - sizeof(Block)) return nullptr;
    Block* b = static_cast<Block*>(zero ? std::calloc(1, sizeof(Block) + size) : std::malloc(sizeof(Block) + size));
    if (!b) return nullptr;
    b->prev = nullptr;
    b->next = head_;
    b->size = size;
    if (head_) head_->prev = b;
    head_ = b;
    ++live_;
    return b + 1;
}

void VrHeap::release(void* p) {
    if (!p) return;
    Block* b = static_cast<Block*>(p) - 1;
    if (b->prev)
        b->prev->next = b->next;
    else
        head_ = b->next;
    if (b->next) b->next->prev = b->prev;
    --live_;
    std::free(b);
}

VrContext::VrContext(VrConfig config) : config_(std::move(config)) {
    store.anchor.flags = static_cast<std::uint16_t>(VR_OBJECT << 12);
    debug.anchor.flags = static_cast<std::uint16_t>(VR_OBJECT << 12);
    if (!config_.clock) {
        config_.clock = [] {
            std::time_t now = std::time(nullptr);
            std::tm tm{};
            localtime_r(&now, &tm);
            return tm;
        };
    }
    if (!config_.error_stream) {
        config_.error_stream = [](std::string_view s) {
            std::fwrite(s.data(), 1, s.size(), stderr);
            std::fflush(stderr);
        };
    }
    if (!config_.debug_sink) {
        config_.debug_sink = [](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); };
    }
}

VrContext::~VrContext() {
    // Module states may refer to heap blocks: drop them before the heap goes.
    states_.clear();
}

VrContextScope::VrContextScope(VrContext& ctx) : previous_(t_current) { t_current = &ctx; }

VrContextScope::~VrContextScope() { t_current = previous_; }

VrContext* vrCurrentContext() { return t_current; }

VrContext& vrCtx() {
    if (!t_current) throw std::logic_error("vectorizer: no current context");
    return *t_current;
}

}  // namespace tw::vr
