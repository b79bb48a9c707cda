#include "platform/SharedLibrary.h"

#include "platform/RuntimeError.h"

#include <QFile>

#include <dlfcn.h>

namespace platform {

namespace {

QString loaderError()
{
    const char *text = ::dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

} // namespace

SharedLibrary::SharedLibrary(QString name) : m_name(std::move(name)) {}

SharedLibrary::~SharedLibrary()
{
    if (m_handle)
        ::dlclose(m_handle);
}

void *SharedLibrary::resolve(const char *symbol)
{
    if (!m_handle) {
        m_handle = ::dlopen(QFile::encodeName(m_name).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw RuntimeError(ErrorNumber::LibraryLoad, loaderError());
    }
    ::dlerror();
    void *address = ::dlsym(m_handle, symbol);
    if (!address)
        throw RuntimeError(ErrorNumber::EntryPointNotFound, loaderError());
    return address;
}

} // namespace platform
