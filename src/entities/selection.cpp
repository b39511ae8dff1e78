// Picking and the selection operations of the entity list.
#include <algorithm>

#include "entities/elem_list.h"
#include "entities/services.h"
#include "settings/active_document.h"

namespace tw {

namespace {

// Accepts the corners in any order, so the window may be dragged either way: (5, 1) and (2, 7)
// give the box from (2, 1) to (5, 7).
CDRect Window(const CDPoint& a, const CDPoint& b) {
    return CDRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

// Visibility of the active document's layers; all hidden when there is none.
struct Layers {
    std::uint8_t visible[64] = {};
    bool known = false;
    Layers() { known = settings::GetLayerVisibility(visible) != 0; }
};

}  // namespace

bool CElemList::SelectableWith(const CElement* e, const std::uint8_t* visible) const {
    if (!e) return false;
    // Guidelines follow their own switch and ignore the layer.
    if (e->IsGuideline()) return m_showGuidelines != 0;
    // The range test must come first, as the layer number is the index into a table of 64.
    return e->m_layer >= 0 && e->m_layer < 64 && visible[e->m_layer] != 0;
}

int CElemList::IsSelectable(const CElement* e) const {
    // Reads the layer table on each call. The loops below read it once and call SelectableWith
    // directly.
    Layers layers;
    return SelectableWith(e, layers.visible) ? 1 : 0;
}

// Changes the selection state of element *i and tells sel, with removing 1 for an element that
// leaves. It answers true only if the state changed: an element already selected stays so without
// toggle, and its group is then not touched. *i must name an element that is not null.
bool CElemList::MarkStep(int* i, int toggle, bool groups, CElemSelection* sel) {
    CElement* e = GetAt(*i);
    bool changed = false;
    int removing = 0;
    if (e->IsSelected()) {
        if (toggle) {
            e->AndFlags(~EF_SELECTED);
            changed = true;
            removing = 1;
        }
    } else {
        e->OrFlags(EF_SELECTED);
        changed = true;
    }
    if (!changed) return false;
    if (sel) sel->Update(e, static_cast<unsigned>(*i), removing);
    // The rest of the group follows the same direction. The index that comes back replaces *i, and
    // the caller's loop goes on from there.
    if (groups && e->IsInGroup()) *i = SelectGroupOf(*i, removing, sel);
    return true;
}

int CElemList::DistanceTo(const CDPoint& p, int* part, double* d) const {
    Layers layers;
    if (!layers.known) return 0;
    double best = EMPTY_COORD;
    int found = -1;
    for (int i = 0; i < GetCount(); ++i) {
        const CElement* e = GetAt(i);
        if (!SelectableWith(e, layers.visible)) continue;
        double value = 0;
        int unused = 0;
        // Only a smaller distance replaces the best, so the first of equally near elements wins.
        if (e->DistanceTo(p, &unused, &value) && value < best) {
            best = value;
            found = i;
        }
    }
    if (found < 0) return 0;
    // What part receives here is the element's index in the list.
    if (part) *part = found;
    if (d) *d = best;
    return 1;
}

// Answers whether the index names an element, not whether anything changed: an element already
// selected also gives 1, without a report to sel. Layer visibility and groups are not looked at.
int CElemList::SelectAt(int i, CElemSelection* sel) {
    if (!ValidIndex(i) || !GetAt(i)) return 0;
    CElement* e = GetAt(i);
    if (!e->IsSelected()) {
        e->OrFlags(EF_SELECTED);
        if (sel) sel->Update(e, static_cast<unsigned>(i), 0);
    }
    return 1;
}

int CElemList::DeselectAt(int i, CElemSelection* sel) {
    if (!ValidIndex(i) || !GetAt(i)) return 0;
    CElement* e = GetAt(i);
    if (e->IsSelected()) {
        e->AndFlags(~EF_SELECTED);
        if (sel) sel->Update(e, static_cast<unsigned>(i), 1);
    }
    return 1;
}

int CElemList::DeselectElement(CElement* e, CElemSelection* sel) {
    if (!e) return 0;
    const bool was = e->IsSelected() != 0;
    e->AndFlags(~EF_SELECTED);
    if (!was || !sel) return 1;
    // The search is needed only for the index that sel wants, so it is skipped when the element
    // was not selected or there is no sel.
    auto it = std::find(m_items.begin(), m_items.end(), e);
    if (it != m_items.end()) sel->Update(e, static_cast<unsigned>(it - m_items.begin()), 1);
    return 1;
}

void CElemList::DeselectGuidelines(CElemSelection* sel) {
    for (int i = 0; i < GetCount(); ++i) {
        CElement* e = GetAt(i);
        if (e && e->IsGuideline() && e->IsSelected()) {
            e->AndFlags(~EF_SELECTED);
            if (sel) sel->Update(e, static_cast<unsigned>(i), 1);
        }
    }
}

// Takes the nearest selectable element, with its group. Hitting one that is already selected
// without toggle answers 0, since nothing changed.
int CElemList::PickElement(const CDPoint& p, int toggle, CElemSelection* sel) {
    int i = -1;
    double d = 0;
    if (!DistanceTo(p, &i, &d)) return 0;
    return MarkStep(&i, toggle, true, sel) ? 1 : 0;
}

int CElemList::SelectInWindow(const CDPoint& p1, const CDPoint& p2, int toggle, CElemSelection* sel) {
    const Layers layers;
    const CDRect window = Window(p1, p2);
    int result = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const CElement* e = GetAt(i);
        if (!SelectableWith(e, layers.visible)) continue;
        CDRect box;
        int last = i;
        // A group is tested as one box, so it is selected as a whole or not at all.
        const bool hasBox = e->IsInGroup() ? GetGroupBounds(i, box, &last) != 0 : e->GetBounds(box) != 0;
        int at = i;
        if (hasBox && window.RectInRect(box, 0) && MarkStep(&at, toggle, true, sel)) result = 1;
        // Goes on after the furthest index reached, even when the group did not fit. Meeting the
        // same group again with toggle on would undo the change just made.
        i = std::max({i, last, at});
    }
    return result;
}

int CElemList::SelectCrossing(const CDPoint& p1, const CDPoint& p2, int toggle, CElemSelection* sel) {
    const Layers layers;
    int result = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const CElement* e = GetAt(i);
        if (!SelectableWith(e, layers.visible) || !e->CrossesSegment(p1, p2)) continue;
        // MarkStep moves the loop index itself, past the group it has just changed. One member
        // that crosses the segment is enough to take the group.
        if (MarkStep(&i, toggle, true, sel)) result = 1;
    }
    return result;
}

