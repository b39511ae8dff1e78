// One text line per record of a database, for debugging and the tools.
#pragma once

#include <string>

#include "vectorizer/store/database.h"

namespace tw::vr {

// Plain-layout records: "LINE x1 y1 x2 y2 width points", "ARC x1 y1 x2 y2
// cx cy r width points" (BENT_LINE and CIRCLE alike), "CURVE x1 y1 x2 y2
// npoints width points", "NODE x y width links", "BLOB x y width links
// shapes" followed by one "SHAPE ..." line per shape.
std::string vrFormatRecord(const VrRecord* record);
// "OBJECT xmin ymin xmax ymax", then its records by type, each chain in order.
std::string vrFormatDatabase(const VrDatabase* database);

}  // namespace tw::vr
