// cvx-apidoc: writes the script API reference (api.md) and typings (corvanix.d.ts) from the
// meta-objects of the runtime's script objects, or checks that committed copies are current.
//   cvx-apidoc --descriptions FILE --out DIR     write DIR/api.md and DIR/corvanix.d.ts
//   cvx-apidoc --descriptions FILE --check DIR   exit 1 when they differ from what it would write

#include "apimodel.h"
#include "apiwriter.h"

#include "base/qxscriptsurface.h"
#include "base/qxtrustedorigins.h"
#include "core/qxcoreapplication.h"
#include "http/curlclient.h"
#include "process/qxwebsocket.h"
#include "spreadsheet/qxxlsx.h"
#include "spreadsheet/qxxlsxchart.h"
#include "spreadsheet/qxxlsxformat.h"
#include "windows/qxbasewin.h"
#include "windows/qxcallbackevent.h"
#include "windows/qxdialogbase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>
#include <cstdio>

namespace {

// Classes of the objects that methods hand out as a plain QObject*: registered so that the
// descriptions file can name them ("Class.method -> Class").
void registerHandedOutClasses()
{
    // Each class is registered under the spelling of its pointer type, such as "QxXlsx*".
    qRegisterMetaType<CurlClient *>("CurlClient*");
    qRegisterMetaType<QxXlsx *>("QxXlsx*");
    qRegisterMetaType<QxXlsxFormat *>("QxXlsxFormat*");
    qRegisterMetaType<QxXlsxChart *>("QxXlsxChart*");
    qRegisterMetaType<QxWebSocket *>("QxWebSocket*");
    qRegisterMetaType<QxDialogBase *>("QxDialogBase*");
    qRegisterMetaType<QWebView *>("QWebView*");
    qRegisterMetaType<QxCallBackEvent *>("QxCallBackEvent*");
}

// Prints the message with the tool's prefix to standard error and returns exit status 1, so a
// caller can write return fail(...).
int fail(const QString &text)
{
    std::fprintf(stderr, "cvx-apidoc: %s\n", qPrintable(text));
    return 1;
}

QString firstDifference(const QString &committed, const QString &generated)
{
    const QStringList a = committed.split(QLatin1Char('\n'));
    const QStringList b = generated.split(QLatin1Char('\n'));
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        if (a.value(i) != b.value(i))
            return QStringLiteral("line %1\n  committed: %2\n  generated: %3")
                .arg(i + 1)
                .arg(a.value(i), b.value(i));
    }
    return QString();
}

// Whether a script path ("Corvanix.excel.createBook()") reaches its object without arguments: each
// call on the way has an overload without parameters (a call that needs some is not made).
bool callableWithoutArguments(const ApiModel &model, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('.'));
    // Index 0 is the root name, and parts without "()" are property steps that need no check. For
    // "Corvanix.excel.createBook()" only i = 2 is checked: owner "Corvanix.excel", method
    // "createBook".
    for (int i = 1; i < parts.size(); ++i) {
        if (!parts.at(i).endsWith(QLatin1String("()")))
            continue;
        const QString owner = QStringList(parts.mid(0, i)).join(QLatin1Char('.'));
        const QString method = parts.at(i).chopped(2);
        bool found = false;
        // Any class reached under the owner path counts, and one member of that name without
        // parameters among them is enough, so overloads that take parameters do not block the
        // path.
        for (const ApiModel::Class &cls : model.classes()) {
            if (!cls.reachedAs.contains(owner))
                continue;
            for (const ApiModel::Member &member : cls.members)
                found = found || (member.name == method && member.parameters.isEmpty());
        }
        if (!found)
            return false;
    }
    return true;
}

