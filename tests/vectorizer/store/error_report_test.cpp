/*
 * Checks error reporting by severity: the lowest levels leave no trace, the middle ones are
 * written to the log and return, and the upper ones also store the code, call the fatal handler
 * and throw VrFatalError. Log text is compared character by character, including the hex dump of
 * attached data. Handlers, the last code and the log belong to the current context, so a test can
 * switch to another context with its own log folder.
 */
#include <gmock/gmock.h>

#include <cstring>
#include <new>

#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

// The comparisons rely on this exact timestamp; a one-digit day is padded with a blank, hence the
// two spaces.
constexpr const char* kStamp = "Fri Dec  4 09:05:07 2026";

class ErrorTest : public VrTest {
protected:
    // Builds the header line of a log entry; the message follows on a second line, indented by
    // five blanks.
    std::string Head(const char* source, int line, const char* level) {
        return std::string(kStamp) + " in " + source + ", line " + std::to_string(line) + " (" + level + " level)\n";
    }
};

TEST_F(ErrorTest, BelowTheLogThresholdNothingHappens) {
    int calls = 0;
    vrSetFatalHandler([&](int, const char*, const void*, std::uint32_t) { ++calls; });
    // The third argument is the severity and the fourth the code. At 1 and 0 not even the log file
    // is created.
    vrReportError("a", 7, 1, 7, "x");
    vrReportError("a", 7, 0, 7, "x");
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/osr.err"));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(vrGetLastErrorCode(), 0);
}

TEST_F(ErrorTest, WarningWritesTwoLinesAndReturns) {
    int calls = 0;
    vrSetFatalHandler([&](int, const char*, const void*, std::uint32_t) { ++calls; });
    vrReportError("a", 7, 3, 7, "x");
    // A null message is replaced by a fixed text instead of being printed.
    vrReportError("b", 8, 2, 7, nullptr);
    EXPECT_EQ(LogText(), Head("a", 7, "warning") + "     x\n" + Head("b", 8, "advisory") + "     Unspecified error\n");
    EXPECT_EQ(calls, 0);
}

TEST_F(ErrorTest, DataIsDumpedAsLittleEndianWordsEightToARow) {
    // The first four bytes form 04030201. The fifth stands alone and is padded with zero bytes to
    // 00000005.
    const unsigned char five[] = {1, 2, 3, 4, 5};
    vrReportError("a", 1, 2, 7, "m", five, sizeof five);
    // Forty bytes make ten words, so eight fill the first row and two go on the next.
    unsigned char forty[40];
    for (int i = 0; i < 40; ++i) forty[i] = static_cast<unsigned char>(0x10 + i);
    vrReportError("a", 2, 2, 7, "m", forty, sizeof forty);
    // The three words are 0, 9 and 0, and the zero ones are left out of the dump.
    const unsigned char zeros[12] = {0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};
    vrReportError("a", 3, 2, 7, "m", zeros, sizeof zeros);
    EXPECT_EQ(LogText(), Head("a", 1, "advisory") + "     m\n" + "     04030201 00000005 \n" +
                             Head("a", 2, "advisory") + "     m\n" +
                             "     13121110 17161514 1b1a1918 1f1e1d1c 23222120 27262524 2b2a2928 2f2e2d2c \n"
                             "     33323130 37363534 \n" +
                             Head("a", 3, "advisory") + "     m\n" + "     00000009 \n");
}

TEST_F(ErrorTest, DumpIsCutAt4096Bytes) {
    std::vector<unsigned char> data(5000, 0xab);
    vrReportError("a", 1, 2, 7, "m", data.data(), static_cast<std::uint32_t>(data.size()));
    const std::string log = LogText();
    // Header and message take two lines and each row holds 32 bytes, so 4096 bytes give 128 rows
    // and 130 lines. All 5000 bytes would need 157 rows.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 + 4096 / 32);
}

TEST_F(ErrorTest, FatalReportStoresTheCodeCallsTheObserverAndThrows) {
    std::vector<int> seen;
    vrSetFatalHandler([&](int severity, const char* message, const void*, std::uint32_t) {
        seen.push_back(severity);
        EXPECT_STREQ(message, "out");
    });
    try {
        vrReportError("SOURCE\\vrstruct", 5, 4, 6, "out");
        FAIL() << "no throw";
    } catch (const VrFatalError& e) {
        EXPECT_EQ(e.severity(), 4);
        EXPECT_EQ(e.code(), 6);
        EXPECT_EQ(e.message(), "out");
    }
    // Severity 4 already counts as fatal, while 3 merely logs. The handler runs once, and its
    // return does not stop the throw.
    EXPECT_THAT(seen, ::testing::ElementsAre(4));
    // The code outlives the exception and stays until it is cleared.
    EXPECT_EQ(vrGetLastErrorCode(), 6);
    EXPECT_EQ(LogText(), Head("SOURCE\\vrstruct", 5, "severe warning") + "     out\n");
    vrClearLastErrorCode();
    EXPECT_EQ(vrGetLastErrorCode(), 0);
}

