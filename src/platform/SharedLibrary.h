#pragma once

#include <QString>

namespace platform {

// A library loaded by name through the dynamic loader's normal search, on first use.
class SharedLibrary
{
public:
    explicit SharedLibrary(QString name);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    // Loads the library when it is not loaded yet and finds `symbol` in it.
    // Throws RuntimeError 48 when it cannot be loaded, 453 when it lacks the symbol, with the
    // loader's own description.
    void *resolve(const char *symbol);

private:
    QString m_name;
    void *m_handle = nullptr;
};

} // namespace platform
