#ifndef MODULELOADER_H
#define MODULELOADER_H

#include "base/cvxglobal.h"

// Parts of the runtime whose libraries no start-up step needs (script threads on QtScript, the
// WebSocket hub on QtWebSockets, workbooks on libxlsxwriter and minizip) are built as modules
// beside the runtime library, so that a page that never uses them never maps those libraries.
// A module provides a table of functions under its name when the process loads it; the runtime
// asks for the table on first use. Programs that link a module's code directly (tests, benchmarks)
// have its table from the start and load nothing.
namespace ModuleLoader {

// Called by a module's code as the process loads it (CVX_PROVIDE_MODULE).
CVX_EXPORT void provide(const char *name, const void *table);

// The table the module lib<name>.so provides, loading it from the runtime's folder
// (platform/runtimelocation.h) on first use; null, with a line on standard error, when it cannot
// be loaded.
const void *table(const char *name);

template<typename Table>
const Table *get()
{
    return static_cast<const Table *>(table(Table::moduleName));
}

} // namespace ModuleLoader

// In a module's code: provides its table when the process loads it.
#define CVX_PROVIDE_MODULE(Table, table)                                                                     \
    namespace {                                                                                              \
    const bool moduleProvided = (ModuleLoader::provide(Table::moduleName, &table), true);                    \
    }

#endif // MODULELOADER_H