TEST_F(ErrorTest, SeverityOutsideTheTableIsAFatalError) {
    EXPECT_THROW(vrReportError("a", 1, 9, 7, "m"), VrFatalError);
    EXPECT_EQ(LogText(), Head("a", 1, "fatal error") + "     m\n");
    EXPECT_STREQ(vrSeverityName(-1), "fatal error");
    EXPECT_STREQ(vrSeverityName(5), "error");
}

TEST_F(ErrorTest, InternalErrorKeepsTheLowSixteenBitsOfTheCode) {
    try {
        // 70000 does not fit in sixteen bits: 70000 - 65536 = 4464, the number expected in the
        // message. The exception's own code is 7 whatever number is passed.
        Err_Rtn("re_order_split_line", 70000);
        FAIL() << "no throw";
    } catch (const VrFatalError& e) {
        EXPECT_EQ(e.message(), "re_order_split_line : Internal Error 4464");
        EXPECT_EQ(e.code(), 7);
        EXPECT_EQ(e.severity(), 6);
    }
    EXPECT_EQ(LogText(), Head("SOURCE\\vrerrrtn", 51, "fatal error") + "     re_order_split_line : Internal Error 4464\n");
    EXPECT_THROW(Err_Rtn57("%s%s%n"), VrFatalError);  // the text is never a format
    EXPECT_NE(LogText().find("     %s%s%n : Internal Error 57\n"), std::string::npos);
    const std::string long_text(300, 'q');
    try {
        Err_Rtn(long_text.c_str(), 1);
    } catch (const VrFatalError& e) {
        // The text is cut to 199 characters, so a long name pushes out the error number.
        EXPECT_EQ(e.message().size(), 199u);
    }
}

TEST_F(ErrorTest, UnopenableLogIsAnnouncedOnceAndTheFatalPartStillHappens) {
    VrConfig config = MakeConfig();
    // The folder does not exist, so opening the log fails in this context.
    config.log_folder = folder_ + "/missing/folder";
    VrContext other(config);
    VrContextScope use(other);
    vrReportError("a", 1, 3, 7, "m");
    EXPECT_THROW(vrReportError("a", 2, 6, 6, "m"), VrFatalError);
    EXPECT_EQ(vrGetLastErrorCode(), 6);
    // Both reports fail to reach the log, yet the notice appears once.
    EXPECT_EQ(stderr_text_, "OSRerror: Error log file osr.err cannot be opened.\n");
}

TEST_F(ErrorTest, HandlersAreSwappedAndReturned) {
    int first = 0, second = 0;
    EXPECT_FALSE(vrSetFatalHandler([&](int, const char*, const void*, std::uint32_t) { ++first; }));
    // Setting a handler hands back the one it replaces, here the first; the call before it
    // returned an empty handler.
    VrErrorHandler previous = vrSetFatalHandler([&](int, const char*, const void*, std::uint32_t) { ++second; });
    ASSERT_TRUE(previous);
    previous(4, "m", nullptr, 0);
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(vrSetAltHandler(previous));
    EXPECT_THROW(vrReportError("a", 1, 5, 7, "m"), VrFatalError);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 1);  // the second slot is never called by the engine
}

TEST_F(ErrorTest, GuardedRunsTurnFailuresIntoCodes) {
    EXPECT_EQ(vrRunGuarded([] {}), 0);
    EXPECT_EQ(vrRunGuarded([] { vrReportError("a", 1, 4, 7, "m"); }), 7);
    // An allocation failure that is not a VrFatalError is mapped to code 6, and is stored and
    // logged like a fatal report.
    EXPECT_EQ(vrRunGuarded([] { throw std::bad_alloc(); }), 6);
    EXPECT_EQ(vrGetLastErrorCode(), 6);
    EXPECT_NE(LogText().find("     vrEngine - out of memory\n"), std::string::npos);
}

}  // namespace
}  // namespace tw::vr::testing
