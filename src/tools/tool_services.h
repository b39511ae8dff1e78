// What the tools reach of the main window: the command-line bar and the
// status bar's message pane. The application installs its host at start-up;
// without one there is no bar, and tests install fakes.
#pragma once

#include <string>

namespace tw::tools {

// Typed-input result codes, as ReadPointInput, the bar's parsers and
// ShowInputError use them.
inline constexpr int kInputOk = 0;
inline constexpr int kInputEmpty = 1;
inline constexpr int kInputExpression = 2;
inline constexpr int kInputPointFormat = 3;
inline constexpr int kInputRadius = 4;
inline constexpr int kInputAngle = 5;
inline constexpr int kInputNoBar = 99;

// A typed radius outside this range gets kInputRadius.
inline bool TypedRadiusInRange(double r) { return r >= 1e-6 && r <= 1e15; }

// The command-line bar as the tools call it.
class CommandLine {
public:
    virtual ~CommandLine() = default;
    // Shows the current tool's prompt and option controls anew and empties
    // the input field; focus: the input field takes the keyboard focus.
    virtual void UpdatePrompt(int focus) = 0;
    // A fixed message (UTF-8) in place of the prompt; null goes back to the prompt.
    virtual void SetMessage(const char* text) = 0;
    // Option 101: 0 absolute, 1 relative, 2 survey coordinates.
    virtual int GetCoordMode() const = 0;
    // Selection of the option list with that id, -1 when it is not shown.
    virtual int GetOptionSel(int id) const = 0;
    virtual int GetChangedOption() const = 0;
    // The input field as "x,y" or as one value; a typed-input code.
    virtual int ParsePointInput(double out[2]) = 0;
    virtual int ParseValueInput(double* out) = 0;
    // The error popup for the code (none for 0 and 1); false when it cannot be shown.
    virtual int ShowInputError(int code) = 0;
};

class ToolHost {
public:
    virtual ~ToolHost() = default;
    // Null when the main window has no command-line bar.
    virtual CommandLine* GetCommandLineBar() const { return nullptr; }
    // Pane 0 of the status bar shows text at once; false without a status bar.
    virtual bool ShowStatusText(const std::string& text) {
        (void)text;
        return false;
    }
};

// Installs host (null: the defaults); the caller keeps ownership.
void InstallToolHost(ToolHost* host);
ToolHost& GetToolHost();
// The command-line bar of the main window, or null.
CommandLine* GetCommandLineBar();

}  // namespace tw::tools
