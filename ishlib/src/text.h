#pragma once

#include <string>

#include "header.h"

namespace ish::detail {

// Converts a UTF-8 file name into the text a title line shows in a code system: only characters its
// channel carries, others as '_'.
std::string titleName(const std::string &utf8, CodeSystem code);

} // namespace ish::detail
