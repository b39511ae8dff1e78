// Message boxes as library code raises them: a text or a string id, an icon
// and a set of buttons in; the button the user chose out. The GUI installs a
// sink that shows a dialog; tests install a RecordingSink.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::message {

// Buttons.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
// Icons.
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
// Default button.
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;

inline constexpr unsigned MB_TYPEMASK = 0x00F;
inline constexpr unsigned MB_ICONMASK = 0x0F0;
inline constexpr unsigned MB_DEFMASK = 0xF00;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct Message {
    unsigned id = 0;       // string id; 0 for a literal text
    std::string text;      // UTF-8
    unsigned type = MB_OK; // buttons | icon | default button
    std::string caption;   // empty: the program's name
    friend bool operator==(const Message&, const Message&) = default;
};

// The answers of a type's buttons in the order they are shown (MB_OK when
// the button bits are not one of the six sets).
std::vector<int> Buttons(unsigned type);
// The answer of the default button (the first when the default is out of range).
int DefaultAnswer(unsigned type);

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows the message and answers one of Buttons(m.type).
    virtual int Show(const Message& m) = 0;
};

// Writes the message to stderr and answers the default button; used while no
// sink is installed (command-line tools, tests that do not care).
class StderrSink : public MessageSink {
public:
    int Show(const Message& m) override;
};

// Records every message and answers the queued answers in turn, then the default button.
class RecordingSink : public MessageSink {
public:
    int Show(const Message& m) override;
    void QueueAnswer(int answer) { answers_.push_back(answer); }
    const std::vector<Message>& Messages() const { return messages_; }
    void Clear() { messages_.clear(); }

private:
    std::vector<Message> messages_;
    std::vector<int> answers_;
};

// The process-wide sink. InstallSink answers the previous one; null goes back
// to the StderrSink. The caller keeps ownership.
MessageSink& CurrentSink();
MessageSink* InstallSink(MessageSink* sink);

// Installs a sink for a scope and puts the previous one back.
class ScopedSink {
public:
    explicit ScopedSink(MessageSink& sink) : previous_(InstallSink(&sink)) {}
    ~ScopedSink() { InstallSink(previous_); }
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

private:
    MessageSink* previous_;
};

// The text of a string id, from the string table the program installs
// (empty when there is none or it does not know the id).
using StringLookup = std::function<std::string(unsigned id)>;
void InstallStringLookup(StringLookup lookup);
std::string LookupString(unsigned id);

// Shows a literal text, or the string of an id, through the current sink.
int MessageBox(std::string_view text, unsigned type = MB_OK);
int MessageBoxId(unsigned id, unsigned type = MB_OK);

}  // namespace tw::message
