#ifndef QXBASEWIN_H
#define QXBASEWIN_H

#include "windows/qxwebwindow.h"

// A secondary window created by the registry of dialogs.
class CVX_EXPORT QxBaseWin final : public QxWebWindow
{
    Q_OBJECT
public:
    QxBaseWin(bool ownCookieFile, const QString &cookieFilePath, QWidget *parent = nullptr);
    ~QxBaseWin() override;

    void setKey(const QString &key) { m_windowKey = key; }
    QString key() const { return m_windowKey; }

private:
    QString m_windowKey;
};

#endif // QXBASEWIN_H
