#ifndef NAMEDMUTEX_H
#define NAMEDMUTEX_H

#include "base/cvxglobal.h"

#include <QString>
#include <memory>

// A named marker that exists, for every process of this user (and no other user), as long as its creator
// holds the handle: deleting the handle or the end of the creating process removes it.
class NamedMutex final
{
public:
    // Creates the marker; null when one of that name exists already or the name is empty.
    static std::unique_ptr<NamedMutex> create(const QString &name);
    // Whether a marker of that name exists (held by any process, this one included).
    static bool exists(const QString &name);

    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

private:
    explicit NamedMutex(int fd)
        : m_fd(fd)
    {
    }
    int m_fd;
};

#endif // NAMEDMUTEX_H
