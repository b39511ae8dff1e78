// Fuzzes the entity stream readers. The first byte picks the version
// (1 to 3); the rest is the stream. A stream that reads must write and read
// back; its bytes must settle (except in version 2, whose reader drops a
// text's trailing line feed each time). The elements read are also picked
// and transformed.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "entities/elem_list.h"
#include "entities/font_table.h"
#include "platform/fileio/file.h"
#include "platform/message/message_sink.h"

namespace {

// Message 50019 of a wrong end marker is expected here; keep it off stderr.
class QuietSink : public tw::message::MessageSink {
public:
    int Show(const tw::message::Message&) override { return tw::message::IDOK; }
};

int ReadAs(tw::CElemList& list, tw::FileObject& f, int version) {
    return version == 3 ? list.Read(f) : version == 2 ? list.ReadV2(f) : list.ReadBody(f);
}

int WriteAs(tw::CElemList& list, tw::FileObject& f, int version) {
    return version == 3 ? list.Write(f) : version == 2 ? list.WriteV2(f) : list.WriteBody(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietSink quiet;
    static tw::message::MessageSink* previous = tw::message::InstallSink(&quiet);
    (void)previous;
    if (size < 1) return 0;
    const int version = data[0] % 3 + 1;
    tw::ResetDocFontTable();
    tw::MemoryFile in(std::vector<std::uint8_t>(data + 1, data + size));
    tw::CElemList list;
    if (!ReadAs(list, in, version)) {
        if (list.GetCount() != 0) std::abort();  // a refused stream leaves the list alone
        return 0;
    }
    for (int i = 0; i < list.GetCount(); ++i) {
        tw::CElement* e = list.GetAt(i);
        tw::CDRect box;
        e->GetBounds(box);
        int part = 0;
        double d = 0;
        e->DistanceTo({box.x1, box.y2}, &part, &d);
        e->CrossesSegment({box.x1, box.y1}, {box.x2, box.y2});
        e->ContainsPoint({box.x2, box.y1}, 1.0);
        e->Mirror(i % 4, 100, 100, 1.0, 2.0);
        e->Rotate({1, 1}, 0.6, 0.8);
    }
    // What a stream writes must read back. A version 1 or 2 list may hold
    // kinds it does not store (their boxes still count in the bounds), so the
    // bytes settle after one round: from then on they must stay the same.
    tw::MemoryFile first;
    WriteAs(list, first, version);
    first.Seek(0, tw::FileObject::Begin);
    tw::CElemList again;
    if (!ReadAs(again, first, version)) std::abort();
    tw::MemoryFile second;
    WriteAs(again, second, version);
    second.Seek(0, tw::FileObject::Begin);
    tw::CElemList third;
    if (!ReadAs(third, second, version)) std::abort();
    tw::MemoryFile last;
    WriteAs(third, last, version);
    if (version != 2 && last.Bytes() != second.Bytes()) std::abort();
    return 0;
}
