// The process-wide pick tolerance (document units) and its square.
#pragma once

namespace tw {

double GetPickTolerance();
double GetPickToleranceSq();
// Writes both values; the tools set it before they pick or snap.
void SetPickTolerance(double tolerance);
void ResetPickTolerance();  // back to 2.0

}  // namespace tw
