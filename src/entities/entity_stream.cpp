// Entity stream writers and readers. The readers trust nothing in the file:
// every count is checked against the bytes that remain before anything is
// allocated, and a stream that cannot be read leaves the list as it was.
#include "entities/entity_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "entities/elem_list.h"
#include "entities/elem_text.h"
#include "entities/factory.h"
#include "entities/font_table.h"
#include "entities/services.h"
#include "entities/stream_codec.h"
#include "platform/fileio/file.h"
#include "platform/message/message_sink.h"

namespace tw {

// Saves an element list to a binary stream and loads it back in three layouts. Both directions
// follow one order: list header, bounds and record count, font table, records, end marker; a
// change to one side must be matched on the other. Small transfers pass through a buffering
// wrapper around the caller's file. Loading fills a temporary list and font table, and only a
// complete, well-ended stream is handed over to the real list and the document's fonts.
const char* const kMsgBadStreamHeaderText =
    "このRVXファイルにはヘッダー情報が無い、\nもしくは不正な値が設定されています。";

bool IsStorableType(std::int32_t type) { return (type >= ELEM_LINE && type <= ELEM_FILL) || type == ELEM_CLINE; }

namespace {

// Versions 1 and 2 write a narrower range of kinds than version 3, and elements outside it are
// left out of the stream. The reader does not apply this limit; it accepts any storable kind in
// each version.
bool WrittenIn(int version, std::int32_t type) {
    return version == 3 ? IsStorableType(type) : (type >= ELEM_LINE && type <= ELEM_POLY);
}

// Gathers the many small writes of a stream into large ones.
class BufferedWriter : public FileObject {
public:
    explicit BufferedWriter(FileObject& f) : f_(f) { buf_.reserve(kChunk); }
    std::size_t Read(void*, std::size_t) override { throw FileError(FileError::Read, f_.GetFilePath(), 0); }
    void Write(const void* buffer, std::size_t n) override {
        // Pending bytes go out first, so a large block written directly cannot overtake them. With
        // 65,000 bytes held, a write of 1,000 would pass 65,536, so the 65,000 are flushed and the
        // 1,000 start a new buffer.
        if (buf_.size() + n > kChunk) Flush();
        if (n >= kChunk) {
            f_.Write(buffer, n);
            return;
        }
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        buf_.insert(buf_.end(), p, p + n);
    }
    std::int64_t Seek(std::int64_t offset, Whence from) override {
        Flush();
        return f_.Seek(offset, from);
    }
    // Counts the bytes still held here, so callers see the position as if each write had already
    // reached the file.
    std::int64_t GetPosition() const override { return f_.GetPosition() + static_cast<std::int64_t>(buf_.size()); }
    std::int64_t GetLength() const override { return std::max(f_.GetLength(), GetPosition()); }
    const std::string& GetFilePath() const override { return f_.GetFilePath(); }
    // The class has no destructor that calls this, so its user must flush after the last write or
    // the tail of the stream is lost.
    void Flush() {
        if (buf_.empty()) return;
        f_.Write(buf_.data(), buf_.size());
        buf_.clear();
    }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    FileObject& f_;
    std::vector<std::uint8_t> buf_;
};

// Reads ahead in chunks; on destruction the file is left just after the
// bytes actually consumed, so the document reader continues from there.
class BufferedReader : public FileObject {
public:
    explicit BufferedReader(FileObject& f) : f_(f), start_(f.GetPosition()), length_(f.GetLength()) {}
    ~BufferedReader() override {
        // A destructor must not let an exception out, least of all while another is unwinding, so
        // a failed seek is swallowed.
        try {
            f_.Seek(start_ + consumed_, Begin);
        } catch (const FileError&) {
        }
    }
    std::size_t Read(void* buffer, std::size_t n) override {
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::size_t done = 0;
        while (done < n) {
            if (pos_ == buf_.size()) {
                // This is reached only when the buffer is used up, so reading straight into the
                // caller's memory skips nothing. A short result ends the call, and the count
                // returned tells the caller.
                if (n - done >= kChunk) {  // large blocks go straight through
                    std::size_t got = f_.Read(out + done, n - done);
                    done += got;
                    consumed_ += static_cast<std::int64_t>(got);
                    break;
                }
                buf_.resize(kChunk);
                std::size_t got = f_.Read(buf_.data(), kChunk);
                buf_.resize(got);
                pos_ = 0;
                if (got == 0) break;
            }
            std::size_t k = std::min(n - done, buf_.size() - pos_);
            std::memcpy(out + done, buf_.data() + pos_, k);
            pos_ += k;
            done += k;
            consumed_ += static_cast<std::int64_t>(k);
        }
        return done;
    }
    void Write(const void*, std::size_t) override { throw FileError(FileError::Write, f_.GetFilePath(), 0); }
    // Reading only moves forward; a seek would put consumed_ and the read-ahead out of step with
    // the file.
    std::int64_t Seek(std::int64_t, Whence) override { throw FileError(FileError::Seek, f_.GetFilePath(), 0); }
    // Reports what the caller has consumed, not how far the file was read ahead, so length minus
    // position is what remains to be parsed.
    std::int64_t GetPosition() const override { return start_ + consumed_; }
    std::int64_t GetLength() const override { return length_; }
    const std::string& GetFilePath() const override { return f_.GetFilePath(); }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    FileObject& f_;
    std::int64_t start_;
    std::int64_t length_;
    std::int64_t consumed_ = 0;
    std::vector<std::uint8_t> buf_;
    std::size_t pos_ = 0;
};

// Smallest record of each version: the header words and the guideline's 32 bytes.
std::int64_t MinRecordBytes(int version) { return (version == 1 ? 8 : 16) + 32; }

// A record: the type code, for versions 2 and 3 the layer and colour, then the body.
void WriteRecord(FileObject& f, CElement& e, int version) {
    std::uint8_t h[12], *q = h;
    codec::Put32(q, e.GetType());
    if (version != 1) {
        codec::Put32(q, e.m_layer);
        codec::Put32(q, e.m_color);
    }
    // Version 1 fills only the type code, so 4 of the 12 bytes are written.
    f.Write(h, version == 1 ? 4 : 12);
    e.WriteBody(f);
}
void WriteRecordV1(FileObject& f, CElement& e) { WriteRecord(f, e, 1); }
void WriteRecordV2(FileObject& f, CElement& e) { WriteRecord(f, e, 2); }
void WriteRecordV3(FileObject& f, CElement& e) { WriteRecord(f, e, 3); }

// A new element read from one record; null for a kind no stream stores or a
// body that does not read.
std::unique_ptr<CElement> ReadElement(FileObject& f, int version) {
    const std::int32_t type = codec::ReadI32(f);
    // Checked before anything is created, because CreateElement also knows a kind that is not
    // stored as a record.
    if (!IsStorableType(type)) return nullptr;
    std::unique_ptr<CElement> e = CreateElement(type);
    if (!e) return nullptr;
    // A version 1 record has no layer and colour words after its type code, so reading them here
    // would eat into the body.
    if (version != 1) {
        std::uint8_t h[8];
        f.ReadExact(h, sizeof h);
        const std::uint8_t* q = h;
        e->m_layer = codec::Get32(q);
        e->m_color = codec::Get32(q);
    }
    if (!e->ReadBody(f)) return nullptr;
    return e;
}
std::unique_ptr<CElement> ReadElementV1(FileObject& f) { return ReadElement(f, 1); }
std::unique_ptr<CElement> ReadElementV2(FileObject& f) { return ReadElement(f, 2); }
std::unique_ptr<CElement> ReadElementV3(FileObject& f) { return ReadElement(f, 3); }

}  // namespace

class EntityStream {
public:
    static int Write(CElemList& list, FileObject& file, int version);
    static int Read(CElemList& list, FileObject& file, int version);

private:
    static int ReadInto(CElemList& tmp, CFontTable& loaded, FileObject& f, int version);
};

int EntityStream::Write(CElemList& list, FileObject& file, int version) {
    BufferedWriter f(file);
    // The qualified call in the other branch writes the base-class fields; the list's own Write
    // would lead straight back into this function.
    if (version == 1) codec::WriteI32(f, list.m_flags);
    else list.CElement::Write(f);

    // The bounds are refreshed first because the next 36 bytes store them: four doubles and the
    // 32-bit record count.
    list.UpdateBounds();
    std::uint8_t b[36], *p = b;
    codec::PutPt(p, {list.m_bounds.x1, list.m_bounds.y1});
    codec::PutPt(p, {list.m_bounds.x2, list.m_bounds.y2});
    // Must use the same test as the record loop below. The reader takes exactly this many records
    // and then expects the end marker.
    const auto count = std::count_if(list.m_items.begin(), list.m_items.end(),
                                     [&](const CElement* e) { return e && WrittenIn(version, e->GetType()); });
    codec::Put32(p, static_cast<std::int32_t>(count));
    f.Write(b, sizeof b);

    const CFontTable& global = GetDocFontTable();
    CFontTable used;
    std::vector<int> map;
    // map turns an index in the document's font table into one in the table written to this
    // stream.
    list.MapFonts(global, used, map);
    used.Write(f);

    for (CElement* e : list.m_items) {
        if (!e || !WrittenIn(version, e->GetType())) continue;
        auto writeRecord = version == 1 ? WriteRecordV1 : version == 2 ? WriteRecordV2 : WriteRecordV3;
        // The element's font index is replaced only while its record is written. If map[5] is 2,
        // the record carries 2 and the element gets its 5 back, also when the write throws. An
        // index outside the document's table is stored as -1.
        if (e->GetType() == ELEM_TEXT && !global.IsEmpty()) {
            // The record carries the index in the stream's own table.
            auto* t = static_cast<CElemText*>(e);
            const std::int32_t own = t->m_font;
            t->m_font = (own >= 0 && own < global.GetCount()) ? map[static_cast<std::size_t>(own)] : -1;
            try {
                writeRecord(f, *t);
            } catch (...) {
                t->m_font = own;
                throw;
            }
            t->m_font = own;
        } else {
            writeRecord(f, *e);
        }
    }
    codec::WriteI32(f, kStreamEndMarker);
    f.Flush();
    return 1;
}

// Returns 0 for content it rejects, while a short file surfaces as a FileError that Read handles.
// Either way only tmp and loaded have been changed.
int EntityStream::ReadInto(CElemList& tmp, CFontTable& loaded, FileObject& f, int version) {
    if (version == 1) {
        tmp.m_flags = codec::ReadI32(f);
    } else {
        tmp.CElement::Read(f);
    }
    std::uint8_t b[36];
    f.ReadExact(b, sizeof b);
    const std::uint8_t* p = b;
    const CDPoint lo = codec::GetPt(p), hi = codec::GetPt(p);
    tmp.m_bounds = CDRect(lo.x, lo.y, hi.x, hi.y);
    const std::int32_t count = codec::Get32(p);
    // Comes before the reserve below, so a damaged count cannot ask for a huge allocation.
    if (!codec::Fits(f, count, MinRecordBytes(version))) return 0;

    if (!loaded.Read(f)) return 0;

    // Rounds up to whole blocks with room to spare: a count equal to kBlock reserves two blocks.
    tmp.m_items.reserve((static_cast<std::size_t>(count) / CElemList::kBlock + 1) * CElemList::kBlock);
    for (std::int32_t k = 0; k < count; ++k) {
        std::unique_ptr<CElement> e = version == 1 ? ReadElementV1(f) : version == 2 ? ReadElementV2(f) : ReadElementV3(f);
        if (!e) return 0;
        const std::int32_t type = e->GetType();
        // Version 2 elements get fresh serials here, and one trailing newline is dropped from a
        // text.
        if (version == 2) {
            e->m_serial = tmp.NextSerial();
            if (type == ELEM_TEXT) {
                auto* t = static_cast<CElemText*>(e.get());
                if (!t->m_text.empty() && t->m_text.back() == '\n') t->m_text.pop_back();
            }
        }
        tmp.Tally(e.get(), 1);
        // The capacity reserved above covers the whole count, so the append need not reallocate
        // after release has given up ownership.
        tmp.m_items.push_back(e.release());
    }
    // A wrong marker means that the records did not end where the count said. Of the rejections
    // here, only this one shows a message itself.
    if (codec::ReadI32(f) != kStreamEndMarker) {
        message::Message m;
        m.id = kMsgBadStreamHeader;
        m.text = kMsgBadStreamHeaderText;
        m.type = message::MB_OK | message::MB_ICONERROR;
        message::CurrentSink().Show(m);
        return 0;
    }
    return 1;
}

int EntityStream::Read(CElemList& list, FileObject& file, int version) {
    CElemList tmp;
    // Serials handed out while loading continue from the target list's counter.
    tmp.m_serialCounter = list.m_serialCounter;
    CFontTable loaded;
    // The reader lives only inside this block, so the file is repositioned before the contents are
    // handed over, and also when loading fails.
    try {
        BufferedReader f(file);
        if (!ReadInto(tmp, loaded, f, version)) return 0;
    } catch (const FileError& err) {
        // Only a premature end counts as bad content; other file errors go on to the caller, with
        // the list still untouched.
        if (err.kind() != FileError::EndOfFile) throw;
        return 0;  // a short stream is a damaged one
    }
    // Fonts are adopted only now, so a rejected stream adds none to the document's table.
    tmp.AdoptFonts(GetDocFontTable(), loaded);
    list.TakeContents(tmp);
    return 1;
}

int CElemList::Write(FileObject& f) { return EntityStream::Write(*this, f, 3); }
int CElemList::Read(FileObject& f) { return EntityStream::Read(*this, f, 3); }
int CElemList::WriteV2(FileObject& f) { return EntityStream::Write(*this, f, 2); }
int CElemList::ReadV2(FileObject& f) { return EntityStream::Read(*this, f, 2); }
// The body pair is what a record calls on its element, so a list handled as an element uses the
// version 1 layout.
int CElemList::WriteBody(FileObject& f) { return EntityStream::Write(*this, f, 1); }
int CElemList::ReadBody(FileObject& f) { return EntityStream::Read(*this, f, 1); }

}  // namespace tw
