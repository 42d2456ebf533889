// libcurl is loaded on the first HTTP request, not with the runtime: a page that makes none never
// maps it, and the first request loads it and works.

#include "pagefixture.h"
#include "platform/curlloader.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
// The libraries of the process whose file names hold text.
QStringList mappedLibraries(const QString &text)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (line.contains('/') && path.contains(text) && !found.contains(path))
            found << path;
    }
    return found;
}
} // namespace

class TestCurlLoader : public QObject
{
    Q_OBJECT

private slots:
    void pageWithoutRequestsNeverMapsLibcurl();
};

void TestCurlLoader::pageWithoutRequestsNeverMapsLibcurl()
{
    PageFixture page;
    QVERIFY(page.loadHtml(QStringLiteral("<html><body><form><input id=name value=x></form></body></html>")));
    // A page that uses windows, files, workbooks, ciphers and an HTTP client object it never sends on.
    QCOMPARE(page.js(QStringLiteral("var client = Corvanix.http.createClient();"
                                    "client.setTimeout(5);"
                                    "var book = Corvanix.excel.createBook();"
                                    "book.write(1, 1, document.getElementById('name').value);"
                                    "[typeof client, Corvanix.dialogs.count() >= 0, book.read(1, 1),"
                                    " Corvanix.file.isExits('/nonexistent/file')].join(',')")),
        QVariant("object,true,x,false"));
    QVERIFY(!CurlLoader::isLoaded());
    QCOMPARE(mappedLibraries(QStringLiteral("libcurl")), QStringList());

    // The first request loads it, and the request works.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, &server, [&server]() {
        QTcpSocket *socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket]() {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
            socket->disconnectFromHost();
        });
    });
    QCOMPARE(page.js(QStringLiteral("client.get('http://127.0.0.1:%1/') ; client.getContent()")
                         .arg(server.serverPort())),
        QVariant("hello"));
    QVERIFY(CurlLoader::isLoaded());
    QVERIFY(!mappedLibraries(QStringLiteral("libcurl")).isEmpty());
}

QTEST_MAIN(TestCurlLoader)
#include "tst_curlloader.moc"
