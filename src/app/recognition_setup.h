// What start-up, the main frame and shut-down ask of character recognition:
// the built-in recognizer's client prepared when the main frame is created,
// and the outside OCR library's settings file and parameters when the
// library is present. The recognition side installs its implementation;
// until then every call does nothing.
#pragma once

#include <string>

namespace tw::app {

class RecognitionSetup {
public:
    virtual ~RecognitionSetup() = default;
    // The main frame's creation: CIcrClient::ApplyOrientations, OpenDefault
    // and SetTrained (-1, 1).
    virtual void PrepareRecognizer() {}
    // Start-up with the OCR library present: WriteOcrSysIni, then
    // COcrEngine::LoadSettings.
    virtual void WriteOcrSysIni(const std::string& iniPath, const std::string& programDir) {
        (void)iniPath;
        (void)programDir;
    }
    virtual void LoadOcrSettings() {}
    // Shut-down with the OCR library present: COcrEngine::SaveSettings.
    virtual void SaveOcrSettings() {}
    // Shut-down, while messages can still be shown: CIcrClient::CloseFiles
    // (-1), with 50016 when a training file could not be saved.
    virtual void CloseRecognizer() {}
};

// Null puts the do-nothing defaults back; the caller keeps ownership.
void InstallRecognitionSetup(RecognitionSetup* setup);
// The installed implementation, null for the defaults.
RecognitionSetup* InstalledRecognitionSetup();
RecognitionSetup& Recognition();

}  // namespace tw::app
