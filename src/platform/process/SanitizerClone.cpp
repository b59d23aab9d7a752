// ThreadSanitizer builds only. Qt's QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): until its
// exec, the child runs in the parent's memory on the parent thread's sanitizer state, and what the
// sanitizer's hooks record there (the child closes, duplicates and resets descriptors and signals) leaves
// that state broken, so every later lock of the starting thread goes unseen and correct code is reported
// as racing. This program's copy of clone() keeps the vfork wait but gives the child its own copy of the
// memory, as fork() does; the child and what the parent sees of it are otherwise the same. Every program
// links it through "-Wl,--undefined=clone" (top-level CMakeLists.txt).
#if defined(__SANITIZE_THREAD__)

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*entry)(void *), void *stack, int flags, void *argument, ...)
{
    // The optional arguments are read whatever the flags, as the C library's own wrapper does.
    va_list more;
    va_start(more, argument);
    pid_t *const parentTid = va_arg(more, pid_t *);
    void *const tls = va_arg(more, void *);
    pid_t *const childTid = va_arg(more, pid_t *);
    va_end(more);
    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    static const auto systemClone = reinterpret_cast<Clone>(::dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VFORK) && (flags & CLONE_VM))
        flags &= ~CLONE_VM;
    return systemClone(entry, stack, flags, argument, parentTid, tls, childTid);
}

#endif
