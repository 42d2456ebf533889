#ifndef CLIBCURLCALLBACKEX_H
#define CLIBCURLCALLBACKEX_H

#include "base/cvxglobal.h"

#include <QObject>

// Carries transfer progress from inside a transfer to the thread that owns the client.
// It lives on the creating (GUI) thread; the client queues what it emits.
class CLibcurlCallbackEx final : public QObject
{
    Q_OBJECT
public:
    explicit CLibcurlCallbackEx(QObject *parent = nullptr);

signals:
    void onProgress(double dTotal, double dLoaded);
};

#endif // CLIBCURLCALLBACKEX_H
