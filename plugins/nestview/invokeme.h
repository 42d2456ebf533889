#ifndef INVOKEME_H
#define INVOKEME_H

#include <QObject>
#include <QPointer>
#include <QVariant>

class QxMap;
class QxWebView;

// The bridge object that every document of a nested view finds as "InvokeMe": messages to the
// outer page and the view's shared stores.
class InvokeMe final : public QObject
{
    Q_OBJECT
public:
    explicit InvokeMe(QxWebView *view, QObject *parent = nullptr);

public slots:
    void postMessage(const QVariant &cmd, const QVariant &message);
    void postMessage(const QVariant &cmd);
    QObject *map();
    QString ver();

private:
    QPointer<QxWebView> m_view;
    QxMap *m_map;
};

#endif // INVOKEME_H
