// The built-in recognizer's client at the main frame's creation and at the
// program's end.
#pragma once

namespace tw::app {

// The orientation list, "default.icr" of the user folder opened and made the
// file trained on.
void PrepareBuiltInRecognizer();
// Every training file saved and closed; 50016 when one could not be saved
// (the engine's save leaves the previous file as it was).
void CloseBuiltInRecognizer();

}  // namespace tw::app
