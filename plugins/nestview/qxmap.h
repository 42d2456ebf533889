/*
 * Declares the holder of a bridge's list and string stores, kept through weak pointers so that a
 * deleted store reads as null.
 */
#ifndef QXMAP_H
#define QXMAP_H

#include <QObject>
#include <QPointer>

class QxList;
class QxString;

// The stores of one bridge object.
class QxMap final : public QObject
{
    Q_OBJECT
public:
    explicit QxMap(QObject *parent = nullptr);
    ~QxMap() override;

public slots:
    QObject *list();
    QObject *string();

private:
    QPointer<QxList> m_list;
    QPointer<QxString> m_string;
};

#endif // QXMAP_H
