// The process-wide message sink and the two plain sinks.
#include "platform/message/message_sink.h"

#include <cstdio>

namespace tw::message {

namespace {

StderrSink& Fallback() {
    static StderrSink sink;
    return sink;
}

MessageSink* g_sink = nullptr;
StringLookup g_lookup;

}  // namespace

std::vector<int> Buttons(unsigned type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int DefaultAnswer(unsigned type) {
    const std::vector<int> buttons = Buttons(type);
    const unsigned index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int StderrSink::Show(const Message& m) {
    std::fprintf(stderr, "tracewright: %s\n", m.text.empty() ? ("message " + std::to_string(m.id)).c_str() : m.text.c_str());
    return DefaultAnswer(m.type);
}

int RecordingSink::Show(const Message& m) {
    messages_.push_back(m);
    if (answers_.empty()) return DefaultAnswer(m.type);
    const int answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
}

MessageSink& CurrentSink() { return g_sink ? *g_sink : Fallback(); }

MessageSink* InstallSink(MessageSink* sink) {
    MessageSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

void InstallStringLookup(StringLookup lookup) { g_lookup = std::move(lookup); }

std::string LookupString(unsigned id) { return g_lookup ? g_lookup(id) : std::string(); }

int MessageBox(std::string_view text, unsigned type) {
    return CurrentSink().Show(Message{0, std::string(text), type, {}});
}

int MessageBoxId(unsigned id, unsigned type) { return CurrentSink().Show(Message{id, LookupString(id), type, {}}); }

}  // namespace tw::message
