// Reading a number from a command-line argument of the tools.
#pragma once

#include <string>

// The decimal value of `text` as atoi reads it (optional blanks, an optional
// sign, the leading digits; 0 without digits), but defined beyond int, where
// atoi's behaviour is undefined: such numbers saturate to the nearest int
// limit. Pure; any thread.
int decimalArgument(const std::string& text);
