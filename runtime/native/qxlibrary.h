#ifndef QXLIBRARY_H
#define QXLIBRARY_H

#include "base/cvxglobal.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

class QLibrary;
class QWebView;

// Lets the scripts of one web view call text-in, text-out functions of a native library: a host
// program creates it, binds it to a view with initialize() and adds it to that view's pages. The
// JSON text a function returns comes back as script values, any other text as a string.
class CVX_EXPORT QxLibrary : public QObject
{
    Q_OBJECT
public:
    explicit QxLibrary(QObject *parent = nullptr);
    ~QxLibrary() override;

    void initialize(QWebView *view);

public slots:
    // Loads the library once per object: any later load is refused, also after unload.
    virtual bool load(const QString &dllPath);
    // Calls `const char *functionName(const char *param)`; 0 without view, library or export.
    virtual QVariant exec(const QString &functionName, const QVariant &param);
    virtual QVariant exec(const QString &functionName, const QVariant &param, const QString &encode);
    virtual bool unload();

private:
    QPointer<QWebView> m_view;
    QPointer<QLibrary> m_library;
};

#endif // QXLIBRARY_H
