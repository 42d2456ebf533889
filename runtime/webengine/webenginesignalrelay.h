#ifndef WEBENGINESIGNALRELAY_H
#define WEBENGINESIGNALRELAY_H

#include <QMetaMethod>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <vector>

// Receives any signal of any object through slots it makes up at run time (one per connection)
// and hands the signal's arguments on as variants.
class WebEngineSignalRelay : public QObject
{
public:
    using Handler
        = std::function<void(QObject *sender, const QMetaMethod &signal, const QVariantList &arguments)>;

    WebEngineSignalRelay(Handler handler, QObject *parent);
    bool relay(QObject *sender, const QMetaMethod &signal);
    int qt_metacall(QMetaObject::Call call, int id, void **arguments) override;

private:
    struct Source
    {
        QObject *sender;
        QMetaMethod signal;
    };
    Handler m_handler;
    std::vector<Source> m_sources;
};

#endif // WEBENGINESIGNALRELAY_H
