/*
 * Asks the dynamic loader, through dladdr on a function of this file, which loaded object holds
 * it, and takes that path's folder.
 */
#include "platform/runtimelocation.h"

#include <QFileInfo>
#include <dlfcn.h>

QString RuntimeLocation::file()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void *>(&RuntimeLocation::file), &info) && info.dli_fname)
        return QString::fromLocal8Bit(info.dli_fname);
    return QString();
}

QString RuntimeLocation::folder()
{
    const QString path = file();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}
