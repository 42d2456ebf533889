/*
 * Wraps the page's console so that every call reaches standard error with all its arguments,
 * formatted. The constructor watches the main frame and every frame created later. Each time a
 * frame gets a fresh script window object, install() exposes this object under a global name and
 * runs the wrapper script. The wrapper captures that name and deletes it, then forwards each
 * console call to print() with its level, text, source and line. The bridge is a child of the
 * page, so it lives as long as the page does.
 */
#include "windows/qxconsolebridge.h"

#include "base/qxdevsettings.h"
#include "base/qxscriptsurface.h"

#include <QWebFrame>
#include <QWebPage>

namespace {
// The wrapper script reads and deletes this same literal name, so the two must change together.
const char bridgeName[] = "__corvanixConsole";

// Runs in each frame before its own scripts. The bridge object is taken into the closure and its
// global name deleted, so page scripts see only the console they know.
const char wrapperScript[] = R"JS((function (bridge) {
  try { delete window.__corvanixConsole; } catch (e) {}
  if (!bridge || !window.console) return;
  function describe(value) {
    if (typeof value === 'string') return value;
    if (value === undefined) return 'undefined';
    if (value instanceof Error)
      return String(value) + (value.stack ? '\n    ' + String(value.stack).split('\n').join('\n    ') : '');
    if (typeof value === 'function') return 'function ' + (value.name || '') + '()';
    if (typeof value !== 'object' || value === null) return String(value);
    if (typeof Node !== 'undefined' && value instanceof Node)
      return value.outerHTML ? value.outerHTML.slice(0, 200) : value.nodeName;
    var seen = [];
    try {
      var text = JSON.stringify(value, function (key, item) {
        if (typeof item === 'function') return '[function]';
        if (item && typeof item === 'object') {
          if (seen.indexOf(item) >= 0) return '[circular]';
          seen.push(item);
        }
        return item;
      });
      return text === undefined ? String(value) : text;
    } catch (e) {
      return String(value);
    }
  }
  // The stack's first lines are this function and the wrapper; the caller is the first of the
  // rest with a place ("name@url:line:column", "url:line:column" for an anonymous function; native
  // frames have none).
  function caller() {
    var lines = String(new Error().stack || '').split('\n');
    for (var i = 2; i < lines.length; ++i) {
      var match = /^(?:[^@\/]*@)?(.+):(\d+):\d+$/.exec(lines[i]);
      if (match) return [match[1], Number(match[2])];
    }
    return ['', 0];
  }
  var levels = { log: 'log', info: 'info', warn: 'warning', error: 'error', debug: 'debug' };
  Object.keys(levels).forEach(function (name) {
    var original = console[name];
    console[name] = function () {
      try {
        var parts = [];
        for (var i = 0; i < arguments.length; ++i) parts.push(describe(arguments[i]));
        var where = caller();
        bridge.print(levels[name], parts.join(' '), where[0], where[1]);
      } catch (e) {}
      if (typeof original === 'function') return original.apply(console, arguments);
    };
  });
})(window.__corvanixConsole);)JS";
} // namespace

QxConsoleBridge::QxConsoleBridge(QWebPage *page)
    : QObject(page)
{
    watch(page->mainFrame());
    // The main frame already exists, so it is watched directly. Frames created later are watched
    // as they appear.
    connect(page, &QWebPage::frameCreated, this, &QxConsoleBridge::watch);
}

void QxConsoleBridge::watch(QWebFrame *frame)
{
    // The signal fires for each new document in the frame, before that document's scripts run, so
    // every load gets a fresh wrapper. The frame pointer is captured by the lambda.
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, [this, frame]() { install(frame); });
}

void QxConsoleBridge::install(QWebFrame *frame)
{
    QxScriptSurface::hideQtMembers();
    // With QtOwnership, the script engine never deletes the bridge; it stays owned by its parent
    // page.
    frame->addToJavaScriptWindowObject(QLatin1String(bridgeName), this, QWebFrame::QtOwnership);
    frame->evaluateJavaScript(QLatin1String(wrapperScript));
}

// Called from script as bridge.print(level, text, source, line). The level is one of log, info,
// warning, error or debug. When the stack shows no caller with a place, source is empty and line
// is 0.
void QxConsoleBridge::print(const QString &level, const QString &text, const QString &source, int line)
{
    QxDevSettings::printConsoleMessage(source, line, level, text);
}
