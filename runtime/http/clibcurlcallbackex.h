#ifndef CLIBCURLCALLBACKEX_H
#define CLIBCURLCALLBACKEX_H

#include "base/cvxglobal.h"

#include <QObject>

// Carries transfer progress from a client's worker thread to the thread that owns the client.
// It lives on the creating (GUI) thread, so its signal is queued across the thread boundary.
class CLibcurlCallbackEx final : public QObject
{
    Q_OBJECT
public:
    explicit CLibcurlCallbackEx(QObject *parent = nullptr);

signals:
    void onProgress(double dTotal, double dLoaded);
};

#endif // CLIBCURLCALLBACKEX_H
