// The object panel's tests: the drawing tools' sheet (a layer of 1600 x
// 2000 pixels at 200 dpi, 203.2 x 254 mm, scale 1/1, unit mm) and the
// panel run on entities of the list by index, the first index leading,
// with its controls found by page and id.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <cstdlib>
#include <functional>
#include <vector>

#include "dialogs/prop_sheet.h"
#include "document/doc_fixture.h"
#include "support/modal_runner.h"

namespace tw::dialogs::testing {

class PanelTest : public document::testing::DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        settings::Settings& s = settings::CurrentSettings();
        s.unit = settings::kUnitMM;
        Open();
        doc_->m_dDpiX = doc_->m_dDpiY = 200.0;
        doc_->m_dDotsPerMmX = doc_->m_dDotsPerMmY = 200.0 / 25.4;
        doc_->m_nScaleNum = doc_->m_nScaleDen = 1;
        ASSERT_EQ(doc_->GetActiveLayer()->Create(1600, 2000, 200, 200), 1);
        CDPoint extent;
        doc_->GetRasterExtent(extent);
        ASSERT_DOUBLE_EQ(extent.y, 254.0);
    }

    // Answers the entity's index.
    int Add(std::unique_ptr<CElement> e) { return DocTest::Add(std::move(e)) - 1; }

    // Empties the list, the selection and the undo step.
    void Clear() {
        DeselectAll();
        List().RemoveAll();
        Store().Clear();
        messages_.Clear();
    }

    // The panel on the entities at, run by act (which answers the result);
    // answers DoModal's result.
    int RunPanel(const std::vector<int>& at, const std::function<int(CDlgPropMain&)>& act) {
        CDlgPropMain sheet;
        sheet.m_pDoc = doc_.get();
        for (int i : at) {
            sheet.m_entities.push_back(List().GetAt(i));
            sheet.m_indices.push_back(i);
        }
        tw::testing::ScopedModalRunner runner([&](ui::Dialog&) { return act(sheet); });
        return sheet.DoModal();
    }

    template <class W>
    static W* Control(QWidget& page, int id) {
        W* w = page.findChild<W*>(QString::number(id));
        EXPECT_TRUE(w) << page.objectName().toStdString() << " has no " << id;
        return w;
    }
    static QLineEdit* Edit(QWidget& page, int id) { return Control<QLineEdit>(page, id); }
    static QComboBox* Combo(QWidget& page, int id) { return Control<QComboBox>(page, id); }
    static QCheckBox* Tick(QWidget& page, int id) { return Control<QCheckBox>(page, id); }
    // Picks an entry as a user does: the combo's activation follows.
    static void Choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Types text into an edit as a user does.
    static void Type(QWidget& page, int id, const QString& text) { Edit(page, id)->setText(text); }

    // What the attribute page shows.
    struct Shown {
        int type = -2, width = -2;
        bool typeOn = false, widthOn = false, layerOn = false, typeTickOn = false, anyTicked = true;
    };
    static Shown Attr(QWidget& page) {
        Shown s;
        s.type = Combo(page, 4006)->currentIndex();
        s.width = Combo(page, 4007)->currentIndex();
        s.typeOn = Combo(page, 4006)->isEnabled();
        s.widthOn = Combo(page, 4007)->isEnabled();
        s.layerOn = Combo(page, 4008)->isEnabled();
        s.typeTickOn = Tick(page, 4010)->isEnabled();
        s.anyTicked = Tick(page, 4010)->isChecked() || Tick(page, 4012)->isChecked() || Tick(page, 4014)->isChecked();
        return s;
    }

    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : messages_.Messages()) ids.push_back(m.id);
        return ids;
    }
    // The kind of the undo store's record, 0 when it holds none.
    int UndoKind() { return Store().GetRecord() ? Store().GetRecord()->GetKind() : 0; }
    CElemLine& Line(int i) { return *dynamic_cast<CElemLine*>(List().GetAt(i)); }
    document::testing::FakeHost& DocHost() { return host_; }

    // A picture of the sheet under $TW_SHOTS.
    static void Shot(QWidget& w, const char* name) {
        if (const char* folder = std::getenv("TW_SHOTS")) w.grab().save(QDir(folder).filePath(name));
    }
};

}  // namespace tw::dialogs::testing
