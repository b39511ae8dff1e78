// Entity list: membership, bounds, groups, selection record and fonts.
#include "entities/elem_list.h"

#include <algorithm>
#include <new>
#include <utility>

#include "entities/elem_list_testing.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "entities/services.h"

namespace tw {

namespace {

// Null is accepted because SetCount can leave empty slots in the array.
void Destroy(CElement* e) {
    if (!e) return;
    e->FreeData();
    delete e;
}

// Both tests answer 0 or 1 and take null, so Tally can multiply the result by its sign.
int IsGuide(const CElement* e) { return e && e->IsGuideline(); }
int IsFill(const CElement* e) { return e && e->GetType() == ELEM_FILL; }

}  // namespace

// --- selection record

void CElemSelection::Reset() { *this = CElemSelection{}; }

// To remove an element, call this while its group flags are still those it was added with;
// otherwise the counts of heads and members no longer balance.
void CElemSelection::Update(const CElement* e, unsigned i, int remove) {
    const std::int32_t a = remove ? -1 : 1;
    if (e->IsGroupHead()) m_groupHeads += a;
    else if (e->IsGroupMember()) m_groupMembers += a;
    std::int32_t* kind = nullptr;
    switch (e->GetType()) {
    case ELEM_LINE: kind = &m_lines; break;
    case ELEM_ARC: kind = &m_arcs; break;
    case ELEM_CIRCLE: kind = &m_circles; break;
    case ELEM_ARROW: kind = &m_arrows; break;
    case ELEM_TEXT: kind = &m_texts; break;
    case ELEM_POLY: kind = &m_polys; break;
    case ELEM_OVAL: kind = &m_ovals; break;
    case ELEM_EARC: kind = &m_earcs; break;
    case ELEM_FILL: kind = &m_fills; break;
    case ELEM_CLINE: kind = &m_guidelines; break;
    case ELEM_LIST: kind = &m_lists; break;
    default: break;
    }
    if (kind) {
        *kind += a;
        m_total += a;
    }
    if (!remove) {
        m_indices.push_back(i);
    } else if (m_total != 0) {
        // The search runs from the back and erases one entry, the latest with this index.
        for (auto it = m_indices.rbegin(); it != m_indices.rend(); ++it) {
            if (*it == i) {
                // The base of a reverse iterator lies one place after the element it refers to, so
                // the iterator is advanced first. Removing 7 from {3, 7, 9} thus erases 7 and not
                // 9.
                m_indices.erase(std::next(it).base());
                break;
            }
        }
    } else {
        m_indices.clear();
    }
}

// --- list

CElemList::~CElemList() { RemoveAll(); }

// Tally reads the element's type, so it has to run before the element is destroyed. The resize
// then drops the dead pointers.
void CElemList::DestroyFrom(std::size_t n) {
    for (std::size_t k = n; k < m_items.size(); ++k) {
        Tally(m_items[k], -1);
        Destroy(m_items[k]);
    }
    m_items.resize(n);
}

void CElemList::RemoveAll() {
    DestroyFrom(0);
    m_items.clear();
    m_items.shrink_to_fit();
    m_bounds = CDRect(0, 0, 0, 0);
    m_guideCount = 0;
    m_fillCount = 0;
}

namespace {
int g_appendsBeforeFailure = 0;
}  // namespace

namespace elem_list_testing {
void FailNthAppend(int n) { g_appendsBeforeFailure = n > 0 ? n : 0; }
}  // namespace elem_list_testing

// The list owns the element only when the answer is not 0; after a failure it still belongs to the
// caller. The element must not be null, since its serial is written here.
int CElemList::AddElement(CElement* e) {
    // With n = 3 two appends pass and the third fails; the counter is then 0 and later appends
    // work again. The counter is shared by all lists.
    if (g_appendsBeforeFailure > 0 && --g_appendsBeforeFailure == 0) return 0;
    // Room is made before the element is touched, so a failed allocation changes nothing and the
    // push_back below cannot reallocate. An empty array gets one block and a full block grows to
    // two.
    try {
        // Whole blocks, twice as many as held: one block more each time
        // made a million appends copy the array a thousand times.
        if (m_items.size() == m_items.capacity())
            m_items.reserve(std::max<std::size_t>(kBlock, (m_items.size() + kBlock - 1) / kBlock * kBlock * 2));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    e->m_serial = NextSerial();
    m_items.push_back(e);
    Tally(e, 1);
    return GetCount();
}

int CElemList::AddElement(std::unique_ptr<CElement> e) {
    int n = AddElement(e.get());
    // Ownership is given up only after a successful append; on failure the element is destroyed
    // with e.
    if (n) e.release();
    return n;
}

int CElemList::RemoveAt(int i) {
    if (!ValidIndex(i)) return GetCount();
    // The pointer is released so that Destroy can call FreeData before the delete.
    Destroy(Detach(i).release());
    return GetCount();
}

// Passes ownership to the caller without repairing group marks; RemoveElement does that. The
// stored bounds are not refreshed either.
std::unique_ptr<CElement> CElemList::Detach(int i) {
    if (!ValidIndex(i)) return nullptr;
    CElement* e = m_items[static_cast<std::size_t>(i)];
    Tally(e, -1);
    m_items.erase(m_items.begin() + i);
    return std::unique_ptr<CElement>(e);
}

// The new element takes the old one's position but gets no new serial. With a bad index the caller
// gets its own element back.
std::unique_ptr<CElement> CElemList::ExchangeAt(int i, std::unique_ptr<CElement> e) {
    if (!ValidIndex(i)) return e;
    CElement*& slot = m_items[static_cast<std::size_t>(i)];
    std::unique_ptr<CElement> old(slot);
    slot = e.release();
    Tally(slot, 1);
    Tally(old.get(), -1);
    return old;
}

// Indices must be valid and strictly ascending. They are all checked before anything moves, so an
// answer of 0 leaves both the list and taken unchanged.
int CElemList::DetachAt(const std::vector<int>& indices, std::vector<std::unique_ptr<CElement>>& taken) {
    for (std::size_t j = 0; j < indices.size(); ++j)
        if (!ValidIndex(indices[j]) || (j > 0 && indices[j] <= indices[j - 1])) return 0;
    taken.clear();
    // Reserving up front keeps the loop from allocating while elements are half moved.
    taken.reserve(indices.size());
    std::size_t j = 0, kept = 0;
    for (std::size_t at = 0; at < m_items.size(); ++at) {
        if (j < indices.size() && static_cast<std::size_t>(indices[j]) == at) {
            Tally(m_items[at], -1);
            taken.emplace_back(m_items[at]);
            ++j;
        } else {
            // Survivors slide down in the same pass. From A B C D with indices 1 and 3, the list
            // keeps A C and taken receives B D.
            m_items[kept++] = m_items[at];
        }
    }
    m_items.resize(kept);
    return 1;
}

// Indices are positions in the finished list, which makes this the reverse of DetachAt: putting B
// and D into A C at 1 and 3 gives A B C D. That is why index j may reach the old count plus j.
int CElemList::InsertAt(const std::vector<int>& indices, std::vector<std::unique_ptr<CElement>>& elements) {
    const std::size_t k = elements.size();
    if (k == 0 || indices.size() != k) return 0;
    for (std::size_t j = 0; j < k; ++j)
        if (!elements[j] || indices[j] < 0 || indices[j] > GetCount() + static_cast<int>(j) ||
            (j > 0 && indices[j] <= indices[j - 1]))
            return 0;
    const std::size_t n = m_items.size() + k;
    std::vector<CElement*> items;
    // The allocation that may fail comes before any element is released, so on 0 the caller still
    // owns them all. The reserved room exceeds n, so the loop never grows the array.
    try {
        items.reserve((n / kBlock + 1) * kBlock);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::size_t j = 0, next = 0;
    for (std::size_t at = 0; at < n; ++at) {
        if (j < k && static_cast<std::size_t>(indices[j]) == at) {
            CElement* e = elements[j++].release();
            e->m_serial = NextSerial();
            Tally(e, 1);
            items.push_back(e);
        } else {
            items.push_back(m_items[next++]);
        }
    }
    m_items.swap(items);
    // The pointers were released one by one above, so only empty holders are cleared here.
    elements.clear();
    return GetCount();
}

// Only the elements and their two tallies change sides. Flags, layer, colour, bounds and the
// serial counter stay with each list.
void CElemList::ExchangeItems(CElemList& other) {
    m_items.swap(other.m_items);
    std::swap(m_guideCount, other.m_guideCount);
    std::swap(m_fillCount, other.m_fillCount);
}

int CElemList::RemoveElement(int i) {
    if (!ValidIndex(i)) return GetCount();
    const CElement* e = GetAt(i);
    // Group members are recognised by following their head, so removing a head must pass its role
    // on. The next member becomes head if another follows it; a member left alone leaves the
    // group. This happens before RemoveAt shifts the indices.
    if (e && e->IsGroupHead() && i + 1 < GetCount()) {
        CElement* next = GetAt(i + 1);
        if (next && next->IsGroupMember()) {
            CElement* after = i + 2 < GetCount() ? GetAt(i + 2) : nullptr;
            if (after && after->IsGroupMember()) next->SetGroupHead();
            else next->ClearGroup();
        }
    }
    return RemoveAt(i);
}

// Growing adds null slots, which is why the loops over the list test for null. Shrinking destroys
// the elements past n.
int CElemList::SetCount(int n) {
    if (n < 0) return 0;
    const auto count = static_cast<std::size_t>(n);
    if (count == m_items.size()) return 1;
    try {
        std::vector<CElement*> items;
        // Reserved before DestroyFrom, so that running out of memory leaves the list whole.
        items.reserve((count / kBlock + 1) * kBlock);
        if (count < m_items.size()) {
            DestroyFrom(count);
            items.assign(m_items.begin(), m_items.end());
        } else {
            items.assign(m_items.begin(), m_items.end());
            items.resize(count, nullptr);
        }
        m_items.swap(items);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Forgets the last n elements without destroying them, so they must be owned elsewhere by now. An
// n beyond the count empties the list.
int CElemList::DropLast(int n) {
    if (m_items.capacity() == 0) return 0;
    if (n <= 0) return 1;
    std::size_t keep = static_cast<std::size_t>(n) >= m_items.size() ? 0 : m_items.size() - static_cast<std::size_t>(n);
    for (std::size_t k = keep; k < m_items.size(); ++k) Tally(m_items[k], -1);
    m_items.resize(keep);
    return 1;
}

CElement* CElemList::GetFirstSelected(int* i) const {
    for (int k = 0; k < GetCount(); ++k) {
        CElement* e = GetAt(k);
        if (e && e->IsSelected()) {
            if (i) *i = k;
            return e;
        }
    }
    return nullptr;
}

// Continues after *i, normally the index set by GetFirstSelected or the previous call. A negative
// *i starts from the first element.
CElement* CElemList::GetNextSelected(int* i) const {
    if (!i || *i >= GetCount()) return nullptr;
    for (int k = (*i < 0 ? 0 : *i + 1); k < GetCount(); ++k) {
        CElement* e = GetAt(k);
        if (e && e->IsSelected()) {
            *i = k;
            return e;
        }
    }
    return nullptr;
}

// Recounts from nothing, for use after the array was rewritten without Tally. The fill count is
// refreshed too, though only the guidelines are answered.
int CElemList::CountGuidelines() {
    m_guideCount = m_fillCount = 0;
    for (const CElement* e : m_items) Tally(e, 1);
    return m_guideCount;
}

void CElemList::Tally(const CElement* e, int sign) {
    m_guideCount += sign * IsGuide(e);
    m_fillCount += sign * IsFill(e);
}

int CElemList::IsEmpty(int withGuidelines) const {
    // A list of three guidelines is empty when withGuidelines is 0 and not empty otherwise.
    return (withGuidelines ? GetCount() : GetCount() - m_guideCount) == 0 ? 1 : 0;
}

// Answers the stored box. Adding or removing elements does not refresh it; UpdateBounds does.
int CElemList::GetBounds(CDRect& box) const {
    if (!m_bounds.IsValid()) return 0;
    box = m_bounds;
    return 1;
}

void CElemList::UpdateBounds() {
    if (m_items.empty()) {
        m_bounds = CDRect(0, 0, 0, 0);
        return;
    }
    CDRect total;
    bool found = false;
    for (const CElement* e : m_items) {
        CDRect r;
        if (!e || !e->GetBounds(r)) continue;
        if (found) total.Union(r);
        else total = r;
        found = true;
    }
    if (found) m_bounds = total;
}

int CElemList::GetSelectedBounds(CDRect& box) const {
    bool found = false;
    for (const CElement* e : m_items) {
        CDRect r;
        if (!e || !e->IsSelected() || !e->GetBounds(r)) continue;
        if (found) box.Union(r);
        else box = r;
        found = true;
    }
    return found ? 1 : 0;
}

void CElemList::SetLayerColor(int layer, int colour) {
    if (colour < 0) return;
    // Guidelines are passed over because they draw in a palette colour and not in their own.
    for (CElement* e : m_items)
        if (e && e->m_layer == layer && !e->IsGuideline()) e->m_color = colour;
}

// --- groups

int CElemList::Group(CElemSelection* sel) {
    // Groups are found by looking at neighbours, so the selected elements must become adjacent.
    // They move to the end in their old order: A B C D with B and D selected becomes A C B D, with
    // B as head and D as member.
    std::vector<CElement*> kept, taken;
    kept.reserve(m_items.size());
    for (CElement* e : m_items) {
        if (e && e->IsSelected()) {
            e->AndFlags(~EF_SELECTED);
            if (taken.empty()) e->SetGroupHead();
            else e->SetGroupMember();
            taken.push_back(e);
        } else {
            kept.push_back(e);
        }
    }
    if (!taken.empty()) {
        // The pointers stay in the array throughout, so nothing is lost if
        // growing fails; the taken elements only change places.
        for (CElement* e : taken) {
            e->m_serial = NextSerial();
            kept.push_back(e);
        }
        // kept now holds as many pointers as the list, so the copy fits in place and needs no
        // allocation.
        std::copy(kept.begin(), kept.end(), m_items.begin());
        CountGuidelines();
    }
    // The record's indices are stale once elements have moved and lost their selected flag.
    if (sel) sel->Reset();
    return 1;
}

int CElemList::Ungroup(CElemSelection* sel) {
    for (CElement* e : m_items) {
        if (e && e->IsSelected()) {
            e->AndFlags(~EF_SELECTED);
            e->ClearGroup();
        }
    }
    if (sel) sel->Reset();
    return 1;
}

// Brings the rest of the group into the wanted state; element i itself is left to the caller. The
// last index is answered so that a loop can go on after the group. Outside a group, that is i.
int CElemList::SelectGroupOf(int i, int deselect, CElemSelection* sel) {
    if (!ValidIndex(i)) return i;
    int first = i, last = i;
    GetGroupRange(i, &first, &last);
    for (int k = first; k <= last; ++k) {
        if (k == i) continue;
        CElement* e = GetAt(k);
        if (!e) continue;
        const bool selected = e->IsSelected() != 0;
        // The record is updated only when the flag really changes, so no element is counted twice.
        if (deselect && selected) {
            e->AndFlags(~EF_SELECTED);
            if (sel) sel->Update(e, static_cast<unsigned>(k), 1);
        } else if (!deselect && !selected) {
            e->OrFlags(EF_SELECTED);
            if (sel) sel->Update(e, static_cast<unsigned>(k), 0);
        }
    }
    return last;
}

// Walks back over members to the head, then forward to the last member. For a head at 4 and
// members at 5 and 6, i = 5 gives the range 4 to 6 and the answer 3. Outside a group, the answer
// is 0 and *first and *last are untouched.
int CElemList::GetGroupRange(int i, int* first, int* last) const {
    if (!ValidIndex(i) || !GetAt(i) || !GetAt(i)->IsInGroup()) return 0;
    int f = i;
    // A head skips the backward walk, which would otherwise run into the group before it.
    if (GetAt(i)->IsGroupMember()) {
        int j = i - 1;
        while (j >= 0 && GetAt(j) && GetAt(j)->IsGroupMember()) --j;
        if (j >= 0 && GetAt(j) && GetAt(j)->IsGroupHead()) f = j;
    }
    int l = i + 1;
    while (l < GetCount() && GetAt(l) && GetAt(l)->IsGroupMember()) ++l;
    --l;
    if (first) *first = f;
    if (last) *last = l;
    return l - f + 1;
}

int CElemList::GetRangeBounds(int i, int j, CDRect& box) const {
    bool found = false;
    // j is included, and both ends are clipped to the list.
    for (int k = (i < 0 ? 0 : i); k <= j && k < GetCount(); ++k) {
        CDRect r;
        const CElement* e = GetAt(k);
        if (!e || !e->GetBounds(r)) continue;
        if (found) box.Union(r);
        else box = r;
        found = true;
    }
    return found ? 1 : 0;
}

int CElemList::GetGroupBounds(int i, CDRect& box, int* last) const {
    int first = 0, end = 0;
    if (!GetGroupRange(i, &first, &end)) return 0;
    // *last is set for any group, even when none of its elements has a box and 0 is answered.
    if (last) *last = end;
    return GetRangeBounds(first, end, box);
}

int CElemList::IsTextRange(int i, int j) const {
    if (!ValidIndex(i) || !ValidIndex(j)) return 0;
    for (int k = i; k <= j; ++k)
        if (!GetAt(k) || GetAt(k)->GetType() != ELEM_TEXT) return 0;
    return 1;
}

void CElemList::MarkGroup(int i, int j) {
    if (!ValidIndex(i) || !ValidIndex(j)) return;
    if (GetAt(i)) GetAt(i)->SetGroupHead();
    for (int k = i + 1; k <= j; ++k)
        if (GetAt(k)) GetAt(k)->SetGroupMember();
}

void CElemList::ClearGroupAt(int n, const unsigned* indices) {
    for (int k = 0; k < n; ++k) {
        const auto i = static_cast<int>(indices[k]);
        if (ValidIndex(i) && GetAt(i)) GetAt(i)->ClearGroup();
    }
}

// Appends to the vectors without clearing them. Entries match by position, so SetFlagsAt can later
// restore the flags from the pair.
int CElemList::GetSelectedIndices(std::vector<unsigned>* indices, std::vector<unsigned>* flags) const {
    int n = 0;
    for (int k = 0; k < GetCount(); ++k) {
        const CElement* e = GetAt(k);
        if (!e || !e->IsSelected()) continue;
        if (indices) indices->push_back(static_cast<unsigned>(k));
        if (flags) flags->push_back(static_cast<unsigned>(e->GetFlags()));
        ++n;
    }
    return n;
}

void CElemList::SetFlagsAt(int n, const unsigned* indices, const unsigned* flags) {
    for (int k = 0; k < n; ++k) {
        const auto i = static_cast<int>(indices[k]);
        if (ValidIndex(i) && GetAt(i)) GetAt(i)->SetFlags(static_cast<std::int32_t>(flags[k]));
    }
}

// flags[0] belongs to element i, so the array needs j - i + 1 entries, including one for each null
// slot.
void CElemList::SetFlagsRange(int i, int j, const unsigned* flags) {
    if (!ValidIndex(i) || !ValidIndex(j)) return;
    for (int k = i; k <= j; ++k)
        if (GetAt(k)) GetAt(k)->SetFlags(static_cast<std::int32_t>(flags[k - i]));
}

// Derives the whole record from the elements' flags, with the indices in ascending order.
void CElemList::RebuildSelection(CElemSelection* sel) const {
    if (!sel) return;
    sel->Reset();
    for (int k = 0; k < GetCount(); ++k) {
        const CElement* e = GetAt(k);
        if (e && e->IsSelected()) sel->Update(e, static_cast<unsigned>(k), 0);
    }
}

// --- fonts

void CElemList::AdoptFonts(CFontTable& global, const CFontTable& loaded) {
    // Afterwards the texts' indices refer to the global table, so this must run just once for each
    // loaded list.
    if (loaded.IsEmpty()) return;
    for (CElement* e : m_items) {
        if (!e || e->GetType() != ELEM_TEXT) continue;
        auto* t = static_cast<CElemText*>(e);
        // An index outside the stream's table meant the default font; it still does.
        t->m_font = (t->m_font >= 0 && t->m_font < loaded.GetCount()) ? global.Merge(t->m_font, loaded) : -1;
    }
}

void CElemList::MapFonts(const CFontTable& global, CFontTable& used, std::vector<int>& map) const {
    if (global.IsEmpty()) return;
    // One entry per global font, with -1 for a font no text uses.
    map.assign(static_cast<std::size_t>(global.GetCount()), -1);
    for (const CElement* e : m_items) {
        if (!e || e->GetType() != ELEM_TEXT) continue;
        const int i = static_cast<const CElemText*>(e)->m_font;
        if (i < 0 || i >= global.GetCount()) continue;
        // Merges each font once, however many texts share it. Texts with fonts 2, 2 and 0 cause
        // two merges and leave map[1] at -1.
        if (map[static_cast<std::size_t>(i)] < 0) map[static_cast<std::size_t>(i)] = used.Merge(i, global);
    }
}

// The list's own elements are destroyed first, so the swap hands other an empty array. The serial
// counter comes along, so that numbering continues from where the taken elements left off.
void CElemList::TakeContents(CElemList& other) {
    DestroyFrom(0);
    m_items.swap(other.m_items);
    m_flags = other.m_flags;
    m_layer = other.m_layer;
    m_color = other.m_color;
    m_bounds = other.m_bounds;
    m_guideCount = other.m_guideCount;
    m_fillCount = other.m_fillCount;
    m_serialCounter = other.m_serialCounter;
    // other holds no elements now, so its tallies must go to zero as well.
    other.m_guideCount = other.m_fillCount = 0;
}

// Created on the first call; each caller gets this same list.
CElemList& GetEntityClipboard() {
    static CElemList clipboard;
    return clipboard;
}

}  // namespace tw
