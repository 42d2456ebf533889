#ifndef QXOPTION_H
#define QXOPTION_H

#include "base/cvxglobal.h"

#include <QObject>
#include <QString>

// The configuration provider: every fixed setting of the system, computed anew on each call.
class QxOption final : public QObject
{
    Q_OBJECT
public:
    enum ConfigType {
        WindowTitle = 0,
        CookieFile = 1,
        StoragePath = 2,
        RootObjectName = 3,
        WindowObjectName = 4,
        MainWindowKey = 5,
        WidgetName = 6,
        WindowStyleSheet = 7,
        Empty8 = 8,
        SystemKey = 9,
        PackageKeyA = 10,
        PackageKeyB = 11,
        ResourceDatPath = 12,
        PackStartUrl = 13,
        Empty14 = 14,
        LocalStartPage = 15,
        LibraryFileName = 16,
        DateTimeFormat = 17,
    };
    Q_ENUM(ConfigType)

    explicit QxOption(QObject *parent = nullptr);

    // The process-wide configuration object, for objects created without one handed in.
    static QxOption *global();

    // The environment variable that overrides the built-in system key.
    static constexpr const char *systemKeyVariable = "CORVANIX_SYSTEM_KEY";

public slots:
    QString getConfig(int config);
    QString toString(const char *strChar);
    QString toUtf8String(const char *strChar);

    QString getQrcStart();
    QString getResourceDatFileName();
    QString getStartResourceDat();
    QString getStartResourceFileName();
    QString getStartResourceCache();
    QString getResourceIcudtName();
    QString getStartUrl();

private:
    static QString dataLocation();
    static QString programDirectory();
};

#endif // QXOPTION_H
