#ifndef RUNTIMELOCATION_H
#define RUNTIMELOCATION_H

#include <QString>

// Where the runtime's code lies: libcvx, or a program built from the runtime's objects (tests,
// benchmarks). Modules lie in its folder, and shared sections are told apart by it.
namespace RuntimeLocation {

// The path of the file holding the runtime's code, as the dynamic loader names it; empty when it
// cannot tell.
QString file();

// The folder of that file.
QString folder();

} // namespace RuntimeLocation

#endif // RUNTIMELOCATION_H
