// cvx-pack: packs an application into the scrambled package that libcvx carries and registers at
// start-up ("qrc:/Corvanix/main.html" is the start page inside it).

#include "packer.h"

#include "base/qxoption.h"
#include "cvxkeys.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Packs an application folder (its files below the resource prefix) or a .qrc file into the\n"
        "scrambled package member that libcvx carries. The keys are those of this build.");
    parser.addHelpOption();
    parser.addPositionalArgument("input", "the application folder, or a .qrc file");
    parser.addPositionalArgument("output", "the package member to write");
    // The default rcc comes from CVX_RCC_PATH, fixed when this tool is built.
    const QCommandLineOption rcc("rcc", "the Qt resource compiler to use", "path", CVX_RCC_PATH);
    // With the default prefix, a folder's main.html ends up at qrc:/Corvanix/main.html, the start
    // page inside the package.
    const QCommandLineOption prefix("prefix", "resource prefix of a folder's files", "prefix", "/Corvanix");
    const QCommandLineOption exclude(
        "exclude", "a file of the folder to leave out (repeatable)", "relative path");
    parser.addOptions({rcc, prefix, exclude});
    parser.process(application);
    const QStringList positional = parser.positionalArguments();
    // showHelp prints the help and exits with status 2, so nothing below runs without exactly one
    // input and one output.
    if (positional.size() != 2)
        parser.showHelp(2);

    QString error;
    const QByteArray resource = Packer::resourceOf(
        positional.at(0), parser.value(rcc), parser.value(prefix), parser.values(exclude), &error);
    // An empty resource is how resourceOf reports failure, and error then holds the reason.
    if (resource.isEmpty()) {
        std::fprintf(stderr, "cvx-pack: %s\n", qPrintable(error));
        return 1;
    }
    QxOption option;
    // The first configured key becomes the packer's keyB, used for the outer layer of each piece,
    // and the second becomes keyC for the inner layer; the byte keys are build constants.
    const Packer packer(option.getConfig(QxOption::PackageKeyA), option.getConfig(QxOption::PackageKeyB),
        CVX_PACKAGE_BYTE_KEY_A, CVX_PACKAGE_BYTE_KEY_B);
    QSaveFile output(positional.at(1));
    // QSaveFile replaces the output only on a successful commit, so a failed run does not leave a
    // partial package.
    if (!output.open(QIODevice::WriteOnly) || output.write(packer.pack(resource)) < 0 || !output.commit()) {
        std::fprintf(stderr, "cvx-pack: cannot write %s\n", qPrintable(positional.at(1)));
        return 1;
    }
    return 0;
}
