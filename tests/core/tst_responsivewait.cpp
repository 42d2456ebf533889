// A window closed while its page waits inside a synchronous call: by page script or by the window
// manager, during each kind of wait (file service, HTTP client, script thread). The close must come
// after the call has returned its value, never under it.

#include "pagefixture.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebView>
#include <QWindow>
#include <sys/stat.h>
#include <xcb/xcb.h>

namespace {

// Sends WM_DELETE_WINDOW to a window from a connection of its own, as a window manager does when
// the user clicks a window's close button.
bool sendDeleteWindow(quint32 window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    xcb_disconnect(connection);
    return true;
}

// Tells whether a window's platform window has been asked to close.
class CloseSeen final : public QObject
{
public:
    bool seen = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        seen = seen || event->type() == QEvent::Close;
        return false;
    }
};

// An HTTP peer that holds each request until told to answer.
class HeldServer final : public QObject
{
public:
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    bool hasRequest() const { return !m_sockets.isEmpty(); }
    HeldServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_sockets.append(socket);
        });
    }
    void answer(const QByteArray &body)
    {
        for (QTcpSocket *socket : m_sockets) {
            if (!socket)
                continue;
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        }
    }

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace

class ResponsiveWaitTest : public QObject
{
    Q_OBJECT
private slots:
    void closeDuringWait_data();
    void closeDuringWait();
    void deleteLaterDuringWait();
};

void ResponsiveWaitTest::closeDuringWait_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("closer");
    for (const char *kind : {"file", "http", "thread"}) {
        for (const char *closer : {"script", "window manager"})
            QTest::addRow("%s, %s", kind, closer) << QString(kind) << QString(closer);
    }
}

void ResponsiveWaitTest::closeDuringWait()
{
    QFETCH(QString, kind);
    QFETCH(QString, closer);
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    HeldServer server;
    QVERIFY(server.listen());

    auto page = std::make_unique<PageFixture>();
    QVERIFY(page->loadHtml("<body><input id=name value=typed><textarea>notes</textarea></body>"));
    page->view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(page->view()));
    QPointer<QWebView> view = page->view();
    const quint32 id = quint32(view->winId());

    // Closes the window once the page waits, then checks it is still there and lets the wait end.
    // Timers of this row only: they must not outlive it when the wait ends early.
    bool aliveAfterClose = false;
    QTimer closeTimer, releaseTimer;
    releaseTimer.setSingleShot(true);
    // The window manager's message is sent again until it has arrived: now and then the X server
    // drops a client message sent to a window that has just been mapped.
    CloseSeen closeSeen;
    view->windowHandle()->installEventFilter(&closeSeen);
    connect(&closeTimer, &QTimer::timeout, [&]() {
        if (closer == QLatin1String("script")) {
            closeTimer.stop();
            page->js("CorvanixMe.close()");
        } else if (closeSeen.seen) {
            closeTimer.stop();
        } else {
            QVERIFY(sendDeleteWindow(id));
        }
    });
    connect(&releaseTimer, &QTimer::timeout, [&]() {
        aliveAfterClose = !view.isNull() && view->isVisible();
        if (kind == QLatin1String("file")) {
            QFile writer(fifo);
            if (writer.open(QIODevice::WriteOnly))
                writer.write("from the pipe");
        } else if (kind == QLatin1String("http")) {
            server.answer("from the peer");
        }
    });
    closeTimer.start(150);
    releaseTimer.start(900);

    QString call;
    QVariant expected;
    if (kind == QLatin1String("file")) {
        call = QStringLiteral("Corvanix.file.readString('%1', 'UTF-8')").arg(fifo);
        expected = QStringLiteral("from the pipe");
    } else if (kind == QLatin1String("http")) {
        call
            = QStringLiteral("(function() { var c = Corvanix.http.createClient(); "
                             "return c.get('http://127.0.0.1:%1/held') ? c.getContent() : c.getError(); })()")
                  .arg(server.port());
        expected = QStringLiteral("from the peer");
    } else {
        // Closing the window aborts the endless evaluation: the call answers no value.
        call = QStringLiteral("String(Corvanix.thread.evaluate('while (true) {}'))");
        expected = QStringLiteral("null");
    }
    QCOMPARE(page->js(QStringLiteral("window.result = %1; window.result").arg(call)), expected);
    if (kind != QLatin1String("thread"))
        QVERIFY(aliveAfterClose);
    // The close the page's wait held back follows now.
    QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), 10000);
}

void ResponsiveWaitTest::deleteLaterDuringWait()
{
    // An object handed to deleteLater() while the GUI thread waits goes after the wait.
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto page = std::make_unique<PageFixture>();
    QVERIFY(page->loadHtml("<body>wait</body>"));
    QPointer<QObject> victim = new QObject;
    bool aliveInWait = false;
    QTimer::singleShot(100, victim, [&]() { victim->deleteLater(); });
    QTimer release;
    release.setSingleShot(true);
    release.start(500);
    connect(&release, &QTimer::timeout, [&]() {
        aliveInWait = !victim.isNull();
        QFile writer(fifo);
        if (writer.open(QIODevice::WriteOnly))
            writer.write("x");
    });
    QCOMPARE(page->js(QStringLiteral("Corvanix.file.readString('%1', 'UTF-8')").arg(fifo)), QVariant("x"));
    QVERIFY(aliveInWait);
    QTRY_VERIFY(victim.isNull());
}

QTEST_MAIN(ResponsiveWaitTest)
#include "tst_responsivewait.moc"
