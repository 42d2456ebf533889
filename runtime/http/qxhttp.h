#ifndef QXHTTP_H
#define QXHTTP_H

#include "base/cvxglobal.h"

#include <QObject>
#include <QString>
#include <QVariant>

// The root object's "http" service: makes HTTP clients and resolves host names.
class QxHttp final : public QObject
{
    Q_OBJECT
public:
    explicit QxHttp(QObject *parent = nullptr);

public slots:
    // A new CurlClient without parent: scripts keep and reuse it for the life of the process.
    QObject *createClient();
    // The addresses of host as a compact JSON array, "[]" when nothing resolves.
    QString lookupHost(const QVariant &host);
};

#endif // QXHTTP_H