int CElemList::SelectAllWhere(int deselect, CElemSelection* sel, bool every, const double* small) {
    if (GetCount() == 0) return 0;
    const Layers layers;
    // The reset comes before the loop, so an element whose flag was already set has to be reported
    // again below; hence no test for a change there.
    if (sel) sel->Reset();
    for (int i = 0; i < GetCount(); ++i) {
        CElement* e = GetAt(i);
        if (!e) continue;
        if (!every && !SelectableWith(e, layers.visible)) continue;
        if (small) {
            CDRect box;
            // Grouped elements, texts and elements without a box never count as small. They are
            // skipped for deselecting too and keep their flag.
            if (e->IsInGroup() || e->GetType() == ELEM_TEXT || !e->GetBounds(box)) continue;
            // The limits are inclusive: a box of 5 by 5 passes limits of 5 and 5.
            if (box.Width() > small[0] || box.Height() > small[1]) continue;
        }
        if (deselect) {
            e->AndFlags(~EF_SELECTED);
        } else {
            e->OrFlags(EF_SELECTED);
            if (sel) sel->Update(e, static_cast<unsigned>(i), 0);
        }
    }
    return 1;
}

int CElemList::SelectAll(int deselect, CElemSelection* sel) { return SelectAllWhere(deselect, sel, false, nullptr); }

int CElemList::SelectEvery(int deselect, CElemSelection* sel) { return SelectAllWhere(deselect, sel, true, nullptr); }

int CElemList::SelectSmall(int deselect, double maxWidth, double maxHeight, CElemSelection* sel) {
    const double limits[2] = {maxWidth, maxHeight};
    return SelectAllWhere(deselect, sel, false, limits);
}

int CElemList::SelectSmallInWindow(const CDPoint& p1, const CDPoint& p2, int toggle, double maxWidth, double maxHeight,
                                   CElemSelection* sel) {
    const Layers layers;
    const CDRect window = Window(p1, p2);
    int result = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const CElement* e = GetAt(i);
        if (!SelectableWith(e, layers.visible) || e->IsInGroup() || e->GetType() == ELEM_TEXT) continue;
        CDRect box;
        if (!e->GetBounds(box) || box.Width() > maxWidth || box.Height() > maxHeight) continue;
        // Grouped elements were skipped above, so MarkStep is told to leave groups alone and i
        // stays where it is.
        if (window.RectInRect(box, 0) && MarkStep(&i, toggle, false, sel)) result = 1;
    }
    return result;
}

int CElemList::SelectTextInWindow(const CDPoint& p1, const CDPoint& p2, int toggle, CElemSelection* sel) {
    const Layers layers;
    const CDRect window = Window(p1, p2);
    int result = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const CElement* e = GetAt(i);
        if (!e || e->GetType() != ELEM_TEXT || !SelectableWith(e, layers.visible)) continue;
        CDRect box;
        int last = i;
        bool qualifies;
        // Inside a group, the text counts only if IsTextRange accepts the stretch from i to last.
        if (e->IsInGroup()) qualifies = GetGroupBounds(i, box, &last) && IsTextRange(i, last);
        else qualifies = e->GetBounds(box) != 0;
        int at = i;
        if (qualifies && window.RectInRect(box, 0) && MarkStep(&at, toggle, true, sel)) result = 1;
        i = std::max({i, last, at});
    }
    return result;
}

int CElemList::GetSelectedLineStyles(int capacity, int* types, int* widths) const {
    int n = 0;
    for (int i = 0; i < GetCount() && n < capacity; ++i) {
        const CElement* e = GetAt(i);
        if (!e || !e->IsSelected()) continue;
        int t = 0, w = 0;
        // Elements without a line style take no slot, so the arrays have no holes and the answer
        // is the number of pairs filled.
        if (!e->GetLineStyle(&t, &w)) continue;
        types[n] = t;
        widths[n] = w;
        ++n;
    }
    return n;
}

void CElemList::SetSelectedLineStyles(int n, const int* types, const int* widths) {
    int k = 0;
    for (int i = 0; i < GetCount() && k < n; ++i) {
        CElement* e = GetAt(i);
        // k moves on only when an element accepts its style, which mirrors how
        // GetSelectedLineStyles fills the arrays. The pairs return to their elements only while
        // the selection and the order of the list stay as they were.
        if (e && e->IsSelected() && e->SetLineStyle(types[k], widths[k], 0)) ++k;
    }
}

void CElemList::SetSelectedLineStyle(int type, int width, int which) {
    // Gives the same type and width to the whole selection and passes which through unchanged.
    for (CElement* e : m_items)
        if (e && e->IsSelected()) e->SetLineStyle(type, width, which);
}

}  // namespace tw
