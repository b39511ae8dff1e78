// The entity list: a drawing's elements in order, with bounds, serial numbers,
// groups and the document's selection record. The same class serves the
// clipboard, undo copies and temporary lists; the list owns its elements.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "entities/element.h"
#include "entities/pen_palette.h"

namespace tw {

class CFontTable;

namespace gdi {
struct DcState;
}

// A picture laid out as a frame's, where the entities of the frame are drawn
// while its raster is drawn into the frame itself; put over the frame band
// by band. Rectangles are in device pixels.
class FrameLayer {
public:
    virtual ~FrameLayer() = default;
    // A device context over the layer's device rows [top, bottom).
    virtual std::unique_ptr<gdi::Dc> OpenBand(int top, int bottom) = 0;
    // Marks the layer's pixels in r as not drawn.
    virtual void Clear(const gdi::Rect& r) = 0;
    // The layer's pixels drawn in r over the frame's.
    virtual void Put(const gdi::Rect& r) = 0;
};

// What a frame draws under its entities (its raster), in pieces of rows
// that several threads may draw side by side.
class FrameRows {
public:
    virtual ~FrameRows() = default;
    // The device rows [top, bottom) on band, a device context over the
    // frame's pixels kept to those rows, in the frame's state.
    virtual void DrawRows(gdi::Dc& band, int top, int bottom) const = 0;
};

// A document's sheet size in whole millimetres.
struct SheetSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The document's selection record: the selected elements' indices in the
// order of selection and one counter per kind.
class CElemSelection {
public:
    std::vector<unsigned> m_indices;
    std::int32_t m_total = 0;
    std::int32_t m_lists = 0;
    std::int32_t m_lines = 0;
    std::int32_t m_arcs = 0;
    std::int32_t m_circles = 0;
    std::int32_t m_arrows = 0;
    std::int32_t m_texts = 0;
    std::int32_t m_polys = 0;
    std::int32_t m_ovals = 0;
    std::int32_t m_earcs = 0;
    std::int32_t m_fills = 0;
    std::int32_t m_guidelines = 0;
    std::int32_t m_groupHeads = 0;
    std::int32_t m_groupMembers = 0;

    void Reset();
    // Counts e (index i) in, or out when remove is set.
    void Update(const CElement* e, unsigned i, int remove);
};

class CElemList : public CElement {
public:
    static constexpr int kBlock = 1024;  // the item array holds whole blocks of this many pointers

    CElemList() = default;
    ~CElemList() override;
    CElemList(const CElemList&) = delete;
    CElemList& operator=(const CElemList&) = delete;

    std::int32_t GetType() const override { return ELEM_LIST; }

    // Streams: version 3 (Write/Read), version 2 (WriteV2/ReadV2) and version 1
    // (WriteBody/ReadBody). A reader that answers 0 leaves the list as it was.
    int Write(FileObject& f) override;
    int Read(FileObject& f) override;
    int WriteV2(FileObject& f) override;
    int ReadV2(FileObject& f) override;
    int WriteBody(FileObject& f) override;
    int ReadBody(FileObject& f) override;

