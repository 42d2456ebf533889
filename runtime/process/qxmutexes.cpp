/*
 * Tracks named mutexes per owner. create stores the handle by name, and release closes it by
 * dropping it. The destructor moves whatever is left into one process-wide store that is never
 * emptied.
 */
#include "process/qxmutexes.h"

#include "platform/namedmutex.h"

#include <QMutex>
#include <vector>

namespace {

// Handles whose owner went away; never closed before the process ends.
struct KeptHandles
{
    QMutex lock;
    std::vector<std::unique_ptr<NamedMutex>> handles;
};

KeptHandles &keptHandles()
{
    // Allocated and never deleted, so kept handles stay open through static destruction at exit.
    static KeptHandles *kept = new KeptHandles;
    return *kept;
}

} // namespace

QxMutexes::QxMutexes() = default;

QxMutexes::~QxMutexes()
{
    KeptHandles &kept = keptHandles();
    QMutexLocker locker(&kept.lock);
    for (auto &entry : m_mutexes)
        kept.handles.push_back(std::move(entry.second));
}

bool QxMutexes::create(const QString &name)
{
    std::unique_ptr<NamedMutex> mutex = NamedMutex::create(name);
    if (!mutex)
        return false;
    m_mutexes[name] = std::move(mutex);
    return true;
}

bool QxMutexes::exists(const QString &name)
{
    return NamedMutex::exists(name);
}

void QxMutexes::release(const QString &name)
{
    m_mutexes.erase(name);
}
