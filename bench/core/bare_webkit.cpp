// The baseline: a bare QtWebKit program that shows a page in a frameless view and quits when it
// has loaded.
#include <QApplication>
#include <QUrl>
#include <QWebView>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    QWebView view;
    view.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    QObject::connect(&view, &QWebView::loadFinished, &application, &QApplication::quit);
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    view.resize(760, 480);
    view.show();
    return application.exec();
}
