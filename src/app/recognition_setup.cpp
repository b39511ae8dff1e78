#include "app/recognition_setup.h"

namespace tw::app {

namespace {
RecognitionSetup* g_setup = nullptr;
}

void InstallRecognitionSetup(RecognitionSetup* setup) { g_setup = setup; }
RecognitionSetup* InstalledRecognitionSetup() { return g_setup; }

RecognitionSetup& Recognition() {
    static RecognitionSetup defaults;
    return g_setup ? *g_setup : defaults;
}

}  // namespace tw::app
