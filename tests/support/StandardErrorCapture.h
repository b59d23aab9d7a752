#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle::test {

// What this process, and the children it starts meanwhile, write to standard error while it lives: the
// descriptor itself is pointed at a file, so that code logging without Qt and child processes are caught.
class StandardErrorCapture {
public:
    StandardErrorCapture() : m_saved(::dup(STDERR_FILENO)), m_file(std::tmpfile())
    {
        std::fflush(stderr);
        ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        std::fclose(m_file);
    }
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    QByteArray text() const
    {
        std::fflush(stderr);
        QByteArray bytes;
        struct stat status {};
        if (::fstat(::fileno(m_file), &status) == 0) {
            bytes.resize(qsizetype(status.st_size));
            bytes.resize(qsizetype(
                std::max<ssize_t>(0, ::pread(::fileno(m_file), bytes.data(), size_t(bytes.size()), 0))));
        }
        return bytes;
    }

private:
    int m_saved;
    std::FILE *m_file;
};

} // namespace varnelle::test
