/*
 * Keeps one process-wide registry of module tables under a recursive lock. provide() stores a
 * table by name. table() answers from the registry, or else loads lib<name>.so from the runtime
 * folder once; the module's load-time provide() fills the entry that the lookup then reads.
 */
#include "platform/moduleloader.h"

#include "platform/runtimelocation.h"

#include <QFile>
#include <cstdio>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Registry
{
    // Recursive: loading a module runs its provide() while table() holds the lock.
    std::recursive_mutex lock;
    std::map<std::string, const void *> tables;
    std::map<std::string, bool> attempted;
};

Registry &registry()
{
    // As a function-local static it is built on first call, so a provide() running during a
    // module's static initialisation finds it ready.
    static Registry instance;
    return instance;
}

} // namespace

void ModuleLoader::provide(const char *name, const void *table)
{
    Registry &modules = registry();
    const std::lock_guard<std::recursive_mutex> guard(modules.lock);
    modules.tables[name] = table;
}

const void *ModuleLoader::table(const char *name)
{
    Registry &modules = registry();
    const std::lock_guard<std::recursive_mutex> guard(modules.lock);
    const auto found = modules.tables.find(name);
    if (found != modules.tables.end())
        return found->second;
    // One attempt per module: a missing module is reported once, not on every call.
    if (modules.attempted[name])
        return nullptr;
    // Set before dlopen, so neither a failed load nor a library lacking this table is tried again.
    modules.attempted[name] = true;
    const QByteArray path = QFile::encodeName(
        RuntimeLocation::folder() + QStringLiteral("/lib%1.so").arg(QString::fromLatin1(name)));
    if (!dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL)) {
        std::fprintf(stderr, "Corvanix: the module %s could not be loaded (%s)\n", name, dlerror());
        return nullptr;
    }
    // dlopen has run the module's static initialisers, so a matching module has stored its table
    // by now.
    const auto loaded = modules.tables.find(name);
    if (loaded == modules.tables.end()) {
        std::fprintf(stderr, "Corvanix: %s is not the module %s\n", path.constData(), name);
        return nullptr;
    }
    return loaded->second;
}
