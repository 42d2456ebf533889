// libcurl is loaded on the first HTTP request, not with the runtime: a page that makes none never
// maps it, and the first request loads it and works.

#include "pagefixture.h"
#include "platform/curlloader.h"
#include "processmaps.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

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
    QCOMPARE(cvxtest::mappedFiles(QStringLiteral("libcurl")), QStringList());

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
    QVERIFY(!cvxtest::mappedFiles(QStringLiteral("libcurl")).isEmpty());
}

QTEST_MAIN(TestCurlLoader)
#include "tst_curlloader.moc"
