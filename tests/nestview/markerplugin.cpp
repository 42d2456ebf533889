// A Qt plug-in of another interface whose code leaves a mark as soon as it runs: loading the
// library writes the file named by CVX_MARKER_FILE, and so does instantiating its root object.

#include <QFile>
#include <QObject>
#include <QtPlugin>

namespace {

void leaveMark(const char *what)
{
    QFile marker(QString::fromLocal8Bit(qgetenv("CVX_MARKER_FILE")));
    if (!marker.fileName().isEmpty() && marker.open(QIODevice::Append))
        marker.write(QByteArray(what) + '\n');
}

struct MarkOnLoad
{
    MarkOnLoad() { leaveMark("loaded"); }
} markOnLoad;

} // namespace

class MarkerPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.NotAPagePlugin")
public:
    MarkerPlugin() { leaveMark("instantiated"); }
};

#include "markerplugin.moc"
