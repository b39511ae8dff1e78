// The editable point list on a shown window: its columns and "%g" cells,
// where a double click starts an edit, what Enter, Esc, retyping and a
// focus loss do to the cell and the row's box, scrolling a hidden cell into
// view, and the exact read-back of cells the user left alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "dialogs/edit_list_ctrl.h"
#include "platform/message/message_sink.h"

namespace tw::dialogs {
namespace {

// Shows the list in a real, active window, since focus changes and double clicks are part of what
// is tested. The sink catches the messages that Validate raises.
class EditListTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        list_ = new CEditListCtrl(window_.get());
        list_->setObjectName(QStringLiteral("3275"));
        list_->setFixedSize(260, 160);
        // A second control, there to take the focus away from the cell editor.
        other_ = new QLineEdit(window_.get());
        layout->addWidget(list_);
        layout->addWidget(other_);
        window_->show();
        window_->activateWindow();
        // Keyboard focus needs an active window. If the wait fails, this fatal check keeps the
        // test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    void Fill(std::vector<CDPoint> points) { list_->SetPoints(points.data(), static_cast<int>(points.size())); }
    // The point is in viewport coordinates, which is what DoubleClick sends. The check is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    QPoint CellCentre(int row, int column) {
        QRect r;
        EXPECT_TRUE(list_->GetCellRect(row, column, &r));
        return r.center();
    }
    void DoubleClick(const QPoint& at) { QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, at); }
    // Both parts are needed: there may be no editor yet, and after an edit it still exists but is
    // hidden.
    bool Editing() const { return list_->Editor() && list_->Editor()->isVisible(); }
    // Opens cell (row, column), types text and ends with key (0: none).
    void EditWith(int row, int column, const QString& text, Qt::Key key) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(list_->EditCell(row, column));
        ASSERT_TRUE(Editing());
        QTest::keyClicks(list_->Editor(), text);
        // With key 0 the edit stays open, and the caller ends it by moving the focus.
        if (key) QTest::keyClick(list_->Editor(), key);
    }

    // Must stay declared before sink_, which refers to it: members are destroyed in reverse order,
    // so the redirection ends while its target still exists.
    message::RecordingSink messages_;
    message::ScopedSink sink_{messages_};
    std::unique_ptr<QWidget> window_;
    // The window is the Qt parent of both controls and deletes them, hence plain pointers.
    CEditListCtrl* list_ = nullptr;
    QLineEdit* other_ = nullptr;
};

TEST_F(EditListTest, NoPointsGiveTheThreeColumnsAndNoRows) {
    list_->SetPoints(nullptr, 0);
    ASSERT_EQ(list_->GetColumnCount(), 3);
    EXPECT_EQ(list_->GetColumnHeading(0), "No.");
    EXPECT_EQ(list_->GetColumnHeading(1), "X");
    EXPECT_EQ(list_->GetColumnHeading(2), "Y");
    EXPECT_EQ(list_->GetColumnWidth(0), 40);
    // X and Y share equally what is left after 60 pixels; a viewport 256 wide would give (256 -
    // 60) / 2 = 98 each.
    EXPECT_EQ(list_->GetColumnWidth(1), (list_->viewport()->width() - 60) / 2);
    EXPECT_EQ(list_->GetItemCount(), 0);
    // Filled again, the columns are not added twice.
    Fill({{1, 2}});
    EXPECT_EQ(list_->GetColumnCount(), 3);
    EXPECT_EQ(list_->GetItemCount(), 1);
}

