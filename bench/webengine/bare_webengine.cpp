// The anchor: a bare Qt WebEngine program that shows a page in a 1024 x 720 window and quits once
// it has loaded, printing READY on standard error.
//   bench_bare_webengine page.html

#include <QApplication>
#include <QDir>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    QWebEngineView view;
    view.resize(1024, 720);
    QObject::connect(&view, &QWebEngineView::loadFinished, &application, []() {
        std::fprintf(stderr, "READY\n");
        QApplication::quit();
    });
    view.setUrl(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1]), QDir::currentPath()));
    view.show();
    return application.exec();
}
