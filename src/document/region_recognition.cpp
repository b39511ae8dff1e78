/*
 * Holds the program's one region object, built on first use and reset by assigning a default one.
 */
#include "document/region_recognition.h"

namespace tw::document {

void RegionRecognition::Reset() { *this = RegionRecognition{}; }

RegionRecognition& CurrentRegion() {
    static RegionRecognition region;
    return region;
}

}  // namespace tw::document
