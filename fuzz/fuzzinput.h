#ifndef FUZZINPUT_H
#define FUZZINPUT_H

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The fuzz input as bytes, and written to a file of this process for readers that take a path.
namespace FuzzInput {

QByteArray bytes(const uint8_t *data, size_t size);
// Rewrites one file per process with the input and returns its path.
QString file(const uint8_t *data, size_t size);
// A QCoreApplication for code that needs one (created once).
void ensureApplication();

} // namespace FuzzInput

#endif // FUZZINPUT_H
