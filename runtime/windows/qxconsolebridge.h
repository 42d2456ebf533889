#ifndef QXCONSOLEBRIDGE_H
#define QXCONSOLEBRIDGE_H

#include <QObject>

class QWebFrame;
class QWebPage;

// Gives a page's console calls all their arguments on standard error: WebKit hands the embedder
// only the first argument, as text, so console.log('a', 42, {}) would print "a". A small script
// wraps the console methods of every frame, formats each argument (objects as JSON, errors with
// their stack) and passes the line here with the caller's source and line; the wrapped methods
// still reach the inspector with the arguments as they were.
class QxConsoleBridge final : public QObject
{
    Q_OBJECT
public:
    explicit QxConsoleBridge(QWebPage *page);

public slots:
    void print(const QString &level, const QString &text, const QString &source, int line);

private:
    void watch(QWebFrame *frame);
    void install(QWebFrame *frame);
};

#endif // QXCONSOLEBRIDGE_H
