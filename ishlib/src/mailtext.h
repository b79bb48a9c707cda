#pragma once

#include <filesystem>
#include <string_view>

namespace ish::detail {

// Whether a text reads as a stored mail or a part of one: header fields at its start that a mail has,
// or a body that a mailer encoded (base64, quoted-printable). Such a file may carry ish text that the
// mailer wrapped; encoding it whole, unasked, would only hide that text one layer deeper.
bool looksLikeMail(std::string_view text);

// The same for the first bytes of the file `path`; false for a file that cannot be read.
bool fileLooksLikeMail(const std::filesystem::path &path);

} // namespace ish::detail
