// The baseline: a bare QtWebKit program that shows a page in a frameless view and, like Corvanix
// with CORVANIX_SCREENSHOT set, prints when the page has loaded (monotonic clock), saves the window
// as PNG one second later and quits.
//   bench_bare_webkit page.html shot.png [WIDTHxHEIGHT [translucent]]   (window size default 760x480)
// "translucent" gives the window Qt::WA_TranslucentBackground, the background attribute Corvanix's
// windows have unless started with -nosystem.
#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebView>
#include <cstdio>
#include <time.h>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 3)
        return 2;
    const QString shot = QString::fromLocal8Bit(argv[2]);
    QWebView view;
    if (argc > 4 && qstrcmp(argv[4], "translucent") == 0)
        view.setAttribute(Qt::WA_TranslucentBackground);
    view.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    QObject::connect(&view, &QWebView::loadFinished, [&view, shot]() {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first page loaded at %.3f ms (monotonic clock)\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6);
        std::fflush(stdout);
        QTimer::singleShot(1000, &view, [&view, shot]() {
            view.grab().save(shot, "PNG");
            QApplication::quit();
        });
    });
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    const QStringList size = argc > 3 ? QString::fromLatin1(argv[3]).split(QLatin1Char('x')) : QStringList();
    view.resize(size.size() == 2 ? size.at(0).toInt() : 760, size.size() == 2 ? size.at(1).toInt() : 480);
    view.show();
    return application.exec();
}
