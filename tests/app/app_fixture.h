// A program started in fresh folders (no splash wait), with its messages recorded.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "app/application.h"
#include "app/frame_values.h"
#include "app/main_frame.h"
#include "app/shell_hooks.h"
#include "document/sdr_doc.h"
#include "platform/message/message_sink.h"
#include "platform/ui/command_router.h"
#include "settings/settings_test_support.h"
#include "support/qt_print.h"

namespace tw::app::testing {

class AppTest : public settings::testing::AppFolderTest {
protected:
    void SetUp() override {
        AppFolderTest::SetUp();
        // The shipped training file, which the main frame opens.
        std::filesystem::copy_file(TW_SOURCE_DIR "/data/default.icr", data_ + "default.icr");
        ResetFrameValues();
        ResetHooks();
        // Dialog 366 answers OK with the values it was given (a test may change them).
        Hooks().runNewDocumentDialog = [this](document::NewDocumentValues& values) {
            ++newDocumentDialogs_;
            if (newDocumentAnswer_) values = *newDocumentAnswer_;
            return true;
        };
        document::document_testing::SetFirstNewDocumentDone(false);
    }
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        ResetHooks();
        AppFolderTest::TearDown();
    }
    StartOptions Options() {
        StartOptions o;
        o.splashMs = 0;
        o.dataFolder = data_;
        o.userFolder = user_;
        o.installFolder = root_ + "/bin";
        o.messageSink = &sink_;
        return o;
    }
    // Starts the program; false when start-up ended it.
    bool Start(const QStringList& args = {}, StartOptions options = {}) {
        document::document_testing::SetFirstNewDocumentDone(false);
        app_ = std::make_unique<CSdrApp>(options.userFolder.empty() ? Options() : options);
        return app_->InitInstance(args);
    }
    CMainFrame& Frame() { return *app_->MainFrame(); }
    bool Send(int id) { return app_->Router().Send(id); }

    // What the user sees of the open drawings: the main frame's title and
    // command line, the window in front and each window's state (in the
    // ウィンドウ menu's order), and the drawing that tools and commands reach.
    struct Seen {
        QString title;
        QString prompt;
        QMdiSubWindow* front = nullptr;
        QList<QPair<QMdiSubWindow*, int>> windows;
        document::CSdrDoc* active = nullptr;
        bool operator==(const Seen&) const = default;
        friend void PrintTo(const Seen& s, std::ostream* os) {
            *os << s.title.toStdString() << ", " << s.prompt.toStdString() << ", front " << s.front << ", active drawing " << s.active << ", windows";
            for (const auto& [w, state] : s.windows) *os << " " << w << (w == s.front ? "*" : "") << " state " << state;
        }
    };
    Seen WhatIsSeen() {
        const auto* prompt = Frame().findChild<QLabel*>(QStringLiteral("3513"));
        Seen s{Frame().windowTitle(), prompt ? prompt->text() : QString(), Frame().MdiArea()->activeSubWindow(), {},
               document::GetActiveSdrDoc()};
        for (QMdiSubWindow* w : Frame().MdiArea()->subWindowList())
            s.windows.push_back({w, int(w->windowState() & ~Qt::WindowActive) | (w->isVisible() ? 0x100 : 0)});
        return s;
    }

    message::RecordingSink sink_;
    std::unique_ptr<CSdrApp> app_;
    int newDocumentDialogs_ = 0;
    std::optional<document::NewDocumentValues> newDocumentAnswer_;
};

}  // namespace tw::app::testing