// Differences between the names a page sees on each object it can reach and the names the model
// documents for that object's class: the script surface must be exactly the documented one.
QStringList surfaceDifferences(const ApiModel &model, QWebFrame *frame, int *checked)
{
    *checked = 0;
    QStringList differences;
    for (const ApiModel::Class &cls : model.classes()) {
        if (cls.external)
            continue;
        QString path;
        for (const QString &candidate : cls.reachedAs) {
            // The first path that starts at a root, holds no space and needs no arguments is used;
            // the "Corvanix" prefix also admits "CorvanixMe" paths. A class with no such path is
            // left unchecked.
            if (candidate.startsWith(QLatin1String("Corvanix")) && !candidate.contains(QLatin1Char(' '))
                && callableWithoutArguments(model, candidate)) {
                path = candidate;
                break;
            }
        }
        if (path.isEmpty())
            continue;
        // The script lists the enumerable names of the object and cuts each at its first "(", so
        // an entry written as a signature such as "open(QString)" counts as "open", and overloads
        // collapse into one name.
        const QVariant seen = frame->evaluateJavaScript(
            QStringLiteral("(function() { var o = %1; if (!o) return null; var names = [];"
                           " for (var k in o) names.push(k.replace(/\\(.*$/, '')); return names; })()")
                .arg(path));
        // A missing or falsy object gives null and is skipped without being counted as checked.
        if (seen.isNull())
            continue;
        ++*checked;
        const QStringList seenList = seen.toStringList();
        QSet<QString> pageNames(seenList.begin(), seenList.end());
        QSet<QString> documented;
        for (const ApiModel::Member &member : cls.members)
            documented.insert(member.name);
        // Both set differences are reported: names the page shows beyond the documented ones, and
        // documented names the page does not show.
        for (const QString &name : pageNames - documented)
            differences
                << QStringLiteral("%1 (%2) shows %3, which is not documented").arg(path, cls.name, name);
        for (const QString &name : documented - pageNames)
            differences << QStringLiteral("%1 (%2) lacks the documented %3").arg(path, cls.name, name);
    }
    // Sorted so the report does not depend on the iteration order of the sets or on the order of
    // the classes.
    differences.sort();
    return differences;
}

} // namespace

