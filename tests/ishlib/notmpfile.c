// Preloaded into a test, makes every open of an unnamed file fail as it does on a file system that has
// none (vfat, many network and FUSE file systems), so that the other road can be tested anywhere.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

static int unnamed(int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE;
}

static mode_t modeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || unnamed(flags) ? va_arg(args, mode_t) : 0;
}

#define REFUSE_UNNAMED(flags)                                                                                          \
    if (unnamed(flags)) {                                                                                              \
        errno = EOPNOTSUPP;                                                                                            \
        return -1;                                                                                                     \
    }

#define PASS_ON(name, type, ...)                                                                                       \
    static type real;                                                                                                  \
    if (!real)                                                                                                         \
        real = (type)dlsym(RTLD_NEXT, name);                                                                           \
    return real(__VA_ARGS__);

typedef int (*OpenCall)(const char *, int, ...);
typedef int (*OpenAtCall)(int, const char *, int, ...);

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    REFUSE_UNNAMED(flags)
    PASS_ON("open", OpenCall, path, flags, mode)
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    REFUSE_UNNAMED(flags)
    PASS_ON("open64", OpenCall, path, flags, mode)
}

int openat(int dir, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    REFUSE_UNNAMED(flags)
    PASS_ON("openat", OpenAtCall, dir, path, flags, mode)
}

int openat64(int dir, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    REFUSE_UNNAMED(flags)
    PASS_ON("openat64", OpenAtCall, dir, path, flags, mode)
}
