// The object panel "オブジェクトパネル" (CDlgPropMain): a sheet of property
// pages over the selected entities, with OK and Cancel. It holds the page of
// the entities' kind (when they are all of one kind that has one) and the
// attribute page; every page is filled from the first entity and writes only
// its ticked fields, into every entity of its kind, under one undo record.
//
// A page (CDlgPropPageBase) builds its controls when its tab is first shown;
// only such pages are checked and applied on OK, and leaving a tab checks its
// page first. Pages reach the shown values through the sheet's conversions.
//
// Adding a page: derive from CDlgPropPageBase (template id, caption), build
// the controls in BuildControls with AddTick / AddEdit, fill the fields in
// OnInitDialog before calling the base's, exchange them in DoDataExchange,
// write them in OnApply; then return it from CreatePropPage.
#pragma once

#include <QString>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/dialog_pos_base.h"
#include "geometry/point.h"

class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QLineEdit;
class QTabWidget;

namespace tw {
class CElement;
}
namespace tw::document {
class CSdrDoc;
class ToolView;
}  // namespace tw::document

namespace tw::dialogs {

class CDlgPropMain;

class CDlgPropPageBase : public QWidget {
    Q_OBJECT
public:
    CDlgPropPageBase(int templateId, const QString& caption);

    int TemplateId() const { return templateId_; }
    const QString& Caption() const { return caption_; }
    // The page "has a window": its controls were built.
    bool HasWindow() const { return created_; }
    // Builds the controls and runs OnInitDialog, the first time only.
    void Create(CDlgPropMain* sheet);

    // True when the page has no window yet or its fields exchange; on a bad
    // field its message shows and the field has the focus.
    virtual bool Validate(std::string& message);
    // Whether OnApply would write anything: some tick box is ticked. A page
    // that marks changes otherwise too (a point list's row boxes) answers
    // for those as well; the sheet opens its undo record only on a yes.
    virtual bool WantsApply() const { return AnyTicked(); }
    // Writes the ticked fields into every entity of the page's kind; false
    // when nothing is ticked (then nothing changes).
    virtual bool OnApply() { return false; }

    bool UpdateData(bool save);
    bool Ticked(int tickId) const;
    void SetTicked(int tickId, bool on);

protected:
    virtual void BuildControls() = 0;
    virtual void DoDataExchange(ui::DataExchange& dx) { (void)dx; }
    // Shows the fields, then clears every tick box (showing them ticks them).
    virtual void OnInitDialog();

    CDlgPropMain* Sheet() const { return sheet_; }
    const std::vector<CElement*>& Entities() const;
    // The entity that fills the page; null when there is none.
    CElement* FirstEntity() const;

    // A tick box of the page (an auto check box).
    QCheckBox* AddTick(int id, const QString& text, QWidget* parent = nullptr);
    // A number edit that ticks tickId whenever its text changes.
    QLineEdit* AddEdit(int id, int tickId, QWidget* parent = nullptr);
    // A row of grid: the tick box, then its edit.
    void AddField(QGridLayout* grid, int row, int tickId, const QString& text, int editId, QWidget* parent);
    struct FieldSpec {
        int tickId;
        const char* text;  // UTF-8
        int editId;
    };
    // The fields one under another, in a group box titled title (a plain
    // box without a title), added to layout.
    void AddFieldGroup(QBoxLayout* layout, const char* title, std::initializer_list<FieldSpec> fields);
    bool AnyTicked() const;
    void ClearTicks();

private:
    int templateId_;
    QString caption_;
    bool created_ = false;
    CDlgPropMain* sheet_ = nullptr;
    std::vector<int> ticks_;
};

class CDlgPropMain : public CDlgPosBase {
    Q_OBJECT
public:
    static constexpr int kAttributePage = 1041;

    explicit CDlgPropMain(QWidget* parent = nullptr);
    ~CDlgPropMain() override;

    std::vector<CElement*> m_entities;  // not owned; [0] fills the pages
    std::vector<int> m_indices;         // their places in the entity list
    std::vector<CDlgPropPageBase*> m_pages;  // the tab widget owns them
    document::CSdrDoc* m_pDoc = nullptr;
    document::ToolView* m_pView = nullptr;
    CDRect m_bounds;

    // The pages for the entities, then the modal run: 2 at once without
    // entities (or without a page to show), else 1 after OK, 2 after cancel.
    // It stands in for ui::Dialog::DoModal, which it calls.
    int DoModal();
    // Checks the shown pages, then applies them under one undo record of
    // kind 56, opened only when some page has a ticked field.
    void OnOK() override;

    // The page templates the entities call for, the kind's page first.
    static std::vector<int> ChooseTemplates(const std::vector<CElement*>& entities);
    QTabWidget* Tabs() const { return tabs_; }
    // The page of a template, null when the sheet has none.
    CDlgPropPageBase* Page(int templateId) const;

    // Conversions between document values and the values shown: lengths in
    // the display unit at the drawing scale, points with y upward from the
    // active raster's height (survey coordinates in the survey mode).
    void DocToUserLength(double& v) const;
    void UserToDocLength(double& v) const;
    void DocToUserPoint(const CDPoint& p, double& x, double& y) const;
    void UserToDocPoint(double x, double y, CDPoint& p) const;
    static double DegToRad(double deg);
    // Degrees rounded to three decimals, within -360 .. 360.
    static double RadToDegShown(double rad);

protected:
    void OnInitDialog() override;

private:
    void OnTabChanged(int index);
    // Adds to m_bounds what the entities cover on the view.
    void AddShownBounds();
    double ScaleRatio() const;
    double RasterHeight() const;

    QTabWidget* tabs_;
    int shown_ = -1;
    bool reverting_ = false;
};

// The page of a template (1041 attribute, 1042-1046 curves, ...), null for
// one that is not built.
std::unique_ptr<CDlgPropPageBase> CreatePropPage(int templateId);

}  // namespace tw::dialogs
