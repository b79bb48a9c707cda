#include "platform/Locale.h"

#include <clocale>
#include <cstring>

#include <langinfo.h>

namespace platform {

void useUtf8Locale()
{
    const char *codeset = ::nl_langinfo(CODESET);
    if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0))
        return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "C.utf8");
}

} // namespace platform
