// The arithmetic evaluator behind typed numbers (in place of the outside
// macro engine): numbers in the C locale, + - * / ^, parentheses, unary
// minus, the usual functions (sin, cos, tan, asin, acos, atan, sqrt, exp,
// ln, log, log10, abs, ...; angles in radians) and the constant pi.
#pragma once

// Evaluates one expression; one trailing ";" (as callers write it) is taken
// as its end. Non-zero when it was evaluated to a finite number, which is
// then written to *result; 0 for a null argument, an empty or malformed
// expression, an unknown name or a result that is not finite.
int vqsMacroGetScriptValueReal(const char* script, double* result);
