/*
 * Checks the table that maps numeric ids to texts: its parser, the split of a command string into
 * prompt and tooltip, the program's own entries and their use in message boxes. The parser tests
 * pass small literal tables to Parse, while the later ones read StringTable::Program(). The last
 * test also installs a string lookup for message boxes and takes it out again at its end.
 */
#include "platform/ui/string_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/message/message_sink.h"

namespace tw::ui {
namespace {

TEST(StringTable, ParsesEntriesEscapesAndComments) {
    // The doubled backslashes reach the parser as escapes: the text of 57603 comes back as a line
    // feed, "save", a tab, "now" and one backslash. The CRLF after entry 100 must not leave a
    // carriage return in its text.
    const auto table = StringTable::Parse("# comment\n\n100\tTracewright\r\n57603\t\\nsave\\tnow\\\\\n3\t\n");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Get(100), "Tracewright");
    EXPECT_EQ(table->Get(57603), "\nsave\tnow\\");
    // Get gives an empty string both for an empty entry and for an unknown id, so Contains is what
    // tells 3 from 4.
    EXPECT_TRUE(table->Contains(3));
    EXPECT_EQ(table->Get(3), "");
    EXPECT_FALSE(table->Contains(4));
    EXPECT_EQ(table->Get(4), "");
}

TEST(StringTable, RefusesAMalformedTableNamingTheLine) {
    // Both lines of the third table are valid alone; the repeated id is what gets it refused.
    // "12x" makes sure that leading digits aren't accepted as 12.
    const char* const bad[] = {
        "100 no tab\n",    "abc\ttext\n",       "100\tok\n100\tagain\n", "100\tbad escape \\q\n",
        "100\tends \\\n",  "-1\tnegative\n",    "\ttext without id\n",   "12x\ttext\n",
    };
    for (const char* text : bad) {
        // Fresh for each table, so a message from an earlier one can't satisfy the check.
        std::string error;
        EXPECT_FALSE(StringTable::Parse(text, &error)) << text;
        // rfind with position 0 matches only at the start, which makes it a prefix test.
        EXPECT_EQ(error.rfind("line ", 0), 0u) << text;
    }
}

TEST(StringTable, SplitsACommandStringIntoPromptAndTooltip) {
    EXPECT_EQ(PromptOf("単直線入力ツールを選択します\n単直線入力"), "単直線入力ツールを選択します");
    EXPECT_EQ(TooltipOf("単直線入力ツールを選択します\n単直線入力"), "単直線入力");
    EXPECT_EQ(PromptOf("\n新規作成"), "");
    EXPECT_EQ(TooltipOf("\n新規作成"), "新規作成");
    EXPECT_EQ(PromptOf("ラスタデータの方眼補正を行います"), "ラスタデータの方眼補正を行います");
    EXPECT_EQ(TooltipOf("ラスタデータの方眼補正を行います"), "");
}

// The program's message texts as the program shows them, byte for byte.
TEST(StringTable, TheProgramTableHoldsEveryMessageText) {
    // Full-width and half-width kana are different bytes, and the trailing blanks of 59146 and
    // 59143 count too.
    const struct {
        unsigned id;
        const char* text;
    } messages[] = {
        {120, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
        {50011, "システムの状態が不安定のため、Windowsシステムを終了し再起動をしてください"},
        {50012, "メモリが不足しているため失敗しました"},
        {50015, "ファイルを読み込むことができません"},
        {50016, "ファイルを保存することができません"},
        {50017, "ファイルは上書き禁止ファイルです"},
        {50018, "RVX ファイルを読み込むことができません"},
        {50019, "このRVXファイルにはヘッダー情報が無い、\nもしくは不正な値が設定されています。"},
        {50020, "ラスタデータを読み込むことができません"},
        {50021, "ベクタデータを読み込むことができません"},
        {50023, "横方向のマージンが用紙サイズより大きくなっています"},
        {50024, "縦方向のマージンが用紙サイズより大きくなっています"},
        {50026, "ラスタ変換読み込み中にエラーが発生しました"},
        {50027, "ラスタ変換書き込み中にエラーが発生しました"},
        {50032, "レイヤの最大数は64です、これ以上レイヤを追加できません。"},
        {50033, "レイヤ名の文字数は半角40文字以内にしてください"},
        {50034, "レイヤ名が空白になっています"},
        {50035, "ファイル名が正しくありません、ファイル名を確認してください。"},
        {50036, "拡張子が正しくありません、拡張子を確認してください。"},
        {50200, "これ以上、ウィンドウを拡大できません"},
        {50201, "ベクトル情報(*.RVX)を保存していません。\n保存しますか？"},
        {50202, "修正後のデータを保存していません。\n保存しますか？"},
        {50203, "ﾌｧｲﾙ名を付けて保存"},
        {50204, "は既に存在します。\n上書きしますか?"},
        {50209, "は、上書き禁止で開かれています。\n別のファイル名で保存してください。"},
        {50210, "は、他のシステムで使用中です。\n上書き禁止で開きますか？"},
        {50211, "は、既に開かれています。別のファイル名で保存して下さい。"},
        {50212, "作業ウィンドウの背景色は次回起動時に有効になります。"},
        {50214, "一時保存します\n以前の情報は破棄されますがよろしいですか？"},
        {50215, "一時保存しました"},
        {50219, "指定されたﾌｧｲﾙは複数のﾍﾟｰｼﾞを持っています。一括して読込みますか？\n\n\t[はい]：一括読込\n\t[いいえ]：ﾍﾟｰｼﾞ指定読込"},
        {50220, "作業中のﾌｧｲﾙは複数のﾍﾟｰｼﾞを持っています。ﾚｲﾔを保持して保存しますか？\n\n\t[はい]：ﾚｲﾔ保存\n\t[いいえ]：単一ﾚｲﾔ保存"},
        {100, "Tracewright"},
        {101, "\nTraceWrt\nTraceWrt\nTracewright ﾌｧｲﾙ (*.rvx)\n.RVX\nTracewright.Document\nTracewrite ﾌｧｲﾙ"},
        {57345, "ﾚﾃﾞｨ"},
        {59144, "選択ﾓｰﾄﾞ ベクタ"},
        {59145, "変換ﾓｰﾄﾞ CAD"},
        {59146, "単位 mm "},
        {59143, "尺度 1/1      "},
    };
    const StringTable& table = StringTable::Program();
    for (const auto& m : messages) EXPECT_EQ(table.Get(m.id), m.text) << m.id;
}

TEST(StringTable, CommandStringsHaveAtMostOneLineFeed) {
    for (const auto& [id, text] : StringTable::Program().Entries()) {
        // Leaves ids 32768 to 49999 and 51000 to 58999. Message 50219, for example, has several
        // line feeds and is skipped.
        if (id < 32768 || (id >= 50000 && id < 51000) || id >= 59000) continue;
        EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 1) << id;
    }
    // A known entry, so the test can't pass on an empty table.
    EXPECT_EQ(StringTable::Program().Get(33521), "単直線入力ツールを選択します\n単直線入力");
}

TEST(StringTable, MessageBoxesOfAnIdShowTheTableText) {
    InstallProgramStrings();
    message::RecordingSink sink;
    message::ScopedSink scoped(sink);
    message::MessageBoxId(50212, message::MB_OK | message::MB_ICONWARNING);
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text, "作業ウィンドウの背景色は次回起動時に有効になります。");
    // The lookup isn't tied to the scoped sink, so it is removed by hand before other tests run.
    message::InstallStringLookup(nullptr);
}

}  // namespace
}  // namespace tw::ui
