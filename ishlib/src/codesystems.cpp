#include "codesystems.h"

namespace ish::detail {

const CodeSystemInfo *codeSystemOfSwitch(std::string_view word)
{
    for (const CodeSystemInfo &c : kCodeSystems)
        if (word == c.switchText)
            return &c;
    return nullptr;
}

} // namespace ish::detail