    // The stored bounds when they are valid.
    int GetBounds(CDRect& box) const override;
    // Two passes: the entities of the other visible layers in list order,
    // then those of the current layer and the guidelines (shown ones, on a
    // display only). The outermost list draw keeps to the context's selection
    // pass; on a display whose view does not show the whole sheet, entities
    // outside the visible rectangle are culled (not while the transform
    // preview is on). Answers 1.
    int Draw(CDrawContext* ctx) override;
    // A frame's two passes (ctx.m_nSelectionPass 0, then 1 in the pen of
    // selection) drawn by the drawing pool while this thread runs beside()
    // into the frame (its raster): each band of rows first draws into
    // layer, up to its first entity that blends with what lies under it (a
    // text), and once beside() is done puts that over the frame and draws
    // the rest there. state and pens: the device context's and the pen
    // cache's for the entities; ctx's device context may hold others, which
    // beside() uses. False where it could not: beside() ran alone, and the
    // passes are the caller's to draw. Given under, the bands draw it
    // instead of beside(), each its own rows on the frame (in the state the
    // device context has now) among the entities' jobs, and put the layer
    // over them once both are done; beside() runs only where the bands
    // could not be had.
    bool DrawBeside(const CDrawContext& ctx, const gdi::DcState& state, const PenCache& pens,
                    gdi::COLORREF selection, FrameLayer& layer, const std::function<void()>& beside,
                    const FrameRows* under = nullptr);
    // One colour (the caller's pen colour) for burning vectors into a layer
    // bitmap: every entity but guidelines, only selected ones when
    // selectedOnly, only on visible layers when visibleOnly, only texts in the
    // text pass and no texts otherwise. No culling, no layer order. Answers 1.
    int DrawMono(CDrawContext* ctx, int selectedOnly, int textPass, int visibleOnly);
    // For a one-colour draw in bands (ctx's scales and sheet; bands: the
    // device rows [top, bottom) of each): per band the indices of the
    // entities DrawMono would draw there, in the list's order, to hand to
    // each band's draw as m_pBandItems. One walk of the list for all bands.
    // sideBySide (when given): whether every entity sorted is of a kind whose
    // draw bands may run on several threads at once. reached (when given):
    // for each entity of the list, how many bands list it.
    // texts (when given, with a pass other than the text pass): the text
    // pass's bands sorted in the same walk, its entities as selectedOnly
    // says; sideBySide and reached are then the first pass's.
    struct TextBands {
        int selectedOnly = 0;
        std::vector<std::vector<std::uint32_t>> items;
    };
    std::vector<std::vector<std::uint32_t>> SortMonoBands(const CDrawContext& ctx, int selectedOnly, int textPass,
                                                          int visibleOnly, const std::vector<std::pair<int, int>>& bands,
                                                          bool* sideBySide = nullptr,
                                                          std::vector<std::uint32_t>* reached = nullptr,
                                                          TextBands* texts = nullptr) const;
    void FreeData() override { RemoveAll(); }

    // Membership and access.
    // Takes ownership of e and answers the new count; 0 (e not taken) when the array cannot grow.
    int AddElement(CElement* e);
    int AddElement(std::unique_ptr<CElement> e);
    std::int32_t NextSerial() { return ++m_serialCounter; }
    // Destroys element i; refused (count answered) for a bad index.
    int RemoveAt(int i);
    // RemoveAt that hands the head of a group it removes to the next member.
    int RemoveElement(int i);
    // Destroys elements from n on, or adds null slots; 0 for a negative n or no memory.
    int SetCount(int n);
    // Forgets the last n elements without destroying them (their owner is elsewhere).
    int DropLast(int n);
    // Takes element i out without destroying it (null for a bad index).
    std::unique_ptr<CElement> Detach(int i);
    // Takes the elements at the given indices (ascending) out in one pass
    // without destroying them, into taken in order; 0 (nothing taken) for
    // an index out of order or out of range.
    int DetachAt(const std::vector<int>& indices, std::vector<std::unique_ptr<CElement>>& taken);
    // Puts the elements in, in one pass, so that elements[k] ends at
    // indices[k] (ascending, each at most the count + k), with new serial
    // numbers; the list takes them and elements is emptied. 0 (nothing
    // taken) for a null element, indices that do not fit or no memory.
    int InsertAt(const std::vector<int>& indices, std::vector<std::unique_ptr<CElement>>& elements);
    // Puts e in the place of element i and answers the element that was
    // there; for a bad index e comes back untouched.
    std::unique_ptr<CElement> ExchangeAt(int i, std::unique_ptr<CElement> e);
    // Swaps the elements (and their guideline counts) with other's.
    void ExchangeItems(CElemList& other);
    void RemoveAll();

    int GetCount() const { return static_cast<int>(m_items.size()); }
    int GetCapacity() const { return static_cast<int>(m_items.capacity()); }
    CElement* GetAt(int i) const { return m_items[static_cast<std::size_t>(i)]; }
    CElement* GetLast() const { return m_items.empty() ? nullptr : m_items.back(); }
    CElement* GetFirstSelected(int* i) const;
    // The next selected element after index *i.
    CElement* GetNextSelected(int* i) const;
    // Counts the guidelines (the answer) and the fills again.
    int CountGuidelines();
    int GetGuidelineCount() const { return m_guideCount; }
    // Whether an entity of the list itself (not of a group list in it) is a
    // fill: kept by every edit of the list, so a frame need not look.
    bool HoldsFill() const { return m_fillCount > 0; }
    int IsEmpty(int withGuidelines) const;
    int GetFigureCount() const { return GetCount() - m_guideCount; }
    int GetShowGuideline() const { return m_showGuidelines; }
    void SetShowGuideline(int show) { m_showGuidelines = show; }
    void UpdateBounds();
    const CDRect& GetStoredBounds() const { return m_bounds; }
    int GetSelectedBounds(CDRect& box) const;
    void SetLayerColor(int layer, int colour);
    void SetSheetSize(int width, int height) { m_sheetWidth = width; m_sheetHeight = height; }
    int GetSheetWidth() const { return m_sheetWidth; }
    int GetSheetHeight() const { return m_sheetHeight; }
    std::int32_t GetSerialCounter() const { return m_serialCounter; }

