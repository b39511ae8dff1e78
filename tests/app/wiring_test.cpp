#include "app/wiring.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "app/abort_poll.h"
#include "app/shell_hooks.h"
#include "platform/ui/qt_message_sink.h"
#include "document/layer_services.h"
#include "document/sdr_doc.h"
#include "entities/contour_search.h"
#include "entities/pen_palette.h"
#include "entities/services.h"
#include "platform/gdi/bitmap_surface.h"
#include "settings/settings.h"
#include "raster/convert_hooks.h"
#include "settings/active_document.h"
#include "view/cursors.h"
#include "view/screen_metrics.h"

namespace tw::app {
namespace {

TEST(Wiring, InstallsTheServicesForItsLifeAndPutsTheDefaultsBack) {
    QWidget window;
    // The engine reaches no vectorizer until the wiring installs it.
    EXPECT_EQ(GetRasterConvertHooks().cadConvert, nullptr);
    EXPECT_EQ(GetRasterConvertHooks().objectSnap, nullptr);
    {
        Wiring wiring(&window);
        EXPECT_NE(dynamic_cast<QtMessageSink*>(&message::CurrentSink()), nullptr);
        EXPECT_EQ(settings::GetActiveDoc(), nullptr);
        // The palette takes its scheme and then its indices from the settings.
        EXPECT_EQ(GetPenPalette().m_nSelectionIndex, settings::CurrentSettings().colors[2]);
        EXPECT_FALSE(document::Services().ScratchFolder().empty());
        EXPECT_EQ(PollAbort(), 0);
        EXPECT_NE(GetRasterRecognizerHooks().convertText, nullptr);
        EXPECT_NE(GetRasterConvertHooks().cadConvert, nullptr);
        EXPECT_NE(GetRasterConvertHooks().mapConvert, nullptr);
        EXPECT_NE(GetRasterConvertHooks().objectSnap, nullptr);
        // Layer bitmaps with entities draw through Qt, which draws text.
        gdi::Dib bitmap = gdi::Dib::Make(16, 16, 1);
        EXPECT_TRUE(gdi::CreateBitmapSurface(bitmap)->GetDc().TextOut(0, 0, "A"));
    }
    gdi::Dib bitmap = gdi::Dib::Make(16, 16, 1);
    EXPECT_FALSE(gdi::CreateBitmapSurface(bitmap)->GetDc().TextOut(0, 0, "A"));
    EXPECT_EQ(dynamic_cast<QtMessageSink*>(&message::CurrentSink()), nullptr);
    EXPECT_EQ(GetRasterConvertHooks().cadConvert, nullptr);
    EXPECT_EQ(GetRasterRecognizerHooks().convertText, nullptr);
    EXPECT_EQ(PollAbort(), 0);
}

TEST(Wiring, TheOneOpenDocumentIsTheActiveDocument) {
    QWidget window;
    Wiring wiring(&window);
    message::RecordingSink quiet;  // the undo store finds no scratch folder here
    message::ScopedSink sink(quiet);
    {
        document::CSdrDoc doc;
        EXPECT_EQ(settings::GetActiveDoc(), &doc);
        EXPECT_GT(doc.m_dScreenFactor, 0.0);
        document::CSdrDoc second;
        EXPECT_EQ(settings::GetActiveDoc(), nullptr);  // two, and the GUI made none active
        document::SetActiveSdrDoc(&second);
        EXPECT_EQ(settings::GetActiveDoc(), &second);
    }
    EXPECT_EQ(settings::GetActiveDoc(), nullptr);
}

TEST(Wiring, TheDocumentsHostReachesTheDialogTheCursorsAndTheScreen) {
    QWidget window, area;
    Wiring wiring(&window);
    // Dialog 366 as the shell's hook runs it.
    int asked = 0;
    Hooks().runNewDocumentDialog = [&asked](document::NewDocumentValues& v) {
        ++asked;
        v.paperIndex = 2;
        return true;
    };
    document::NewDocumentValues values;
    EXPECT_TRUE(document::Host().RunNewDocumentDialog(values));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(values.paperIndex, 2);
    ResetHooks();
    // A tool cursor goes to the view the mouse is over.
    view::SetCursorTarget(&area);
    document::Host().SetCursor({document::ToolCursor::kStandard, 32515});
    EXPECT_EQ(area.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(document::Host().GetCursor(), (document::ToolCursor{document::ToolCursor::kStandard, 32515}));
    view::SetCursorTarget(nullptr);
    // The screen's width in mm and pixels, as set for a virtual display.
    view::SetScreenMetrics({300.0, 1200.0});
    double mm = 0, pixels = 0;
    document::Host().GetScreenMetrics(mm, pixels);
    EXPECT_EQ(mm, 300.0);
    EXPECT_EQ(pixels, 1200.0);
    view::SetScreenMetrics({});
}

// Counts the keys a widget receives.
class KeyCounter : public QWidget {
public:
    int escapes = 0, others = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override { (e->key() == Qt::Key_Escape ? escapes : others)++; }
};

TEST(AbortPoll, EscStopsAndStillReachesItsWidgetAfterwards) {
    KeyCounter widget;
    QtAbortPoll poll;
    EXPECT_FALSE(poll.AbortRequested());  // nothing waiting

    QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    EXPECT_FALSE(poll.AbortRequested());  // another key does not stop the loop
    EXPECT_EQ(widget.others, 0);          // and waits for the loop to end

    QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(poll.AbortRequested());
    EXPECT_TRUE(poll.AbortRequested());  // still waiting: asked again, still stop
    EXPECT_EQ(widget.escapes, 0);

    QCoreApplication::processEvents();
    EXPECT_EQ(widget.escapes, 1);
    EXPECT_EQ(widget.others, 1);
}

}  // namespace
}  // namespace tw::app
