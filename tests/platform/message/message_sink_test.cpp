/*
 * Checks how a message box picks its answer and where the message goes. The type flags give the
 * buttons and the default one; the current sink receives the message, and a RecordingSink answers
 * from its queue first, then with the default. ScopedSink makes a sink current for a block, and
 * the one before it returns afterwards.
 */
#include "platform/message/message_sink.h"

#include <gtest/gtest.h>

namespace tw::message {
namespace {

TEST(MessageSink, ButtonSetsAndTheirDefaultAnswers) {
    const struct {
        unsigned type;
        std::vector<int> buttons;
        int answer;
    } cases[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
        {MB_YESNOCANCEL | MB_ICONWARNING, {IDYES, IDNO, IDCANCEL}, IDYES},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES},  // no third button: the first
        {0x7 | MB_ICONERROR, {IDOK}, IDOK},                // unknown set: OK alone
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Buttons(c.type), c.buttons) << std::hex << c.type;
        EXPECT_EQ(DefaultAnswer(c.type), c.answer) << std::hex << c.type;
    }
}

TEST(MessageSink, InstalledSinkRecordsMessagesAndAnswersInTurn) {
    RecordingSink sink;
    {
        ScopedSink scope(sink);
        // Only 50019 has a text. An unknown id gives an empty string, yet its message is still
        // recorded and answered.
        InstallStringLookup([](unsigned id) { return id == 50019 ? std::string("このRVXファイルは壊れています") : std::string(); });
        // One answer is queued, so the first box takes it and the next two fall back to their
        // default buttons, IDOK and IDCANCEL.
        sink.QueueAnswer(IDNO);
        EXPECT_EQ(MessageBox("レイヤを削除しますか？", MB_YESNO | MB_ICONWARNING), IDNO);
        EXPECT_EQ(MessageBoxId(50019, MB_ICONERROR), IDOK);
        EXPECT_EQ(MessageBoxId(12345, MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
        InstallStringLookup(nullptr);
    }
    ASSERT_EQ(sink.Messages().size(), 3u);
    EXPECT_EQ(sink.Messages()[0], (Message{0, "レイヤを削除しますか？", MB_YESNO | MB_ICONWARNING, ""}));
    EXPECT_EQ(sink.Messages()[1], (Message{50019, "このRVXファイルは壊れています", MB_ICONERROR, ""}));
    EXPECT_EQ(sink.Messages()[2].text, "");

    // Out of the scope the fallback answers the default button and records nothing.
    EXPECT_NE(dynamic_cast<StderrSink*>(&CurrentSink()), nullptr);
    EXPECT_EQ(MessageBox("x", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(sink.Messages().size(), 3u);
}

TEST(MessageSink, ScopedSinksNest) {
    // The sinks are declared before the scopes, so they are destroyed after them and no scope
    // outlives its sink.
    RecordingSink outer, inner;
    ScopedSink a(outer);
    {
        ScopedSink b(inner);
        MessageBox("inner");
    }
    // With b gone, this reaches outer again rather than the fallback.
    MessageBox("outer");
    ASSERT_EQ(inner.Messages().size(), 1u);
    ASSERT_EQ(outer.Messages().size(), 1u);
    EXPECT_EQ(outer.Messages()[0].text, "outer");
}

}  // namespace
}  // namespace tw::message
