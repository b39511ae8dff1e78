// The fake libocrsys.so of the tests: every function of ocrsys.h logs its call
// and answers what the test set (1 unless told), YndGetResult hands the canned
// block, YndCreateUsrDic writes an empty dictionary file. Its control
// functions below are looked up in the loaded fake with dlsym.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Forgets the log, the answers, the canned block and the last parameters.
void FakeOcrReset();
// The block YndGetResult hands from now on; a null data makes it answer null.
void FakeOcrSetResult(const void* data, std::size_t size);
// What the named Ynd function answers from now on.
void FakeOcrSetAnswer(const char* function, int value);
// What YndStartError answers from now on (not logged: a query).
void FakeOcrSetStartError(const char* text);
// One entry per call: the function's name, then its arguments separated by
// blanks (numbers as printf's %g, strings as given).
std::size_t FakeOcrLogSize();
const char* FakeOcrLogEntry(std::size_t i);
// The parameter record of the last YndRecog; 0 when there was none.
int FakeOcrLastParams(std::uint8_t out[48]);
// The bytes of the file each YndLoadImage found at its path (empty when
// there was none), in the order of the calls.
std::size_t FakeOcrImageCount();
const char* FakeOcrImage(std::size_t i, std::size_t* size);

}
