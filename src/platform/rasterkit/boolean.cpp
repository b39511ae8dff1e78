// Boolean operations between pictures and the tile-level undo.
#include <cstring>
#include <new>

#include "platform/rasterkit/internal/store.h"

using namespace rastkit;

namespace {

enum class Op { Or, And, AndNot, Xor };

// Nothing to do for this second-operand word whatever the first holds.
bool SecondIsNeutral(Op op, std::uint32_t b) {
    switch (op) {
        case Op::Or:
        case Op::AndNot:
        case Op::Xor:
            return b == kTileWhite;
        case Op::And:
            return b == kTileBlack;
    }
    return false;
}

int Combine(TPicture* first, TPicture* second, int move, Op op, const char* name) {
    if (move != 0 && move != 1) return Fail(RAST_ERR_MODE, name);
    if (move == 1 && second->undoActive) return Fail(RAST_ERR_UNDO_MOVE, name);
    std::uint32_t rows = first->tileRows < second->tileRows ? first->tileRows : second->tileRows;
    std::uint32_t cols = first->tileColumns < second->tileColumns ? first->tileColumns : second->tileColumns;
    std::uint32_t a[32], b[32];
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < cols; ++c) {
            std::uint32_t bw = second->tileRow[r][c] & ~kTileUndoMark;
            if (SecondIsNeutral(op, bw)) continue;
            std::uint32_t idx = r * first->tileColumns + c;
            std::uint32_t aw = first->store->directory[idx] & ~kTileUndoMark;
            if (op == Op::Or && aw == kTileBlack) continue;
            if ((op == Op::And || op == Op::AndNot) && aw == kTileWhite) continue;
            LoadTile(first, aw, a);
            LoadTile(second, bw, b);
            switch (op) {
                case Op::Or:
                    for (int k = 0; k < 32; ++k) a[k] |= b[k];
                    break;
                case Op::And:
                    for (int k = 0; k < 32; ++k) a[k] &= b[k];
                    break;
                case Op::AndNot:
                    for (int k = 0; k < 32; ++k) a[k] &= ~b[k];
                    break;
                case Op::Xor:
                    for (int k = 0; k < 32; ++k) a[k] ^= b[k];
                    break;
            }
            // The second may be larger than the first: keep the first's
            // outside pixels white.
            if (!TileIsFull(first, r, c)) MaskTile(first, r, c, a);
            if (!StoreTile(first, idx, a, name)) return 0;
        }
    }
    if (move == 1 && second != first) {
        // The second's tiles have served; release them all.
        for (std::uint32_t i = 0; i < second->tileCount; ++i) {
            std::uint32_t w = second->store->directory[i] & ~kTileUndoMark;
            if (IsHandle(w)) ReleaseTile(second, w);
            if (w != kTileWhite) MarkTile(second, i);
            second->store->directory[i] = kTileWhite;
        }
    }
    return 1;
}

bool BothAlive(const TPicture* a, const TPicture* b, const char* name) {
    if (!Alive(a) || !Alive(b)) {
        rastReportError(RAST_ERR_NO_IMAGE, name);
        return false;
    }
    return true;
}

}  // namespace

int TPictureOrTPicture(TPicture* f, TPicture* s, int move) { return Combine(f, s, move, Op::Or, "TPictureOrTPicture"); }
int TPictureAndTPicture(TPicture* f, TPicture* s, int move) { return Combine(f, s, move, Op::And, "TPictureAndTPicture"); }
int TPictureAndNotTPicture(TPicture* f, TPicture* s, int move) {
    return Combine(f, s, move, Op::AndNot, "TPictureAndNotTPicture");
}
int TPictureXorTPicture(TPicture* f, TPicture* s, int move) { return Combine(f, s, move, Op::Xor, "TPictureXorTPicture"); }

