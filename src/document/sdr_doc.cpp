// The document object: construction, new-document creation, the layer
// table, the modified flag, views and the registry of open documents.
#include "document/sdr_doc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "document/undo_records.h"
#include "platform/message/message_sink.h"
#include "platform/text/cp932.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::document {

int g_nOpenMode = 0;
int g_bBackupRunning = 0;

namespace {

// The registry holds plain pointers and owns nothing: the document's constructor enters it and its
// destructor takes it out, so an entry never outlives its document.
struct Registry {
    std::vector<CSdrDoc*> open;
    CSdrDoc* active = nullptr;
    DocumentHost* host = nullptr;
    bool firstNewDone = false;
};

Registry& Reg() {
    static Registry registry;
    return registry;
}

void ShowWarning(const char* text) {
    message::CurrentSink().Show({0, text, message::MB_OK | message::MB_ICONWARNING, {}});
}

// Copies a code page 932 name into the record's 41 bytes, never cutting a
// double-byte character in two.
void CopyLayerName(char (&to)[41], const char* from) {
    std::size_t n = 0;
    while (from[n] != '\0') {
        // A lead byte directly before the terminator counts as a single byte; a step of 2 would
        // jump over the terminator and read on past the string.
        const bool lead = text::IsLeadByte932(static_cast<unsigned char>(from[n])) && from[n + 1] != '\0';
        const std::size_t step = lead ? 2 : 1;
        // At most 40 bytes fit beside the terminator. After 39 single bytes a double-byte
        // character would need 39 + 2 = 41, so it is dropped whole and the name ends at 39.
        if (n + step > sizeof to - 1) break;
        n += step;
    }
    std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

// --- services

std::unique_ptr<DocumentTools> DocumentHost::CreateTools(CSdrDoc& doc) {
    (void)doc;
    return std::make_unique<DocumentTools>();
}

void InstallDocumentHost(DocumentHost* host) { Reg().host = host; }

DocumentHost& Host() {
    static DocumentHost defaults;
    return Reg().host ? *Reg().host : defaults;
}

// Without a chosen document, a sole open one stands in. With two or more open and none chosen the
// answer is null, so callers must check it.
CSdrDoc* GetActiveSdrDoc() {
    Registry& r = Reg();
    if (r.active) return r.active;
    return r.open.size() == 1 ? r.open.front() : nullptr;
}

void SetActiveSdrDoc(CSdrDoc* doc) {
    Registry& r = Reg();
    // The pointer is only compared, not followed, so a document that is not registered simply
    // leaves no active one.
    r.active = doc && std::find(r.open.begin(), r.open.end(), doc) != r.open.end() ? doc : nullptr;
}

int GetOpenDocumentCount() { return static_cast<int>(Reg().open.size()); }

settings::ActiveDocument* ActiveDocumentSource() { return GetActiveSdrDoc(); }

void StartupMakesNoNewDocument() { Reg().firstNewDone = true; }

namespace document_testing {
void SetFirstNewDocumentDone(bool done) { Reg().firstNewDone = done; }
}  // namespace document_testing

// The record has no destructor that frees its engine images, so Release must run before delete.
void LayerRelease::operator()(CRasterLayer* layer) const {
    if (!layer) return;
    layer->Release();
    delete layer;
}

LayerPtr MakeLayer() {
    // The empty parentheses zero every member before Init runs, and the record already has its
    // owner by then.
    LayerPtr layer(new CRasterLayer());
    layer->Init();
    return layer;
}

// --- construction

CSdrDoc::CSdrDoc() : m_undo(this), m_opCmdManager(Host().CreateTools(*this)) {
    // The host may answer null, but GetCurCommandId and SelectDefaultTool follow the pointer
    // unchecked, so a plain DocumentTools takes its place. CreateTools is called before m_views
    // and the path strings are constructed and must not use them.
    if (!m_opCmdManager) m_opCmdManager = std::make_unique<DocumentTools>();
    m_selection.Reset();
    TakeNewDocumentDefaults();
    PlaceSheet();
    ComputeDotsPerMm();
    double widthMm = 0, widthPixels = 0;
    Host().GetScreenMetrics(widthMm, widthPixels);
    // A screen 480 mm and 1920 pixels wide gives 480 * 4 / 1920 = 1.0. A host that reports no
    // pixels gives 0 instead of a division by zero.
    m_dScreenFactor = widthPixels > 0 ? widthMm * 4.0 / widthPixels : 0.0;
    // Registering comes last, so a constructor that throws earlier leaves no dangling pointer in
    // the registry.
    Reg().open.push_back(this);
}

CSdrDoc::~CSdrDoc() {
    Registry& r = Reg();
    // The document leaves the registry before the host rebuilds the prompt, so GetActiveSdrDoc can
    // no longer answer a document that is being destroyed.
    r.open.erase(std::remove(r.open.begin(), r.open.end(), this), r.open.end());
    if (r.active == this) r.active = nullptr;
    Host().RebuildPrompt();
}

void CSdrDoc::TakeNewDocumentDefaults() {
    const settings::Settings& s = settings::CurrentSettings();
    // A stored index outside 0 to kUserPaper falls back to 4, the member's own default.
    m_nPaperIndex = s.paper.index >= 0 && s.paper.index <= settings::kUserPaper ? s.paper.index : 4;
    m_sizeUserPaper = {s.paper.width, s.paper.height};
    m_bLandscape = s.paper.orientation;
    std::copy(std::begin(s.paper.margins), std::end(s.paper.margins), m_dMargin);
    m_dDpiX = m_dDpiY = s.dpi;
}

// Needs the paper index, user size and orientation already set. A table entry of 420 and 297
// becomes 420 wide in landscape and 297 wide in portrait; an index outside the table uses the user
// size, with cx as the first side.
void CSdrDoc::PlaceSheet() {
    int first = m_sizeUserPaper.cx, second = m_sizeUserPaper.cy;
    if (m_nPaperIndex >= 0 && m_nPaperIndex < settings::kPaperCount) {
        first = settings::kPaperSizes[m_nPaperIndex].longSide;
        second = settings::kPaperSizes[m_nPaperIndex].shortSide;
    }
    m_sizePaper = m_bLandscape ? IntSize{first, second} : IntSize{second, first};
}

// Must run again after each change of resolution, before pixel sizes are worked out: 200 dpi gives
// 200 / 25.4 = 7.874 dots per mm.
void CSdrDoc::ComputeDotsPerMm() {
    m_dDotsPerMmX = m_dDpiX / 25.4;
    m_dDotsPerMmY = m_dDpiY / 25.4;
}

void CSdrDoc::ResetSurvey() {
    m_ptSurveyOrigin = {0, 0};
    // Sheet y runs downwards, so y = cy with the mirror set puts the origin at the lower left
    // corner. PlaceSheet must therefore have run first.
    m_surveyXform = {0.0, static_cast<double>(m_sizePaper.cy), 0.0, 1};
    m_bGridShown = 0;
    m_nGridX = m_nGridY = 100;
}

int CSdrDoc::BuildLayers(int n, double width, double height) {
    m_layers.clear();
    m_nCurLayer = 0;
    int made = 0;
    for (int i = 0; i < n; ++i) {
        LayerPtr layer = MakeLayer();
        // A record whose raster could not be made still enters the table, so the table has n
        // entries either way; callers learn of a failure by comparing the returned count with n.
        made += layer->Create(width, height, m_dDpiX, m_dDpiY) ? 1 : 0;
        m_layers.push_back(std::move(layer));
    }
    return made;
}

// --- creation

int CSdrDoc::OnNewDocument() {
    // Tested ahead of g_nOpenMode, so a restore neither shows the dialog nor uses up the first
    // request that NewNormal swallows.
    if (g_bBackupRunning) {
        m_nModified = 0;
        ComputeDotsPerMm();
        // The restore reads the backup into the document whatever this gave.
        BuildLayers(1, (m_sizePaper.cx - m_dMargin[0] - m_dMargin[2]) * m_dDotsPerMmX,
                    (m_sizePaper.cy - m_dMargin[1] - m_dMargin[3]) * m_dDotsPerMmY);
        return 1;
    }
    if (g_nOpenMode == 1) return NewFromActiveDocument();
    return NewNormal();
}

int CSdrDoc::NewFromActiveDocument() {
    CSdrDoc* from = GetActiveSdrDoc();
    // The constructor has already registered this document, so when it is the only one open
    // GetActiveSdrDoc answers this very object.
    if (!from || from == this) return 0;
    CRasterLayer* source = from->GetActiveLayer();
    double columnDpi = 0, rowDpi = 0;
    if (source) source->GetResolution(&columnDpi, &rowDpi);
    // Without an image there is no layout to copy (and no resolution to divide by).
    if (!(columnDpi > 0) || !(rowDpi > 0)) return 0;
    m_nModified = 0;
    m_nPaperIndex = from->m_nPaperIndex;
    m_sizeUserPaper = from->m_sizeUserPaper;
    m_bLandscape = from->m_bLandscape;
    std::copy(std::begin(from->m_dMargin), std::end(from->m_dMargin), m_dMargin);
    m_dScreenFactor = from->m_dScreenFactor;
    CRasterLayer::SizeMM mm{};
    source->GetSizeMM(&mm);
    m_sizePaper = {mm.width, mm.height};
    m_dDpiX = columnDpi;
    m_dDpiY = rowDpi;
    m_nScaleNum = from->m_nScaleNum;
    m_nScaleDen = from->m_nScaleDen;
    ComputeDotsPerMm();
    // The size goes through whole millimetres, so it can differ from the source image: 1003 pixels
    // at 200 dpi are 127.4 mm, taken as 127, which gives 1000 pixels.
    const double width = m_sizePaper.cx * m_dDotsPerMmX, height = m_sizePaper.cy * m_dDotsPerMmY;
    m_layers.clear();
    m_nCurLayer = 0;
    for (int i = 0; i < from->GetLayerCount(); ++i) {
        LayerPtr layer = MakeLayer();
        if (layer->Create(width, height, m_dDpiX, m_dDpiY)) {
            const CRasterLayer* model = from->GetLayer(i);
            layer->m_nColor = model->m_nColor;
            CopyLayerName(layer->m_szName, model->m_szName);
        }
        // Added even when Create failed, so that layer indices stay the same as in the source
        // document; such a layer keeps the name and colour Init gave it.
        m_layers.push_back(std::move(layer));
    }
    RefitViews();
    return 1;
}

int CSdrDoc::NewNormal() {
    Registry& r = Reg();
    if (!r.firstNewDone) {
        r.firstNewDone = true;
        return 0;
    }
    m_nModified = 0;
    m_hToolCursor = {ToolCursor::kStandard, kArrowCursor};
    settings::Settings& s = settings::CurrentSettings();
    NewDocumentValues v;
    v.dpi = s.dpi;
    v.paperIndex = s.paper.index;
    v.landscape = s.paper.orientation;
    v.userFirst = settings::MMToCurUnit(s.paper.width);
    v.userSecond = settings::MMToCurUnit(s.paper.height);
    for (int i = 0; i < 4; ++i) v.margins[i] = settings::MMToCurUnit(s.paper.margins[i]);
    // Cancelling returns before any setting is written. Only accepted values become the defaults
    // of later documents.
    if (!Host().RunNewDocumentDialog(v)) return 0;

    s.dpi = v.dpi;
    s.paper.index = v.paperIndex;
    s.paper.orientation = v.landscape;
    s.paper.width = static_cast<int>(settings::CurUnitToMM(v.userFirst));
    s.paper.height = static_cast<int>(settings::CurUnitToMM(v.userSecond));
    for (int i = 0; i < 4; ++i) s.paper.margins[i] = settings::CurUnitToMM(v.margins[i]);

    // The accepted values reach the document through the settings just written. The order matters:
    // PlaceSheet needs the paper values, ResetSurvey the sheet height, and BuildLayers the sheet,
    // the margins and the dots per mm.
    TakeNewDocumentDefaults();
    PlaceSheet();
    ResetSurvey();
    m_nScaleNum = m_nScaleDen = 1;
    ComputeDotsPerMm();
    // The image covers the sheet inside its margins; 0 and 2 are taken from the width, 1 and 3
    // from the height. A 420 x 297 sheet with margins of 10 at 200 dpi gives 400 * 7.874, about
    // 3150, by 277 * 7.874, about 2181 pixels.
    if (BuildLayers(1, (m_sizePaper.cx - m_dMargin[0] - m_dMargin[2]) * m_dDotsPerMmX,
                    (m_sizePaper.cy - m_dMargin[1] - m_dMargin[3]) * m_dDotsPerMmY) != 1) {
        m_layers.clear();
        return 0;
    }
    std::strcpy(m_layers[0]->m_szName, "LAYER1");
    m_layers[0]->m_nColor = Host().NewLayerColour();
    for (DocumentView* view : std::vector<DocumentView*>(m_views)) {
        view->PlaceFrame();
        view->OnViewCommand(kCmdFitSheet);
    }
    SelectDefaultTool();
    return 1;
}

void CSdrDoc::OnCloseDocument() {
    // The table is emptied before the picker is refilled, and GetActiveLayer answers null from
    // here on.
    m_layers.clear();
    m_nCurLayer = 0;
    UnlockFile();
    Host().RefillLayerPicker();
}

void CSdrDoc::UnlockFile() {
    m_fileLock.reset();
    m_fileLockRaster.reset();
}

void CSdrDoc::SetModifiedFlag(int modified) {
    // Entities that only memory holds stay flagged until saved or gone.
    if (modified == 1 && m_nModified == 2 && !m_elemList.IsEmpty(1)) return;
    // Any value other than 0 and 2 counts as 1. A call with 0 clears the flag even from state 2.
    m_nModified = modified == 0 ? 0 : modified == 2 ? 2 : 1;
}

void CSdrDoc::SetTools(std::unique_ptr<DocumentTools> tools) {
    m_opCmdManager = tools ? std::move(tools) : std::make_unique<DocumentTools>();
}

// --- layer table

CRasterLayer* CSdrDoc::GetLayer(int index) const {
    // Callers rely on this as their range check: a negative index, one past the end and any index
    // into an empty table all give null.
    return index >= 0 && index < GetLayerCount() ? m_layers[static_cast<std::size_t>(index)].get() : nullptr;
}

bool CSdrDoc::LayerVisible(int layer) const {
    const CRasterLayer* l = GetLayer(layer);
    return l && (l->m_nVisible & 1);
}

int CSdrDoc::LayerColor(int layer) const {
    const CRasterLayer* l = GetLayer(layer);
    return l ? l->m_nColor : 0;
}

void CSdrDoc::SetActiveLayer(int index, int redraw) {
    const int command = GetCurCommandId();
    // IsEmpty answers 1 for a missing record, so during this command an index outside the table is
    // refused with the warning too. The command checks stand before the range check below.
    if (command == 33765 && CRasterLayer::IsEmpty(GetLayer(index))) {
        ShowWarning("方眼補正コマンド実行中はラスターデータの無いレイヤへアクティブレイヤを変更できません。");
        Host().RefillLayerPicker();
        return;
    }
    if (command == 33763) {
        ShowWarning("多点補正コマンド実行中はアクティブレイヤを変更できません。");
        Host().RefillLayerPicker();
        return;
    }
    if (index < 0 || index >= GetLayerCount()) return;
    if (index != m_nCurLayer) {
        CRasterLayer* old = GetActiveLayer();
        // A raster pick does not survive leaving its layer. Dropping it changes the picture, so
        // the views are redrawn even when the caller passed redraw 0.
        if (old && old->HasSelection()) {
            old->DeselectAll();
            redraw = 1;
        }
    }
    m_nCurLayer = index;
    Host().RefillLayerPicker();
    if (redraw) UpdateAllViews(nullptr);
}

int CSdrDoc::AddLayer(const char* name, int colour, int refreshPicker) {
    if (GetLayerCount() >= kMaxLayers) {
        message::CurrentSink().Show({50032, "レイヤの最大数は64です、これ以上レイヤを追加できません。",
                                     message::MB_OK | message::MB_ICONERROR, {}});
        return 0;
    }
    double width = 0, height = 0;
    // The new raster takes the pixel size of layer 0, so the layers of a drawing match.
    if (CRasterLayer* first = GetLayer(0)) first->GetPixelSize(&width, &height);
    LayerPtr layer = MakeLayer();
    // A layer without its raster is not added, and nothing has changed.
    if (!layer->Create(width, height, m_dDpiX, m_dDpiY)) return 0;
    layer->m_nColor = colour;
    char made[41];
    if (!name || !*name) {
        // The number is the layer count plus one, not a search for a free name: when LAYER1 of
        // three is deleted, the next layer is called LAYER3 again. Names therefore cannot serve as
        // keys.
        std::snprintf(made, sizeof made, "LAYER%d", GetLayerCount() + 1);
        name = made;
    }
    CopyLayerName(layer->m_szName, name);
    // If the table cannot grow, push_back leaves it unchanged and the local pointer still owns the
    // record, which is released on return.
    try {
        m_layers.push_back(std::move(layer));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    SetModifiedFlag(1);
    if (refreshPicker) Host().RefillLayerPicker();
    return 1;
}

// Ownership passes to the caller. Entities keep their old layer numbers; DeleteLayer renumbers
// them itself.
LayerPtr CSdrDoc::TakeLayer(int index) {
    if (index < 0 || index >= GetLayerCount()) return nullptr;
    LayerPtr layer = std::move(m_layers[static_cast<std::size_t>(index)]);
    m_layers.erase(m_layers.begin() + index);
    // The active index stays valid until the caller chooses the new one.
    m_nCurLayer = std::clamp(m_nCurLayer, 0, std::max(GetLayerCount() - 1, 0));
    return layer;
}

void CSdrDoc::InsertLayer(int index, LayerPtr layer) {
    if (!layer) return;
    // An index at or beyond the count appends. The active index is not shifted, so after an
    // insertion at or below it the caller must choose the active layer again.
    index = std::clamp(index, 0, GetLayerCount());
    m_layers.insert(m_layers.begin() + index, std::move(layer));
}

void CSdrDoc::DeleteLayer(int index, int refreshPicker) {
    if (GetLayerCount() <= 1 || index < 0 || index >= GetLayerCount()) return;
    // Read before BeginUndo, because TakeLayer clamps the active index: with three layers and 2
    // active, deleting layer 2 would already make it 1.
    const int active = m_nCurLayer;
    // The record takes the layer out of the table.
    if (!m_undo.BeginUndo(UNDO_LAYER_DELETE, &index, 1)) return;
    // The index advances only past entities that stay, since a removal moves the next one into the
    // same place. Those of type ELEM_CLINE are neither removed nor renumbered.
    for (int i = 0; i < m_elemList.GetCount();) {
        CElement* e = m_elemList.GetAt(i);
        if (!e || e->GetType() == ELEM_CLINE) {
            ++i;
            continue;
        }
        if (e->m_layer == index) {
            m_elemList.RemoveElement(i);
            continue;
        }
        if (e->m_layer > index) {
            // The layer has already left the table, so the lowered number looks up the right
            // colour: after deleting layer 1, entities of layer 3 become 2 and find their own
            // layer there.
            --e->m_layer;
            e->m_color = LayerColor(e->m_layer);
        }
        ++i;
    }
    // Removed entities may have been selected: the record's indices moved.
    m_elemList.RebuildSelection(&m_selection);
    m_undo.EndUndo(1);
    // An active layer below the deleted one keeps its index and needs nothing. Deleting the last
    // of three gives next = 2, which equals the new count, so it steps back to 1.
    if (active >= index) {
        int next = index;
        if (next >= GetLayerCount()) --next;
        SetActiveLayer(std::max(next, 0), 1);
    }
    SetModifiedFlag(1);
    if (refreshPicker) Host().RefillLayerPicker();
}

void CSdrDoc::ActivateRaster() {
    if (CRasterLayer* layer = GetActiveLayer()) layer->SwapIn();
}

// --- views

void CSdrDoc::AddView(DocumentView* view) {
    // Null and a view already listed are ignored, so no view is updated twice. The document does
    // not own its views.
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CSdrDoc::RemoveView(DocumentView* view) { m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end()); }

void CSdrDoc::UpdateAllViews(DocumentView* sender, long hint, const void* object) {
    // The loop runs over a copy, so a handler that calls AddView or RemoveView cannot invalidate
    // it. A null sender updates every view.
    for (DocumentView* view : std::vector<DocumentView*>(m_views))
        if (view != sender) view->OnUpdate(sender, hint, object);
}

void CSdrDoc::RefitViews() {
    for (DocumentView* view : std::vector<DocumentView*>(m_views)) view->OnViewCommand(kCmdFitSheet);
}

// --- cursors

void CSdrDoc::SetStandardCursor(int systemCursorId) { m_hToolCursor = {ToolCursor::kStandard, systemCursorId}; }

void CSdrDoc::SetCursorResource(int resourceId) { m_hToolCursor = {ToolCursor::kResource, resourceId}; }

int CSdrDoc::ApplyCursor() {
    // The answer 0 tells the caller that no cursor was applied: either no command is current or no
    // tool cursor was chosen.
    if (GetCurCommandId() == 0 || m_hToolCursor.kind == ToolCursor::kNone) return 0;
    // The host is called only when the cursor differs from the one it already shows.
    if (!(Host().GetCursor() == m_hToolCursor)) Host().SetCursor(m_hToolCursor);
    return 1;
}

}  // namespace tw::document
