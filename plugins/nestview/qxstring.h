#ifndef QXSTRING_H
#define QXSTRING_H

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

// A single-value store shared by every document of one nested view and by the outer page.
class QxString final : public QObject
{
    Q_OBJECT
public:
    explicit QxString(QObject *parent = nullptr);

public slots:
    void insert(const QString &key, const QString &value);
    QVariant get(const QString &key);
    bool has(const QString &key);
    void remove(const QString &key);
    int count();
    void clear();
    QVariant keys();

private:
    QMap<QString, QString> m_map;
};

#endif // QXSTRING_H
