#pragma once

#include <string>

#include "header.h"

namespace ish::detail {

// Converts a UTF-8 file name into the text a title line shows in a code system: only characters its
// channel carries, others as '_'.
std::string titleName(const std::string &utf8, CodeSystem code);

// The human-readable title line of a section, without its line end; `escape` colours it. A part's names
// its place among the parts and the whole file's size.
std::string titleLine(const Header &h, bool escape);
// The end line of a section, without its line end; a part's names its place too.
std::string endLine(const Header &h);

} // namespace ish::detail
