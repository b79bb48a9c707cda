#pragma once

namespace platform {

// Texts reach the C library and ISH32 in UTF-8; a C or unset locale would make them ASCII.
// Call after the application object exists, since it sets the locale from the environment.
void useUtf8Locale();

} // namespace platform
