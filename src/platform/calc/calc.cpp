#include "platform/calc/calc.h"

#include <muParser.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

mu::Parser& Evaluator() {
    static mu::Parser parser = [] {
        mu::Parser p;
        p.DefineConst("pi", std::numbers::pi);
        return p;
    }();
    return parser;
}

}  // namespace

int vqsMacroGetScriptValueReal(const char* script, double* result) {
    if (!script || !result) return 0;
    std::string text(script);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (!text.empty() && text.back() == ';') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) return 0;
    try {
        mu::Parser& p = Evaluator();
        p.SetExpr(text);
        const double value = p.Eval();
        // "1,2" is two results for the parser but no one number.
        if (p.GetNumResults() != 1 || !std::isfinite(value)) return 0;
        *result = value;
        return 1;
    } catch (const mu::Parser::exception_type&) {
        return 0;
    }
}