    // Groups.
    int Group(CElemSelection* sel);
    int Ungroup(CElemSelection* sel);
    int SelectGroupOf(int i, int deselect, CElemSelection* sel);
    int GetGroupRange(int i, int* first, int* last) const;
    int GetRangeBounds(int i, int j, CDRect& box) const;
    int GetGroupBounds(int i, CDRect& box, int* last) const;
    int IsTextRange(int i, int j) const;
    void MarkGroup(int i, int j);
    void ClearGroupAt(int n, const unsigned* indices);
    int GetSelectedIndices(std::vector<unsigned>* indices, std::vector<unsigned>* flags) const;
    void SetFlagsAt(int n, const unsigned* indices, const unsigned* flags);
    void SetFlagsRange(int i, int j, const unsigned* flags);
    void RebuildSelection(CElemSelection* sel) const;

    // Picking and selection. An element is selectable when it is a guideline
    // while guidelines are shown, or lies on a visible layer of the active
    // document. Every changed mark is reported to sel (when given); a marked
    // grouped element marks its whole group.
    // The nearest selectable element that its own filter accepts; part = its index.
    int DistanceTo(const CDPoint& p, int* part, double* d) const override;
    int IsSelectable(const CElement* e) const;
    int SelectAt(int i, CElemSelection* sel);
    int DeselectAt(int i, CElemSelection* sel);
    int DeselectElement(CElement* e, CElemSelection* sel);
    void DeselectGuidelines(CElemSelection* sel);
    int PickElement(const CDPoint& p, int toggle, CElemSelection* sel);
    int SelectInWindow(const CDPoint& p1, const CDPoint& p2, int toggle, CElemSelection* sel);
    int SelectCrossing(const CDPoint& p1, const CDPoint& p2, int toggle, CElemSelection* sel);
    int SelectAll(int deselect, CElemSelection* sel);
    int SelectSmallInWindow(const CDPoint& p1, const CDPoint& p2, int toggle, double maxWidth, double maxHeight,
                            CElemSelection* sel);
    int SelectSmall(int deselect, double maxWidth, double maxHeight, CElemSelection* sel);
    int SelectEvery(int deselect, CElemSelection* sel);
    int SelectTextInWindow(const CDPoint& p1, const CDPoint& p2, int toggle, CElemSelection* sel);
    // Fills up to capacity entries; answers the number filled.
    int GetSelectedLineStyles(int capacity, int* types, int* widths) const;
    void SetSelectedLineStyles(int n, const int* types, const int* widths);
    void SetSelectedLineStyle(int type, int width, int which);

    // Snapping. The nearest point or end point of the elements on visible
    // layers of the active document (filter 0: those and every guideline,
    // 1: no guidelines, 2: guidelines only); 0 without an active document.
    int NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int NearestPointFiltered(const CDPoint& p, CElement** e, CDPoint* q, double* d, int filter) override;
    // The object snap of the point-mode flags (1 free, 2 key point, 4
    // intersection, 8 vertex, 0x10 on element) within the pick tolerance
    // scaled by the search area; answers the kind found (0 nothing) with the
    // point in *out (p itself unless a point was found). layers: one byte per
    // layer (64); extra: an element outside the list, visited first.
    int SnapToElements(int flags, const CDPoint& p, CDPoint* out, const std::uint8_t* layers, int showGuides,
                       const CElement* extra) const;