int main(int argc, char **argv)
{
    // Generation needs widgets but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web views keep their storage in a data folder: a temporary one, not the user's.
    QTemporaryDir data;
    // Set before QApplication is built, like the platform above, so that both take effect; the
    // temporary folder is removed when main returns.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    QString descriptions, out, check;
    // Options come in option-value pairs; a trailing argument without a value stays in the list
    // and makes the usage check below fail.
    while (arguments.size() >= 2) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        if (option == QLatin1String("--descriptions"))
            descriptions = value;
        else if (option == QLatin1String("--out"))
            out = value;
        else if (option == QLatin1String("--check"))
            check = value;
        else
            return fail(QStringLiteral("unknown option %1").arg(option));
    }
    // Exactly one of --out and --check is required: with both or with neither, the two isEmpty()
    // results are equal and the usage is printed.
    if (descriptions.isEmpty() || out.isEmpty() == check.isEmpty() || !arguments.isEmpty())
        return fail(QStringLiteral("usage: cvx-apidoc --descriptions FILE (--out DIR | --check DIR)"));

    ApiWriter writer;
    QString error;
    if (!writer.readDescriptions(descriptions, &error))
        return fail(error);
    // Registered after the descriptions are read and before the model is walked.
    registerHandedOutClasses();

    // The objects a page gets, built as the runtime builds them for a window.
    const QString cookies = data.filePath(QStringLiteral("cookies.dat"));
    auto *window = new QxBaseWin(true, cookies, nullptr);
    auto *root = new QxCoreApplication(window, window, cookies, QStringLiteral("Corvanix"));
    auto *dialog = new QxDialogBase(window, window, cookies, QStringLiteral("CorvanixMe"));
    ApiModel model;
    // The return table must be set before walk; returns the model cannot resolve end up in
    // unknownReturns, which only produce warnings and do not stop the run.
    model.setReturnTable(writer.returnTable());
    // Walks from the two root objects a page gets, under the names "Corvanix" and "CorvanixMe".
    model.walk({{QStringLiteral("Corvanix"), root}, {QStringLiteral("CorvanixMe"), dialog}});
    for (const QString &unknown : model.unknownReturns())
        std::fprintf(stderr,
            "cvx-apidoc: warning: %s hands out an object of a class the descriptions file does "
            "not name (\"%s -> Class\"); typed as QtObject\n",
            qPrintable(unknown), qPrintable(unknown));

    // Both texts are generated before any page is loaded; QMap keeps its keys sorted, so api.md is
    // written and compared before corvanix.d.ts.
    const QMap<QString, QString> files {{QStringLiteral("corvanix.d.ts"), writer.typings(model)},
        {QStringLiteral("api.md"), writer.reference(model)}};

    // What a trusted page of this window really sees.
    const QUrl pageUrl(QStringLiteral("http://127.0.0.1/"));
    // The page's origin is trusted so that the check sees what a trusted page of this window sees.
    QxTrustedOrigins::trust(pageUrl.toString());
    bool loaded = false;
    QObject::connect(window, &QWebView::loadFinished, [&loaded]() { loaded = true; });
    window->setHtml(QStringLiteral("<body></body>"), pageUrl);
    // Waits for loadFinished for at most 500 rounds of up to 20 ms each, about ten seconds; the
    // check goes on even when the load never finished.
    for (int round = 0; round < 500 && !loaded; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    int checked = 0;
    const QStringList surface = surfaceDifferences(model, window->page()->mainFrame(), &checked);
    // The window is deleted once its page has been inspected, before the hiding check and any
    // output.
    delete window;
    if (!QxScriptSurface::qtMembersHidden())
        return fail(QStringLiteral("Qt's own members could not be hidden from page scripts"));
    if (!surface.isEmpty()) {
        for (const QString &difference : surface)
            std::fprintf(stderr, "cvx-apidoc: %s\n", qPrintable(difference));
        return fail(QStringLiteral("the script surface differs from the documented one"));
    }

    // In --out mode both files are written and the exit status is 0 even when members lack
    // descriptions; those are only counted, with the first three names shown.
    if (!out.isEmpty()) {
        QDir().mkpath(out);
        for (auto it = files.begin(); it != files.end(); ++it) {
            // QSaveFile replaces the target only on commit, so a failed write leaves the earlier
            // file in place.
            QSaveFile file(QDir(out).filePath(it.key()));
            if (!file.open(QIODevice::WriteOnly) || file.write(it.value().toUtf8()) < 0 || !file.commit())
                return fail(QStringLiteral("cannot write %1").arg(file.fileName()));
        }
        const QStringList missing = writer.undescribed(model);
        std::printf("cvx-apidoc: %d objects, %d script names, %d without a description%s\n",
            int(model.classes().size()), model.nameCount(), int(missing.size()),
            missing.isEmpty()
                ? ""
                : qPrintable(QStringLiteral(" (%1, ...)").arg(missing.mid(0, 3).join(QStringLiteral(", ")))));
        return 0;
    }
    // In --check mode every file is compared before exiting, so each stale file is reported. A
    // file that cannot be opened reads as empty, which differs from any non-empty generated text.
    int differing = 0;
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile file(QDir(check).filePath(it.key()));
        const QString committed
            = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        if (committed == it.value())
            continue;
        ++differing;
        std::fprintf(stderr, "cvx-apidoc: %s is not what the runtime's meta-objects give, first at %s\n",
            qPrintable(file.fileName()), qPrintable(firstDifference(committed, it.value())));
    }
    // Exit status 1 when any file differs; otherwise the summary also gives how many objects were
    // checked in the page.
    if (differing) {
        std::fprintf(stderr, "cvx-apidoc: regenerate the API reference and typings with: scripts/apidoc\n");
        return 1;
    }
    std::printf("cvx-apidoc: docs are current (%d objects, %d script names; the surface of %d objects "
                "checked in a page)\n",
        int(model.classes().size()), model.nameCount(), checked);
    return 0;
}
