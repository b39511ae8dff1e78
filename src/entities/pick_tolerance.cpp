// Pick tolerance state: single-threaded, as is every query that reads it.
#include "entities/pick_tolerance.h"

namespace tw {

namespace {
double g_tolerance = 2.0;
double g_toleranceSq = 4.0;
}  // namespace

double GetPickTolerance() { return g_tolerance; }
double GetPickToleranceSq() { return g_toleranceSq; }

void SetPickTolerance(double tolerance) {
    g_tolerance = tolerance;
    g_toleranceSq = tolerance * tolerance;
}

void ResetPickTolerance() { SetPickTolerance(2.0); }

}  // namespace tw
