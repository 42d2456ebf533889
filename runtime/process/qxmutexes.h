#ifndef QXMUTEXES_H
#define QXMUTEXES_H

#include "base/cvxglobal.h"

#include <QString>
#include <map>
#include <memory>

class NamedMutex;

// The named mutexes one application object created, by name. A mutex exists for every process of
// the user until its creator releases it; handles still held when the owner goes are kept until the
// process ends, so a mutex made by a window outlives the window, not the program.
class QxMutexes final
{
public:
    QxMutexes();
    ~QxMutexes();
    QxMutexes(const QxMutexes &) = delete;
    QxMutexes &operator=(const QxMutexes &) = delete;

    // False when a mutex of that name exists anywhere (or the name is empty).
    bool create(const QString &name);
    // Whether a mutex of that name exists, whoever holds it.
    static bool exists(const QString &name);
    // Closes the handle of a mutex this object created; unknown names do nothing.
    void release(const QString &name);

private:
    std::map<QString, std::unique_ptr<NamedMutex>> m_mutexes;
};

#endif // QXMUTEXES_H
