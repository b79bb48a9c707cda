// Preloaded into the ish command, writes one line for each flush it asks of the kernel, into the file that
// ISH_SYNC_LOG names: the call, and whether it flushed a file or a folder.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void note(const char *call, int fd)
{
    const char *log = getenv("ISH_SYNC_LOG");
    struct stat st;
    if (!log || fstat(fd, &st) != 0)
        return;
    const int out = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0)
        return;
    const char *what = S_ISDIR(st.st_mode) ? " folder\n" : " file\n";
    (void)!write(out, call, strlen(call));
    (void)!write(out, what, strlen(what));
    close(out);
}

typedef int (*SyncCall)(int);

int fsync(int fd)
{
    static SyncCall real;
    if (!real)
        real = (SyncCall)dlsym(RTLD_NEXT, "fsync");
    note("fsync", fd);
    return real(fd);
}

int fdatasync(int fd)
{
    static SyncCall real;
    if (!real)
        real = (SyncCall)dlsym(RTLD_NEXT, "fdatasync");
    note("fdatasync", fd);
    return real(fd);
}
