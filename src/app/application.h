// CSdrApp: start-up and shut-down of the program, the document template and
// its drawings, the command chain and the application's own commands.
#pragma once

#include <QObject>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/doc_manager.h"
#include "app/recent_files.h"
#include "platform/ui/command.h"

namespace tw::message {
class MessageSink;
}

namespace tw::ui {
class ActionRegistry;
class CommandRouter;
class SingleInstance;
}  // namespace tw::ui

namespace tw::app {

class CMainFrame;
class Wiring;

struct StartOptions {
    int splashMs = 5000;
    // Empty: the data and settings folders are found as usual.
    std::string dataFolder, userFolder;
    // The show command of the start; -1 becomes 5 (show).
    int showCommand = -1;
    // Where the OCR library is looked for; empty: the program file's folder.
    std::string installFolder;
    // Messages go here instead of to message boxes (tests).
    message::MessageSink* messageSink = nullptr;
};

class CSdrApp : public QObject {
    Q_OBJECT
public:
    explicit CSdrApp(StartOptions options = {});
    ~CSdrApp() override;

    // Start-up; false ends the program before its event loop (ExitCode then
    // says how: 0 after handing over to a running copy).
    bool InitInstance(const QStringList& args);
    // Shut-down of what start-up set up; answers the program's exit status.
    int ExitInstance(int status = 0);
    int ExitCode() const { return exitCode_; }

    CMainFrame* MainFrame() const { return frame_; }
    DocManager* Documents() const { return docs_.get(); }
    ui::CommandRouter& Router() const { return *router_; }
    ui::ActionRegistry& Actions() const { return *actions_; }
    RecentFileList& RecentFiles() { return recent_; }
    const CommandLineInfo& CommandLine() const { return commandLine_; }
    const std::string& HelpFilePath() const { return helpFilePath_; }
    ui::SingleInstance* Instance() const { return instance_; }

    // The folder of the running program file (the outside programs' folder).
    std::string InstallFolder() const;

    // Converts one file into CAD output through a hidden copy of the drawing
    // (the batch conversion dialog's worker): 1 on success.
    int ConvertFile(const std::string& source, const std::string& output);
    // Ends the selection filter of every open drawing but doc.
    void ClearOtherSelections(document::CSdrDoc* doc);

    // Whether the outside OCR library ("libocrsys.so") lies in the folder.
    static bool OcrLibraryIn(const std::string& folder);

private:
    bool ProcessShellCommand();
    void RunSplash();
    void SetUpRecognition();
    void BuildCommands();
    std::vector<ui::CommandTarget*> Chain();
    void OnActiveDocumentChanged(document::CSdrDoc* doc);
    void OpenRecentFile(int index);
    // Open (57601): the Open dialog, then the file chosen.
    void OnFileOpen();


    StartOptions options_;
    CommandLineInfo commandLine_;
    int exitCode_ = 0;
    bool settingsReady_ = false;
    bool tempFolderReady_ = false;
    bool ocrPresent_ = false;
    std::string helpFilePath_;

    std::unique_ptr<Wiring> wiring_;
    std::unique_ptr<ui::CommandRouter> router_;
    std::unique_ptr<ui::ActionRegistry> actions_;
    ui::SingleInstance* instance_ = nullptr;
    RecentFileList recent_;
    CDocTemplate template_;
    CMainFrame* frame_ = nullptr;
    std::unique_ptr<DocManager> docs_;
    ui::CommandMap appCommands_;
    // The active drawing's OnCmdMsg.
    std::unique_ptr<ui::CommandTarget> docTarget_;
};

}  // namespace tw::app
