#pragma once
// The argument of an engine command: nothing, a text, an integer, a number or a flag.

#include <string>
#include <variant>

using EngineArgument = std::variant<std::monostate, std::wstring, int, double, bool>;

// The text of the argument; empty for any other kind.
std::wstring ArgumentText(const EngineArgument& argument);
// The number of the argument: an integer or number as it is, a text read locale-free with
// its first "," taken as the decimal point; 0 when there is none.
double ArgumentNumber(const EngineArgument& argument);
// The flag of "go to the top/last" and "escape": a text is true unless it reads "false"
// in any case, a number when non-zero, a flag as it is; `otherwise` for nothing.
bool ArgumentFlag(const EngineArgument& argument, bool otherwise);
