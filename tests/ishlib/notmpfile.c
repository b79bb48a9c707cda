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

// Each form of open, with or without a folder's descriptor before the path.
#define OPEN(name, type, params, ...)                                                                                  \
    int name params                                                                                                    \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, flags);                                                                                         \
        const mode_t mode = modeOf(flags, args);                                                                       \
        va_end(args);                                                                                                  \
        REFUSE_UNNAMED(flags)                                                                                          \
        PASS_ON(#name, type, __VA_ARGS__, flags, mode)                                                                 \
    }

OPEN(open, OpenCall, (const char *path, int flags, ...), path)
OPEN(open64, OpenCall, (const char *path, int flags, ...), path)
OPEN(openat, OpenAtCall, (int dir, const char *path, int flags, ...), dir, path)
OPEN(openat64, OpenAtCall, (int dir, const char *path, int flags, ...), dir, path)
