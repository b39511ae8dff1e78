// The entity stream of the document files, versions 1 to 3: what the list's
// Write/Read (3), WriteV2/ReadV2 (2) and WriteBody/ReadBody (1) do.
#pragma once

#include <cstdint>

namespace tw {

inline constexpr std::int32_t kStreamEndMarker = 199604;
inline constexpr int kMsgBadStreamHeader = 50019;
// "このRVXファイルにはヘッダー情報が無い、\nもしくは不正な値が設定されています。"
extern const char* const kMsgBadStreamHeaderText;

// Kinds version 3 writes: 1 to 9 and 101.
bool IsStorableType(std::int32_t type);

}  // namespace tw
