// A second process for the tests: answers slot, mutex and machine requests given as JSON lines on
// standard input, one JSON line per request, or hosts a WebSocket hub ("hub <port>").
#include "platform/namedmutex.h"
#include "process/qxdataseg.h"
#include "process/qxmachine.h"
#include "process/qxwebsocket.h"
#include "slotfamily.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Compact JSON keeps each answer on one line, the unit the driver splits on, and the flush sends
// it at once because the driver blocks until it arrives.
void reply(const QJsonObject &object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Answers requests until a quit request or the end of standard input, then returns 0. The segment
// accessor, the held mutexes and the machine live across requests, so a value set by one request
// is read by the next, and a mutex stays held until it is released.
int serveRequests()
{
    QxDataSeg seg;
    QMap<QString, std::shared_ptr<NamedMutex>> mutexes;
    std::unique_ptr<QxMachine> machine;
    // The first line out announces readiness along with the process id; the driver's start waits
    // for it.
    reply({{QStringLiteral("ready"), int(getpid())}});
    std::string line;
    while (std::getline(std::cin, line)) {
        // A line that is not a JSON array yields an empty array, so its command is empty and it
        // gets the unknown-request answer.
        const QJsonArray request = QJsonDocument::fromJson(QByteArray::fromStdString(line)).array();
        const QString command = request.at(0).toString();
        if (command == QLatin1String("set")) {
            writeSlot(seg, request.at(1).toString(), request.at(2).toInt(), request.at(3).toString());
            reply({{QStringLiteral("done"), true}});
        } else if (command == QLatin1String("get")) {
            reply(
                {{QStringLiteral("value"), readSlot(seg, request.at(1).toString(), request.at(2).toInt())}});
        } else if (command == QLatin1String("hammer")) {
            // Alternates two uniform values ('A' and 'B' repeated count times) for ms milliseconds,
            // or until the stop file (if named) exists.
            const QString family = request.at(1).toString();
            const int index = request.at(2).toInt();
            const QString values[] = {QString(request.at(3).toInt(), QLatin1Char('A')),
                QString(request.at(3).toInt(), QLatin1Char('B'))};
            // A request without a sixth element gives an empty name, and then only the time limit
            // ends the loop.
            const QString stopFile = request.at(5).toString();
            QElapsedTimer timer;
            timer.start();
            int writes = 0;
            while (timer.elapsed() < request.at(4).toInt()) {
                // The file is looked for only every sixteenth write, starting with write 0, which
                // keeps the check cheap next to the writes.
                if (!stopFile.isEmpty() && writes % 16 == 0 && QFile::exists(stopFile))
                    break;
                // Even counts write the 'A' value and odd counts the 'B' value.
                writeSlot(seg, family, index, values[writes++ % 2]);
            }
            reply({{QStringLiteral("writes"), writes}});
        } else if (command == QLatin1String("mutex-create")) {
            const QString name = request.at(1).toString();
            std::shared_ptr<NamedMutex> mutex = NamedMutex::create(name);
            // The map keeps this process's holder alive until a release request removes it.
            if (mutex)
                mutexes.insert(name, mutex);
            reply({{QStringLiteral("value"), bool(mutex)}});
        } else if (command == QLatin1String("mutex-exists")) {
            reply({{QStringLiteral("value"), NamedMutex::exists(request.at(1).toString())}});
        } else if (command == QLatin1String("mutex-release")) {
            mutexes.remove(request.at(1).toString());
            reply({{QStringLiteral("done"), true}});
        } else if (command == QLatin1String("machine")) {
            // Built only on first use, with no parent.
            if (!machine)
                machine = std::make_unique<QxMachine>(nullptr);
            reply({{QStringLiteral("value"), machine->queryDrive(request.at(1).toInt())}});
        } else if (command == QLatin1String("quit")) {
            break;
        } else {
            reply({{QStringLiteral("error"), QStringLiteral("unknown request")}});
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("hub")) {
        QxWebSocket hub(arguments.at(2).toInt());
        if (!hub.status())
            return 1;
        // The hub works through the event loop, which the request loop never runs.
        return app.exec();
    }
    return serveRequests();
}
