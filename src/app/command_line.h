// The program's command line as start-up reads it: a file to open, print or
// print to a printer, and the embedding, automation and DDE switches.
#pragma once

#include <QStringList>
#include <string>

namespace tw::app {

struct CommandLineInfo {
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing };
    ShellCommand command = FileNew;
    std::string fileName;  // UTF-8
    std::string printerName, driverName, portName;
    bool runEmbedded = false;
    bool runAutomated = false;
    bool showSplash = true;  // off for a DDE start
};

// Switches start with '/' or '-' and are read without regard to case: /p,
// /pt (then printer, driver and port), /dde, /Embedding, /Automation,
// /Unregister (/Unregserver). Any other argument is a parameter: the first
// is the file; a path such as "/home/a.rvx" is a parameter, not a switch.
// args excludes the program name.
CommandLineInfo ParseCommandLine(const QStringList& args);

}  // namespace tw::app
