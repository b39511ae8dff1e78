// Fixed-size record pool of the raster pickers: records come from blocks,
// freed records are reused most-recent first, and everything is released at
// once when a pick ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace tw::pick {

// Blocks hold as many records as a 4096-byte block held on the platform the
// pickers were designed for (link word + floor(4092 / legacy size) records);
// the records themselves are typed, so their real size does not matter.
template <typename T>
class ElementPool {
public:
    explicit ElementPool(std::size_t legacy_size = sizeof(T))
        : per_block_(legacy_size == 0 ? 1 : std::max<std::size_t>(1, 4092 / legacy_size)),
          recycle_(legacy_size > 4) {}
    ElementPool(const ElementPool&) = delete;
    ElementPool& operator=(const ElementPool&) = delete;

    // A default-constructed record, or null when no block can be had. The
    // next never-used slot of the last block comes first, then the most
    // recently freed record, then a new block.
    T* Take() noexcept {
        if (!blocks_.empty() && used_in_last_ < per_block_) {
            T* e = &blocks_.back()[used_in_last_++];
            *e = T{};
            return e;
        }
        if (!free_.empty()) {
            T* e = free_.back();
            free_.pop_back();
            *e = T{};
            return e;
        }
        std::unique_ptr<T[]> block(new (std::nothrow) T[per_block_]);
        if (!block)
            return nullptr;
        try {
            blocks_.push_back(std::move(block));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        used_in_last_ = 1;
        return &blocks_.back()[0];
    }

    // Records of 4 legacy bytes or less are never recycled, as before.
    void Give(T* e) noexcept {
        if (!e || !recycle_)
            return;
        try {
            free_.push_back(e);
        } catch (const std::bad_alloc&) {
            // Losing a free slot only costs memory until ReleaseAll.
        }
    }

    // Every block released; the pool stays usable.
    void ReleaseAll() noexcept {
        blocks_.clear();
        free_.clear();
        used_in_last_ = 0;
    }

    std::size_t BlockCount() const { return blocks_.size(); }
    std::size_t PerBlock() const { return per_block_; }

private:
    std::size_t per_block_;
    bool recycle_;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t used_in_last_ = 0;
    std::vector<T*> free_;
};

}  // namespace tw::pick