    // Editing the selection through a clipboard list (normally the program's
    // entity clipboard). sheet may be null where the operation allows it.
    // Moves the selected elements (still marked) into clip, which is emptied first.
    int CutSelected(const SheetSize* sheet, CElemSelection* sel, CElemList& clip);
    int CopySelected(const SheetSize* sheet, CElemList& clip);
    // Takes the selected elements out without destroying them: into *taken
    // when given, else their owner is elsewhere (an undo record holds them).
    int RemoveSelected(CElemSelection* sel, std::vector<std::unique_ptr<CElement>>* taken = nullptr);
    // Adds clones of clip, placed on the sheet when place is set (d: the
    // shift of a copy pasted onto its own sheet); clip itself is unchanged.
    int Paste(const SheetSize* sheet, CElemSelection* sel, int place, double d, const CElemList& clip);
    int PasteToLayer(const SheetSize* sheet, CElemSelection* sel, int place, double d, int layer, int colour,
                     const CElemList& clip);
    // Clones of the last n elements, the last first.
    int CopyLast(const SheetSize* sheet, int n, CElemList& clip);
    int CopySelectedToLayer(const SheetSize* sheet, int layer, int colour, CElemList& clip);
    // Clones of the selection in every other cell of a columns x rows array;
    // rows go towards smaller y (upwards on the screen).
    int CopyArrayTo(const SheetSize* sheet, int columns, int rows, double dx, double dy, CElemList& clip);
    int MoveSelected(double dx, double dy);
    int ScaleSelected(const CDPoint& base, double k);
    // angle counter-clockwise on the screen, radians.
    int RotateSelected(const CDPoint& centre, double angle);
    int MirrorSelected(int kind, int width, int height, double x0, double y0);
    int MirrorSelectedLine(const CDPoint& p, double a, double b);
    int MoveScaleRotateSelected(const CDPoint& from, const CDPoint& to, const CDPoint& centre, double angle, double k,
                                int apply);
    // The nearest line, polyline segment or guideline within the pick
    // tolerance; out receives its two points. Filter 0: all, 1: no
    // guidelines, 2: guidelines only. Answers the index or -1.
    int FindNearestLinear(const CDPoint& p, CDPoint out[2], const std::uint8_t* layers, int filter) const;
    // Replaces every polyline by lines (n = 2) or polylines of at most n vertices.
    int SplitPolylines(int n);

    // Fonts of the texts and the document font table.
    // Re-indexes every text from loaded into global (appending new fonts).
    void AdoptFonts(CFontTable& global, const CFontTable& loaded);
    // Collects into used the fonts of global the texts refer to; map[old] = new.
    void MapFonts(const CFontTable& global, CFontTable& used, std::vector<int>& map) const;

private:
    friend class EntityStream;

    bool ValidIndex(int i) const { return i >= 0 && i < GetCount(); }
    // Counts e (may be null) in the kind counts, or out for sign -1.
    void Tally(const CElement* e, int sign);
    void DrawMonoAll(CDrawContext* ctx, int textPass, int visibleOnly);
    void DrawMonoSelected(CDrawContext* ctx, int textPass, int visibleOnly);
    void DrawMonoWhere(CDrawContext* ctx, bool selectedOnly, int textPass, int visibleOnly);
    // The marking step of the window, crossing and pick operations; answers
    // whether a mark changed and moves *i to the last element of a group.
    bool MarkStep(int* i, int toggle, bool groups, CElemSelection* sel);
    bool SelectableWith(const CElement* e, const std::uint8_t* visible) const;
    int SelectAllWhere(int deselect, CElemSelection* sel, bool every, const double* small);
    void DestroyFrom(std::size_t n);
    // Takes over the elements and header of other (the stream readers' result).
    void TakeContents(CElemList& other);
    void FinishClip(const SheetSize* sheet);
    int PasteClones(const SheetSize* sheet, CElemSelection* sel, int place, double d, const CElemList& clip,
                    const int* layerColour);

    CDRect m_bounds{0, 0, 0, 0};
    std::int32_t m_guideCount = 0;
    std::int32_t m_fillCount = 0;
    std::vector<CElement*> m_items;
    std::int32_t m_sheetWidth = 0;
    std::int32_t m_sheetHeight = 0;
    std::int32_t m_serialCounter = 0;
    std::int32_t m_showGuidelines = 1;
};

// The program-wide entity clipboard.
CElemList& GetEntityClipboard();

// The list whose draw is running, or null; members of a list drawn inside
// another list's draw are not filtered by the selection pass again.
extern thread_local CElemList* g_pDrawingList;

}  // namespace tw
