// The package check: whatever it accepts, Qt can register and walk without harm.
#include "fuzzinput.h"
#include "process/qxresourcecheck.h"

#include <QDirIterator>
#include <QFile>
#include <QResource>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput::ensureApplication();
    const QByteArray resource = FuzzInput::bytes(data, size);
    // Only data the check accepts goes on to Qt; the rest returns early.
    if (!QxResourceCheck::isValid(resource))
        return 0;
    // Qt reads the registered tree in place without copying it, so the tree is unregistered before
    // resource goes out of scope.
    const auto *tree = reinterpret_cast<const uchar *>(resource.constData());
    if (!QResource::registerResource(tree, QStringLiteral("/fuzz")))
        return 0;
    // Every entry, subdirectories included, is visited and each file read, so Qt walks and unpacks
    // the whole tree.
    QDirIterator walk(QStringLiteral(":/fuzz"), QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        QFile file(walk.next());
        if (file.open(QIODevice::ReadOnly))
            file.readAll();
    }
    QResource::unregisterResource(tree, QStringLiteral("/fuzz"));
    return 0;
}
