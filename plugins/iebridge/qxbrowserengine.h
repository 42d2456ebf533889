#ifndef QXBROWSERENGINE_H
#define QXBROWSERENGINE_H

class QObject;

// The library that holds the browser widget and links the browser engine. The plug-in library
// itself stays small (the page factories load it for any page that needs plug-in data) and loads
// this one from the plug-in folder when the first widget is made. It is a plain shared library,
// no Qt plug-in: the factories' scans read no metadata in it and never load it.
namespace QxBrowserEngine {
constexpr char libraryName[] = "qiebridgeengine";
// extern "C" QObject *<createSymbol>(): a new browser widget without parent.
constexpr char createSymbol[] = "cvxCreateWebBrowser";
using Create = QObject *(*)();
} // namespace QxBrowserEngine

#endif // QXBROWSERENGINE_H
