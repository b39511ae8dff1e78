/*
 * Checks how ParseCommandLine turns an argument list into a shell command, a file name and the
 * embedded, automated and splash flags. One table-driven loop covers the plain forms, and the
 * print-to form has its own test because it also fills the printer fields.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace tw::app {
namespace {

TEST(CommandLine, ReadsTheShellCommands) {
    using C = CommandLineInfo;
    struct Case {
        QStringList args;
        C::ShellCommand command;
        std::string file;
        bool embedded, automated, splash;
    };
    // The rows pin the rules: a switch starts with / or - in either letter case, the first of two
    // files wins, and /p without a file falls back to FileNew. Only the /dde row expects no
    // splash.
    const Case cases[] = {
        {{}, C::FileNew, "", false, false, true},
        {{"a.rvx"}, C::FileOpen, "a.rvx", false, false, true},
        {{"/home/user/drawing.tif"}, C::FileOpen, "/home/user/drawing.tif", false, false, true},
        {{"/p", "a.rvx"}, C::FilePrint, "a.rvx", false, false, true},
        {{"-P", "a.rvx"}, C::FilePrint, "a.rvx", false, false, true},
        {{"/Embedding"}, C::FileNothing, "", true, false, true},
        {{"-embedding"}, C::FileNothing, "", true, false, true},
        {{"/Automation"}, C::FileNothing, "", false, true, true},
        {{"/dde"}, C::FileDDE, "", false, false, false},
        {{"/Unregister"}, C::AppUnregister, "", false, false, true},
        {{"a.rvx", "b.rvx"}, C::FileOpen, "a.rvx", false, false, true},
        {{"/p"}, C::FileNew, "", false, false, true},
    };
    for (const Case& c : cases) {
        const C info = ParseCommandLine(c.args);
        // The joined arguments name the failing row, since EXPECT_EQ lets the loop go on.
        const std::string args = c.args.join(' ').toStdString();
        EXPECT_EQ(info.command, c.command) << args;
        EXPECT_EQ(info.fileName, c.file) << args;
        EXPECT_EQ(info.runEmbedded, c.embedded) << args;
        EXPECT_EQ(info.runAutomated, c.automated) << args;
        EXPECT_EQ(info.showSplash, c.splash) << args;
    }
}

TEST(CommandLine, PrintToTakesThePrinterDriverAndPort) {
    const CommandLineInfo info = ParseCommandLine({"/pt", "a.rvx", "Laser", "drv", "lpt1"});
    EXPECT_EQ(info.command, CommandLineInfo::FilePrintTo);
    EXPECT_EQ(info.fileName, "a.rvx");
    EXPECT_EQ(info.printerName, "Laser");
    EXPECT_EQ(info.driverName, "drv");
    EXPECT_EQ(info.portName, "lpt1");
}

}  // namespace
}  // namespace tw::app
