#ifndef SHAREDSECTION_H
#define SHAREDSECTION_H

#include "base/cvxglobal.h"

#include <QByteArray>
#include <cstddef>

// A block of memory of fixed size shared by every process of this user that loads this copy of the
// runtime library, under a short name. The first process to open it finds it zero-filled (also
// after an earlier holder crashed); it is removed when the last holder closes it. Unusable
// (isValid() false, data() null) when the system refuses it.
class SharedSection final
{
public:
    SharedSection(const QByteArray &name, std::size_t size);
    ~SharedSection();
    SharedSection(const SharedSection &) = delete;
    SharedSection &operator=(const SharedSection &) = delete;

    bool isValid() const { return m_data != nullptr; }
    char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    // Whether this process was the first holder and so found the section zero-filled.
    bool createdFresh() const { return m_fresh; }

    // The system-wide name of a section, for tests that check it has gone.
    static QByteArray systemName(const QByteArray &name);

private:
    QByteArray m_systemName;
    char *m_data = nullptr;
    std::size_t m_size = 0;
    int m_fd = -1;
    bool m_fresh = false;
};

#endif // SHAREDSECTION_H