int rastOrImage(TPicture* f, TPicture* s, int move) {
    return BothAlive(f, s, "rastOrImage") ? Combine(f, s, move, Op::Or, "rastOrImage") : 0;
}
int rastAndImage(TPicture* f, TPicture* s, int move) {
    return BothAlive(f, s, "rastAndImage") ? Combine(f, s, move, Op::And, "rastAndImage") : 0;
}
int rastAndNotImage(TPicture* f, TPicture* s, int move) {
    return BothAlive(f, s, "rastAndNotImage") ? Combine(f, s, move, Op::AndNot, "rastAndNotImage") : 0;
}
int rastXorImage(TPicture* f, TPicture* s, int move) {
    return BothAlive(f, s, "rastXorImage") ? Combine(f, s, move, Op::Xor, "rastXorImage") : 0;
}

int NotTPicture(TPicture* p) {
    static const char* name = "NotTPicture";
    std::uint32_t a[32];
    for (std::uint32_t r = 0; r < p->tileRows; ++r) {
        for (std::uint32_t c = 0; c < p->tileColumns; ++c) {
            std::uint32_t idx = r * p->tileColumns + c;
            LoadTile(p, p->store->directory[idx], a);
            for (int k = 0; k < 32; ++k) a[k] = ~a[k];
            if (!TileIsFull(p, r, c)) MaskTile(p, r, c, a);
            if (!StoreTile(p, idx, a, name)) return 0;
        }
    }
    return 1;
}

int rastNotImage(TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastNotImage");
    return NotTPicture(image);
}

// ---- Undo

namespace {

// Forgets the recorded state: saved tiles are released and marks cleared.
void Forget(TPicture* p) {
    TPictureStore* s = p->store;
    for (const TUndoPair& pair : s->undo) {
        if (IsHandle(pair.value)) ReleaseTile(p, pair.value);
        s->directory[pair.word] &= ~kTileUndoMark;
    }
    s->undo.clear();
    p->undoList = s->undo.data();
    p->undoCount = 0;
}

}  // namespace

int rastUndoProtectImage(TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastUndoProtectImage");
    Forget(image);
    image->store->undoProtected = true;
    image->undoActive = 1;
    return 1;
}

int rastUndoEnableImage(TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastUndoEnableImage");
    image->store->undoProtected = true;
    image->undoActive = 1;
    return 1;
}

int rastUndoDisableImage(TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastUndoDisableImage");
    Forget(image);
    image->undoActive = 0;
    return 1;
}

int rastUndoResetImage(TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastUndoResetImage");
    Forget(image);
    return 1;
}

int rastUndoAbandonImage(TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastUndoAbandonImage");
    Forget(image);
    image->undoActive = 0;
    image->store->undoProtected = false;
    std::vector<TUndoPair>().swap(image->store->undo);
    image->undoList = nullptr;
    return 1;
}

int rastUndoToggleImage(TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastUndoToggleImage");
    TPictureStore* s = image->store;
    for (TUndoPair& pair : s->undo) {
        std::uint32_t present = s->directory[pair.word] & ~kTileUndoMark;
        MarkTile(image, pair.word);
        s->directory[pair.word] = pair.value | kTileUndoMark;
        pair.value = present;
    }
    return 1;
}

int rastUndoInquireImage(TPicture* image, TPicture* difference) {
    static const char* name = "rastUndoInquireImage";
    if (!Alive(image) || !Alive(difference)) return Fail(RAST_ERR_NO_IMAGE, name);
    if (difference->tileColumns != image->tileColumns || difference->tileRows != image->tileRows)
        return Fail(RAST_ERR_SIZE, name);
    if (!ClearTPicture(difference)) return 0;
    std::uint32_t a[32], b[32];
    for (const TUndoPair& pair : image->store->undo) {
        LoadTile(image, pair.value, a);
        LoadTile(image, image->store->directory[pair.word], b);
        for (int k = 0; k < 32; ++k) a[k] ^= b[k];
        std::uint32_t r = pair.word / image->tileColumns, c = pair.word % image->tileColumns;
        if (!TileIsFull(difference, r, c)) MaskTile(difference, r, c, a);
        if (!StoreTile(difference, pair.word, a, name)) return 0;
    }
    return 1;
}
