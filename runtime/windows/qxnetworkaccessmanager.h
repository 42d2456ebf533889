#ifndef QXNETWORKACCESSMANAGER_H
#define QXNETWORKACCESSMANAGER_H

#include "base/cvxglobal.h"

#include <QNetworkAccessManager>
#include <QStringList>

// A window's network access: refuses local files that do not exist and every request whose URL
// contains a registered intercept trait.
class QxNetworkAccessManager final : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit QxNetworkAccessManager(QObject *parent = nullptr);

    QStringList traits() const { return m_traits; }

public slots:
    void insertIntercept(const QString &trait);
    void removeIntercept(const QString &trait);
    void clearIntercept();

protected:
    QNetworkReply *createRequest(
        Operation op, const QNetworkRequest &request, QIODevice *outgoingData = nullptr) override;

private:
    QStringList m_traits;
};

#endif // QXNETWORKACCESSMANAGER_H
