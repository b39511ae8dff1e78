// The ".icr" training file: a 20-byte header of big-endian 16-bit words
// (16384, 2, 0, kind, 20, 20, four reserved words) and 416-byte reference
// records (id, orient, size, gorient, gsize, then the grid x by x) up to the
// end of the file. An empty file holds no reference.
#pragma once

#include <list>
#include <random>

#include "recognition/icr/icr_records.h"

namespace icr {

inline constexpr int kTrainingHeaderSize = 20;
inline constexpr int kTrainingRecordSize = 416;

// Error flags of a failed read.
inline constexpr int kIcrCannotOpen = 16;  // no name, unreadable, or the kind refused
inline constexpr int kIcrCutRecord = 32;
inline constexpr int kIcrBadHeader = 64;

// Reads the references, each put at the front of refs (so they end in the
// reverse of the file's order). The kind must be 2 unless loadAnyFile is set.
// 0; 19 with *errorFlags set; 27 without memory. refs is left alone on
// failure.
int ReadTrainingFile(const char* path, int loadAnyFile, std::list<IcrRef>* refs, int* errorFlags);

// Writes refs in list order, with kind 1 and reserved words 0-39 from rng,
// through a temporary file in the target's folder renamed over it. 0 with
// *count the references written; 19 when the target does not exist with read
// and write access or the temporary file cannot be made; 6 when writing or
// the rename fails. On failure the target is left as it was and no temporary
// file remains.
int WriteTrainingFile(const char* path, const std::list<IcrRef>& refs, std::minstd_rand& rng, int* count);

}  // namespace icr
