#include "app/wiring.h"

#include <gtest/gtest.h>

#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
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

// Counts the keys and buttons a widget receives, in order.
class InputCounter : public QWidget {
public:
    std::string seen;

protected:
    void keyPressEvent(QKeyEvent* e) override { seen += e->key() == Qt::Key_Escape ? "E" : "k"; }
    void mousePressEvent(QMouseEvent* e) override { seen += "b" + std::to_string(static_cast<int>(e->button())); }
};

void PostKey(QObject* to, int key) {
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier,
                                                  key == Qt::Key_Escape ? QString() : QString("a")));
}

void PostButton(QObject* to, Qt::MouseButton button) {
    QCoreApplication::postEvent(to, new QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1),
                                                    button, button, Qt::NoModifier));
}

// Only the first key waiting decides: an Esc stops the loop, another key
// typed before an Esc keeps it going. Every key reaches its widget
// afterwards, in its order.
TEST(AbortPoll, AnEscStopsOnlyAsTheFirstKeyWaiting) {
    InputCounter widget;
    QtAbortPoll poll;
    EXPECT_FALSE(poll.AbortRequested());  // nothing waiting

    PostKey(&widget, Qt::Key_A);
    EXPECT_FALSE(poll.AbortRequested());
    PostKey(&widget, Qt::Key_Escape);
    EXPECT_FALSE(poll.AbortRequested());
    EXPECT_FALSE(poll.AbortRequested());
    EXPECT_EQ(widget.seen, "");  // they wait for the loop to end
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.seen, "kE");

    widget.seen.clear();
    PostKey(&widget, Qt::Key_Escape);
    PostKey(&widget, Qt::Key_A);
    EXPECT_TRUE(poll.AbortRequested());
    EXPECT_TRUE(poll.AbortRequested());  // still waiting: asked again, still stop
    EXPECT_EQ(widget.seen, "");
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.seen, "Ek");
}

TEST(AbortPoll, TheLeftAndRightButtonsStopTheMiddleOneDoesNot) {
    struct Case {
        Qt::MouseButton button;
        bool stops;
    } cases[] = {{Qt::LeftButton, true}, {Qt::RightButton, true}, {Qt::MiddleButton, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.button));
        InputCounter widget;
        QtAbortPoll poll;
        PostButton(&widget, c.button);
        EXPECT_EQ(poll.AbortRequested(), c.stops);
        EXPECT_EQ(widget.seen, "");
        QCoreApplication::processEvents();
        EXPECT_EQ(widget.seen, "b" + std::to_string(static_cast<int>(c.button)));
    }
}

// Counts the events of its own kind it is given.
class EventCounter : public QObject {
public:
    int events = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++events;
        return true;
    }
};

// The poll runs nothing of what waits: no posted event, no timer.
TEST(AbortPoll, NothingElseRunsWhileTheLoopPolls) {
    EventCounter counter;
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    int fired = 0;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
    timer.start(0);
    QtAbortPoll poll;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(poll.AbortRequested());
    EXPECT_EQ(counter.events, 0);
    EXPECT_EQ(fired, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.events, 1);
    EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace tw::app