TEST_F(EditListTest, CellsShowSixDigitsAndUntouchedRowsReadBackExactly) {
    // The values have more digits than "%g" shows. Reading 1.23457 back from the cell would not
    // give 1.23456789, so the exact checks below fail if untouched cells are parsed from their
    // text.
    Fill({{1.23456789, -2.5}, {1e-5, 1234567}});
    EXPECT_EQ(list_->GetItemText(0, 0), "1");
    EXPECT_EQ(list_->GetItemText(0, 1), "1.23457");
    EXPECT_EQ(list_->GetItemText(0, 2), "-2.5");
    EXPECT_EQ(list_->GetItemText(1, 0), "2");
    EXPECT_EQ(list_->GetItemText(1, 1), "1e-05");
    EXPECT_EQ(list_->GetItemText(1, 2), "1.23457e+06");
    EXPECT_FALSE(list_->GetCheck(0));
    CDPoint pts[2];
    // Starts at 9 so that the zeros below prove GetPoints writes the flag for untouched rows too.
    int changed[2] = {9, 9};
    ASSERT_TRUE(list_->GetPoints(pts, changed, 2));
    EXPECT_EQ(changed[0], 0);
    EXPECT_EQ(changed[1], 0);
    EXPECT_EQ(pts[0].x, 1.23456789);
    EXPECT_EQ(pts[1].y, 1234567);

    // Y alone edited on a ticked row: X stays the exact value (fault).
    EditWith(0, 2, QStringLiteral("7.125"), Qt::Key_Return);
    ASSERT_TRUE(list_->GetPoints(pts, changed, 2));
    // The flag stands for the whole row, but exactness is kept per cell: only Y takes its value
    // from the text.
    EXPECT_EQ(changed[0], 1);
    EXPECT_EQ(pts[0].x, 1.23456789);
    EXPECT_EQ(pts[0].y, 7.125);
    if (const char* folder = std::getenv("TW_SHOTS"))
        window_->grab().save(QDir(folder).filePath("i71_point_list_ticked.png"));
    // Fewer rows asked for than there are: only those are read.
    CDPoint one[1];
    int oneChanged[1] = {0};
    EXPECT_TRUE(list_->GetPoints(one, oneChanged, 1));
}

TEST_F(EditListTest, AnEditedCellThatIsNoNumberRefusesOk) {
    Fill({{1, 2}, {3, 4}});
    // Enter stores the text without checking it; a bad number is found only by CheckCells,
    // GetPoints or Validate.
    EditWith(1, 1, QStringLiteral("abc"), Qt::Key_Return);
    EXPECT_EQ(list_->GetItemText(1, 1), "abc");
    int row = -1, column = -1;
    EXPECT_FALSE(list_->CheckCells(&row, &column));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
    // -7 occurs in no cell, so a point that was not written can be told from one that was.
    CDPoint pts[2] = {{-7, -7}, {-7, -7}};
    int changed[2] = {0, 0};
    EXPECT_FALSE(list_->GetPoints(pts, changed, 2));
    EXPECT_EQ(pts[1].x, -7) << "the bad row keeps its point";
    // The good row was filled although the call returned false, so a caller must not take the
    // array as complete or untouched after a failure.
    EXPECT_EQ(pts[0].x, 1);
    // Unlike CheckCells, Validate also tells the user: one message, then the editor opens on the
    // bad cell.
    EXPECT_FALSE(list_->Validate());
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(messages_.Messages()[0].id, 61715u);
    EXPECT_TRUE(Editing()) << "the bad cell is open again";
    EXPECT_EQ(list_->Editor()->m_nItem, 1);
    EXPECT_EQ(list_->Editor()->m_nSubItem, 1);
    // The typed text replaces "abc" instead of being added to it, as the 3.5 read back below
    // shows.
    QTest::keyClicks(list_->Editor(), QStringLiteral("3.5"));
    QTest::keyClick(list_->Editor(), Qt::Key_Return);
    EXPECT_TRUE(list_->Validate());
    EXPECT_TRUE(list_->GetPoints(pts, changed, 2));
    EXPECT_EQ(pts[1].x, 3.5);
}

TEST_F(EditListTest, ADoubleClickEditsOnlyXAndYCells) {
    Fill({{1, 2}, {3, 4}});
    DoubleClick(CellCentre(0, 0));
    EXPECT_FALSE(Editing()) << "No.";
    QRect last;
    ASSERT_TRUE(list_->GetItemRect(1, last));
    // Same x as the row but 10 pixels under its bottom edge, so only the height makes this a miss.
    DoubleClick({last.center().x(), last.bottom() + 10});
    EXPECT_FALSE(Editing()) << "below the last row";
    DoubleClick(CellCentre(1, 2));
    ASSERT_TRUE(Editing());
    EXPECT_EQ(list_->Editor()->objectName(), "100");
    EXPECT_EQ(list_->Editor()->text(), "4");
    // The whole text is selected on opening, which is why typing in these tests replaces the old
    // value.
    EXPECT_EQ(list_->Editor()->selectedText(), "4");
    EXPECT_EQ(QApplication::focusWidget(), list_->Editor());
    // A double click elsewhere while editing keeps the edit and starts the next.
    QTest::keyClicks(list_->Editor(), QStringLiteral("8"));
    DoubleClick(CellCentre(0, 1));
    // The open edit has to be stored and its row ticked before the editor moves to row 0, or the 8
    // would be lost.
    EXPECT_EQ(list_->GetItemText(1, 2), "8");
    EXPECT_TRUE(list_->GetCheck(1));
    ASSERT_TRUE(Editing());
    EXPECT_EQ(list_->Editor()->m_nItem, 0);
}

