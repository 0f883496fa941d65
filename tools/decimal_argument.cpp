/*
 * Parses base 10 digits with strtol, then clamps the long to int's range so the final cast loses
 * nothing.
 */
#include "decimal_argument.h"

#include <cstdlib>
#include <limits>

int decimalArgument(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);  // LONG_MIN/LONG_MAX when out of range
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}
