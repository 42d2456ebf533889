#include "base/qxscriptsurface.h"

#include <QMetaMethod>
#include <QObject>
#include <QThread>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The layout of moc's meta-object data (revision 7 and 8, Qt 5.x): a header of 14 words, then per
// method 5 words ending in the flags, per property 3 words ending in the flags.
enum : unsigned {
    Revision = 0,
    MethodCount = 4,
    MethodData = 5,
    PropertyCount = 6,
    PropertyData = 7,
    MethodWords = 5,
    MethodFlags = 4,
    PropertyWords = 3,
    PropertyFlags = 2,
    AccessMask = 0x03,
    Scriptable = 0x00004000,
};

bool hidden = false;

// Clears the access bits (private) of every method and the scriptable flag of every property that
// meta declares itself. Qt's data is read-only: its pages are made writable for the change.
bool hideOwnMembers(const QMetaObject *meta)
{
    auto *data = const_cast<uint *>(meta->d.data);
    if (data[Revision] < 7 || data[Revision] > 8)
        return false;
    uint *last = data + MethodData;
    if (data[MethodCount])
        last = qMax(last, data + data[MethodData] + data[MethodCount] * MethodWords);
    if (data[PropertyCount])
        last = qMax(last, data + data[PropertyData] + data[PropertyCount] * PropertyWords);
    const auto pageSize = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr begin = quintptr(data) & ~(pageSize - 1);
    const size_t length = size_t(quintptr(last) - begin);
    if (mprotect(reinterpret_cast<void *>(begin), length, PROT_READ | PROT_WRITE) != 0)
        return false;
    for (uint i = 0; i < data[MethodCount]; ++i)
        data[data[MethodData] + i * MethodWords + MethodFlags] &= ~uint(AccessMask);
    for (uint i = 0; i < data[PropertyCount]; ++i)
        data[data[PropertyData] + i * PropertyWords + PropertyFlags] &= ~uint(Scriptable);
    mprotect(reinterpret_cast<void *>(begin), length, PROT_READ);
    return true;
}

} // namespace

void QxScriptSurface::hideQtMembers()
{
    static std::once_flag once;
    std::call_once(once, []() {
        hidden = hideOwnMembers(&QObject::staticMetaObject) && hideOwnMembers(&QThread::staticMetaObject);
    });
}

bool QxScriptSurface::qtMembersHidden()
{
    hideQtMembers();
    if (!hidden)
        return false;
    // What the bridges read back must agree with what was written.
    const int deleteLater = QObject::staticMetaObject.indexOfMethod("deleteLater()");
    const int terminate = QThread::staticMetaObject.indexOfMethod("terminate()");
    return QObject::staticMetaObject.method(deleteLater).access() == QMetaMethod::Private
        && QThread::staticMetaObject.method(terminate).access() == QMetaMethod::Private;
}
