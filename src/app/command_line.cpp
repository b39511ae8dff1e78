/*
 * Reads the arguments in one pass in which switches set flags and parameters fill the file and
 * then the printer fields, and settles the command after the loop, since a print switch counts
 * only when a file was named, before or after it.
 */
#include "app/command_line.h"

namespace tw::app {

CommandLineInfo ParseCommandLine(const QStringList& args) {
    CommandLineInfo info;
    bool print = false, printTo = false;
    int printToArgs = 0;  // printer, driver and port still to come after /pt
    for (const QString& arg : args) {
        const bool switchLike = arg.size() > 1 && (arg.startsWith('/') || arg.startsWith('-'));
        const QString flag = switchLike ? arg.mid(1).toLower() : QString();
        if (switchLike && flag == "pt") {
            printTo = true;
            printToArgs = 3;
        } else if (switchLike && flag == "p") {
            print = true;
        } else if (switchLike && flag == "dde") {
            info.command = CommandLineInfo::FileDDE;
        } else if (switchLike && flag == "embedding") {
            info.runEmbedded = true;
        } else if (switchLike && flag == "automation") {
            info.runAutomated = true;
        } else if (switchLike && (flag == "unregister" || flag == "unregserver")) {
            info.command = CommandLineInfo::AppUnregister;
        } else if (info.fileName.empty() && info.command != CommandLineInfo::FileDDE) {
            info.fileName = arg.toStdString();
        } else if (printToArgs > 0) {
            // In /pt a.rvx P D O the file is taken first with the count still at 3, then P, D and
            // O go to printer, driver and port as it falls to 0.
            std::string& target = printToArgs == 3 ? info.printerName : printToArgs == 2 ? info.driverName : info.portName;
            target = arg.toStdString();
            --printToArgs;
        }
    }
    if (info.command == CommandLineInfo::FileDDE) info.showSplash = false;
    if ((info.runEmbedded || info.runAutomated) && info.command == CommandLineInfo::FileNew)
        info.command = CommandLineInfo::FileNothing;
    // An embedded or automated start was turned into FileNothing just above, so a file named with
    // it does not make the command FileOpen.
    if (!info.fileName.empty() && info.command == CommandLineInfo::FileNew) {
        info.command = printTo ? CommandLineInfo::FilePrintTo
                     : print   ? CommandLineInfo::FilePrint
                               : CommandLineInfo::FileOpen;
    }
    return info;
}

}  // namespace tw::app
