// Fuzzes our DXF reader. Whatever the bytes: no crash, a failure leaves no
// drawing and says why, and a drawing read holds only the kinds the reader
// makes, within the entity limit, with what the reader held for the file's
// own records within its budget (the blocks' copies are the drawing's).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/dxfread/dxf_text.h"
#include "platform/dxfread/dxfread.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool KnownKind(std::int16_t k) { return (k >= 1 && k <= 8) || k == tw::dxfread::kOther; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw::dxfread;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Drawing d;
    const Status st = ParseDxf(bytes, d);
    Check(st.finished == 1);
    if (st.code != kStatusSuccess) {
        Check(!st.message.empty());
        Check(d.entities.empty() && d.header.empty() && d.layers.empty());
        return 0;
    }
    Check(st.version >= 3 && st.version <= 11);
    Check(d.entities.size() <= kMaxEntities);
    Check(d.heldBytes <= MemoryBudget(size));
    for (const Entity& e : d.entities) {
        Check(KnownKind(e.kind));
        if (e.kind == kText) Check(e.Has(41));
    }
    for (const auto& [name, lt] : d.lineTypes) Check(!name.empty() && name == lt.name);
    // The MTEXT line splitter on the raw bytes as well.
    const std::vector<std::string> lines = MTextLines(std::string(bytes));
    Check(!lines.empty());
    // The count taken before an MTEXT is kept agrees with its split.
    const MTextCount count = CountMTextLines(std::string(bytes));
    Check(count.lines == lines.size());
    Check(count.filled == static_cast<std::size_t>(
                              std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); })));
    return 0;
}
