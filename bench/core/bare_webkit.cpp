// The baseline: a bare QtWebKit program that shows a page in a frameless view and, like Corvanix
// with CORVANIX_SCREENSHOT set, saves the window as PNG one second after the page has loaded and quits.
#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebView>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 3)
        return 2;
    const QString shot = QString::fromLocal8Bit(argv[2]);
    QWebView view;
    view.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    QObject::connect(&view, &QWebView::loadFinished, [&view, shot]() {
        QTimer::singleShot(1000, &view, [&view, shot]() {
            view.grab().save(shot, "PNG");
            QApplication::quit();
        });
    });
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    view.resize(760, 480);
    view.show();
    return application.exec();
}
