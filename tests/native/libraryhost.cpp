// A host program of libcvx, as an embedding application writes it: binds a native-library object
// to its web view and lets the view's page call it. Evaluates each argument as page script, each
// with a fresh object as "lib", and prints the JSON of its value, one line each.

#include "native/qxlibrary.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWebView view;
    QWebFrame *frame = view.page()->mainFrame();
    view.setHtml(QStringLiteral("<body>host</body>"));
    QTextStream out(stdout);
    for (int i = 1; i < argc; ++i) {
        auto *library = new QxLibrary(&app);
        library->initialize(&view);
        frame->addToJavaScriptWindowObject(QStringLiteral("lib"), library);
        // A global evaluation, so declarations of one argument serve the next.
        const QString code = QString::fromLocal8Bit(argv[i]);
        const QString quoted
            = QString::fromUtf8(QJsonDocument(QJsonArray {code}).toJson(QJsonDocument::Compact));
        const QVariant value = frame->evaluateJavaScript(
            QStringLiteral("String(JSON.stringify((0, eval)(%1[0])))").arg(quoted));
        out << value.toString() << '\n';
    }
    return 0;
}
