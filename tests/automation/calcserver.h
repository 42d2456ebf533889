#ifndef CALCSERVER_H
#define CALCSERVER_H

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariant>

// A sub-object the calculator hands out by path.
class CalcMemory final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.corvanix.test.Memory")
public slots:
    double recall() const { return m_value; }
    void store(double value) { m_value = value; }

private:
    double m_value = 7;
};

// The test server: a method without arguments, one taking an array, a property, a signal, a
// method answering with a sub-object's path, and misbehaving methods for the failure cases.
class Calculator final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.corvanix.test.Calc")
    Q_PROPERTY(double total READ total WRITE setTotal)
    Q_PROPERTY(QDBusObjectPath memoryPath READ memory)
public:
    double total() const { return m_total; }
    void setTotal(double total) { m_total = total; }

public slots:
    double answer() const { return 42; }
    double sum(const QVariantList &values);
    int count(const QVariantList &values) const { return values.size(); }
    QString echo(const QString &text) const { return text; }
    QDBusObjectPath memory();
    QVariantMap nested() const;
    QList<QStringList> rows() const { return {{"a", "b"}, {"c"}}; }
    // A reply as large as the caller asks (up to 64 MiB): a peer that floods its callers.
    QByteArray blob(int size) const { return QByteArray(qBound(0, size, 64 << 20), 'x'); }
    QStringList words(int count) const
    {
        QStringList words;
        for (int i = qBound(0, count, 8 << 20); i > 0; --i)
            words.append(QStringLiteral("seventy"));
        return words;
    }
    void crash();
    void hang();

signals:
    void totalChanged(double total);

private:
    double m_total = 0;
    CalcMemory *m_memory = nullptr;
    QDBusObjectPath m_memoryPath;
};

#endif // CALCSERVER_H