TEST_F(EditListTest, EnterEscRetypingAndFocusLoss) {
    // Retyping "1" over "1" still ticks the row: finishing the edit counts, not a difference in
    // the text. Only Esc leaves cell and box as they were.
    struct Case {
        const char* name;
        QString typed;
        Qt::Key key;  // 0: the focus goes to another control
        QString cell;
        bool ticked;
    } cases[] = {
        {"Enter", "5.5", Qt::Key_Return, "5.5", true},
        {"Esc", "5.5", Qt::Key_Escape, "1", false},
        {"the same text again", "1", Qt::Key_Return, "1", true},
        {"focus elsewhere", "6", Qt::Key(0), "6", true},
    };
    for (const Case& c : cases) {
        // Each case starts afresh: filling again puts back the text "1" and clears the tick left
        // by the case before.
        Fill({{1, 2}});
        EditWith(0, 1, c.typed, c.key);
        if (!c.key) {
            other_->setFocus();
            QApplication::processEvents();
        }
        EXPECT_FALSE(Editing()) << c.name;
        EXPECT_EQ(list_->GetItemText(0, 1), c.cell) << c.name;
        EXPECT_EQ(list_->GetCheck(0), c.ticked) << c.name;
        // -1 marks an editor that belongs to no cell. The object is still there after closing, so
        // it can be asked.
        EXPECT_EQ(list_->Editor()->m_nItem, -1) << c.name;
    }
    // Enter in the editor reaches no default button: the window stays.
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(EditListTest, APartlyHiddenCellIsScrolledIntoViewFirst) {
    std::vector<CDPoint> many;
    for (int i = 0; i < 40; ++i) many.push_back({i * 1000.5, i * 2.25});
    Fill(many);
    // Narrow the first column's neighbours out past the right edge.
    list_->setColumnWidth(1, 200);
    // With the No. column at 40, column 2 runs from 240 to 440 in a list 260 wide, and row 30 lies
    // below the view, so both directions must scroll. At 200 wide the cell can still fit in whole.
    list_->setColumnWidth(2, 200);
    QApplication::processEvents();
    const QRect client = list_->viewport()->rect();
    QRect before;
    ASSERT_TRUE(list_->GetCellRect(30, 2, &before));
    EXPECT_FALSE(client.contains(before)) << "the cell starts out of view";
    ASSERT_TRUE(list_->EditCell(30, 2));
    QRect after;
    // Scrolling moves the cell, so its rectangle has to be asked for again; the one in before is
    // out of date.
    ASSERT_TRUE(list_->GetCellRect(30, 2, &after));
    EXPECT_TRUE(client.contains(after)) << after.x() << "," << after.y();
    ASSERT_TRUE(Editing());
    EXPECT_EQ(list_->Editor()->geometry().topLeft(), after.topLeft());
    // The editor starts at the cell's corner but is 3 pixels taller than the cell.
    EXPECT_EQ(list_->Editor()->geometry().height(), after.height() + 3);
    EXPECT_EQ(list_->Editor()->text(), "67.5");
    if (const char* folder = std::getenv("TW_SHOTS")) window_->grab().save(QDir(folder).filePath("i71_point_list.png"));
}

TEST_F(EditListTest, HitTestFindsTheCellUnderAPoint) {
    Fill({{1, 2}, {3, 4}});
    int row = -1, column = -1;
    QRect r;
    ASSERT_TRUE(list_->HitTestCell(CellCentre(1, 2), &row, &column, &r));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 2);
    QRect cell;
    list_->GetCellRect(1, 2, &cell);
    EXPECT_EQ(r, cell);
    // (-1, -1): the given cell's rectangle.
    row = 0;
    column = 1;
    // With this point row and column are inputs, not just outputs, so they must be set before the
    // call.
    ASSERT_TRUE(list_->HitTestCell({-1, -1}, &row, &column, &r));
    list_->GetCellRect(0, 1, &cell);
    EXPECT_EQ(r, cell);
    row = 5;
    // There are only rows 0 and 1. On failure both numbers become -1, even the column, which was
    // valid.
    EXPECT_FALSE(list_->HitTestCell({-1, -1}, &row, &column, &r));
    EXPECT_EQ(row, -1);
    EXPECT_EQ(column, -1);
}

}  // namespace
}  // namespace tw::dialogs
