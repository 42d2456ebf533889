#ifndef QXLIST_H
#define QXLIST_H

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>

// A multi-value store shared by every document of one nested view and by the outer page: each key
// holds a list of strings.
class QxList final : public QObject
{
    Q_OBJECT
public:
    explicit QxList(QObject *parent = nullptr);

public slots:
    // value: a string or an array of values; anything else counts as an empty list.
    virtual void insert(const QString &key, const QVariant &value);
    virtual QVariant get(const QString &key = QString());
    virtual void remove(const QString &key, const QVariant &value);
    virtual void remove(const QString &key);
    virtual int count(const QString &key = QString());
    virtual void clear(const QString &key = QString());
    virtual QVariant keys();

private:
    QMap<QString, QStringList> m_map;
};

#endif // QXLIST_H
