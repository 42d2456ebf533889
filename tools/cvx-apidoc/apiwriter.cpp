#include "apiwriter.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

namespace {
const char regenerate[] = "scripts/apidoc";

bool isIdentifier(const QString &name)
{
    static const QSet<QString> reserved = {"break", "case", "catch", "class", "const", "continue", "debugger",
        "default", "delete", "do", "else", "enum", "export", "extends", "false", "finally", "for", "function",
        "if", "import", "in", "instanceof", "new", "null", "return", "super", "switch", "this", "throw",
        "true", "try", "typeof", "var", "void", "while", "with", "arguments", "eval"};
    return !reserved.contains(name);
}

QString anchor(const QString &className)
{
    return className.toLower();
}
} // namespace

bool ApiWriter::readDescriptions(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    int number = 0;
    const QRegularExpression returns(QStringLiteral("^([A-Za-z_]\\w*\\.\\w+(?:\\.\\w+)?)\\s*->\\s*(\\w+)$"));
    const QRegularExpression text(QStringLiteral("^([A-Za-z_]\\w*(?:\\.\\w+)?):\\s*(.*)$"));
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++number;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("@note "))) {
            m_notes << line.mid(6).trimmed();
            continue;
        }
        QRegularExpressionMatch match = returns.match(line);
        if (match.hasMatch()) {
            m_returns.insert(match.captured(1), match.captured(2));
            continue;
        }
        match = text.match(line);
        if (!match.hasMatch()) {
            *error = QStringLiteral(
                "%1:%2: neither \"Name: text\", \"Class.method -> Class\" nor \"@note text\"")
                         .arg(path)
                         .arg(number);
            return false;
        }
        m_descriptions.insert(match.captured(1), match.captured(2));
    }
    return true;
}

QString ApiWriter::description(const QString &key) const
{
    return m_descriptions.value(key);
}

QString ApiWriter::scriptType(const QString &cppType, const QString &className) const
{
    if (!className.isEmpty())
        return className;
    QString type = cppType;
    type.remove(QStringLiteral("const ")).remove(QLatin1Char('&'));
    type = type.trimmed();
    static const QSet<QString> numbers = {"int", "uint", "double", "float", "qlonglong", "qulonglong",
        "qint64", "quint64", "long", "ulong", "short", "ushort", "qint32", "quint32", "qint16", "quint16",
        "qreal", "unsigned", "unsigned int", "char", "uchar", "qint8", "quint8", "WId"};
    if (type.isEmpty() || type == QLatin1String("void"))
        return QStringLiteral("void");
    if (type == QLatin1String("QString"))
        return QStringLiteral("string");
    if (type == QLatin1String("bool"))
        return QStringLiteral("boolean");
    if (numbers.contains(type))
        return QStringLiteral("number");
    if (type == QLatin1String("QStringList"))
        return QStringLiteral("string[]");
    if (type == QLatin1String("QVariantList") || type == QLatin1String("QList<QVariant>"))
        return QStringLiteral("any[]");
    if (type == QLatin1String("QVariantMap") || type == QLatin1String("QMap<QString,QVariant>"))
        return QStringLiteral("{ [key: string]: any }");
    if (type == QLatin1String("QDateTime") || type == QLatin1String("QDate"))
        return QStringLiteral("Date");
    if (type.endsWith(QLatin1Char('*')))
        return QStringLiteral("QtObject");
    return QStringLiteral("any");
}

QString ApiWriter::signature(const ApiModel::Member &member, bool typescript) const
{
    QStringList parameters;
    for (const ApiModel::Parameter &parameter : member.parameters) {
        QString name = parameter.name;
        if (!isIdentifier(name))
            name += QLatin1Char('_');
        parameters << name + QStringLiteral(": ") + scriptType(parameter.type, parameter.className);
    }
    const QString list = parameters.join(QStringLiteral(", "));
    if (member.kind == ApiModel::Member::Signal) {
        const QString handler = QStringLiteral("(%1) => void").arg(list);
        return typescript ? QStringLiteral("readonly %1: CorvanixSignal<%2>;").arg(member.name, handler)
                          : QStringLiteral("%1.connect(function (%2))").arg(member.name, [&]() {
                                QStringList names;
                                for (const ApiModel::Parameter &parameter : member.parameters)
                                    names << parameter.name;
                                return names.join(QStringLiteral(", "));
                            }());
    }
    if (member.kind == ApiModel::Member::Property) {
        const QString type = scriptType(member.returnType, member.returnClass);
        return typescript
            ? QStringLiteral("%1%2: %3;")
                  .arg(member.readOnly ? QStringLiteral("readonly ") : QString(), member.name, type)
            : QStringLiteral("%1: %2").arg(member.name, type);
    }
    const QString result = scriptType(member.returnType, member.returnClass);
    return QStringLiteral("%1(%2): %3%4")
        .arg(member.name, list, result, typescript ? QStringLiteral(";") : QString());
}

QString ApiWriter::typings(const ApiModel &model) const
{
    QString out;
    QTextStream ts(&out);
    ts << "// The Corvanix script API: the objects installed into every page and those their methods\n"
       << "// hand out. Generated by tools/cvx-apidoc from the runtime's meta-objects; do not edit:\n"
       << "// regenerate with " << regenerate << ". Descriptions: docs/api.md.\n\n"
       << "/** A script event: handlers run synchronously inside the native call that emits it. */\n"
       << "interface CorvanixSignal<F extends (...args: any[]) => void> {\n"
       << "    connect(handler: F): void;\n"
       << "    connect(thisObject: object, handler: F): void;\n"
       << "    disconnect(handler: F): void;\n"
       << "    disconnect(thisObject: object, handler: F): void;\n"
       << "}\n\n"
       << "/** A native object; what Qt's own classes declare is not visible to pages. */\n"
       << "interface QtObject {\n"
       << "}\n";
    for (const ApiModel::Class &cls : model.classes()) {
        ts << "\n";
        const QString classText = description(cls.name);
        if (!classText.isEmpty() || cls.external)
            ts << "/** "
               << (cls.external
                          ? QStringLiteral("Qt's %1, handed out as is; see Qt's documentation.").arg(cls.name)
                          : classText)
               << " */\n";
        if (cls.external) {
            ts << "interface " << cls.name << " extends QtObject {\n    [member: string]: any;\n}\n";
            continue;
        }
        ts << "interface " << cls.name << " extends QtObject {\n";
        QSet<QString> signalsWritten;
        for (const ApiModel::Member &member : cls.members) {
            if (member.kind == ApiModel::Member::Signal) {
                // A script sees one member per signal name: the overload with the most arguments.
                if (signalsWritten.contains(member.name))
                    continue;
                signalsWritten.insert(member.name);
                const ApiModel::Member *widest = &member;
                for (const ApiModel::Member &other : cls.members) {
                    if (other.kind == member.kind && other.name == member.name
                        && other.parameters.size() > widest->parameters.size())
                        widest = &other;
                }
                const QString text = description(cls.name + QLatin1Char('.') + member.name);
                if (!text.isEmpty())
                    ts << "    /** " << text << " */\n";
                ts << "    " << signature(*widest, true) << "\n";
                continue;
            }
            const QString text = description(cls.name + QLatin1Char('.') + member.name);
            if (!text.isEmpty())
                ts << "    /** " << text << " */\n";
            ts << "    " << signature(member, true) << "\n";
        }
        ts << "}\n";
    }
    ts << "\n";
    for (const QString &global : model.globals())
        ts << "declare var " << global << ": " << model.globalClass(global) << ";\n";
    return out;
}

QString ApiWriter::reference(const ApiModel &model) const
{
    QString out;
    QTextStream ts(&out);
    ts << "# Corvanix script API\n\n"
       << "Every page gets two objects: `Corvanix` (the root object; its properties lead to the services) "
          "and\n"
       << "`CorvanixMe` (the page's own window). This reference lists every script object reachable from "
          "them\n"
       << "and from the objects their methods hand out, with every method (one line per overload),\n"
       << "event and property. Typings for editors: [corvanix.d.ts](corvanix.d.ts).\n\n"
       << "Generated by `tools/cvx-apidoc` from the runtime's meta-objects, with the descriptions kept in\n"
       << "`tools/cvx-apidoc/descriptions.txt`; do not edit by hand, regenerate with `" << regenerate
       << "`.\n\n"
       << "## What a page author must know\n\n";
    for (const QString &note : m_notes)
        ts << "- " << note << "\n";
    ts << "\n## Objects\n\n";
    for (const ApiModel::Class &cls : model.classes()) {
        ts << "- [" << cls.name << "](#" << anchor(cls.name)
           << "): " << cls.reachedAs.join(QStringLiteral(", ")) << "\n";
    }
    for (const ApiModel::Class &cls : model.classes()) {
        ts << "\n## " << cls.name << "\n\n";
        ts << "Reached as " << [&]() {
            QStringList quoted;
            for (const QString &via : cls.reachedAs)
                quoted << QLatin1Char('`') + via + QLatin1Char('`');
            return quoted.join(QStringLiteral(", "));
        }() << ".";
        const QString classText = description(cls.name);
        if (!classText.isEmpty())
            ts << " " << classText;
        ts << "\n";
        if (cls.external) {
            ts << "\nQt's `" << cls.name
               << "`, handed out as is: its members are Qt's, see Qt's documentation.\n";
            continue;
        }
        for (const auto kind :
            {ApiModel::Member::Method, ApiModel::Member::Signal, ApiModel::Member::Property}) {
            QList<const ApiModel::Member *> members;
            for (const ApiModel::Member &member : cls.members) {
                if (member.kind == kind)
                    members << &member;
            }
            if (members.isEmpty())
                continue;
            ts << "\n"
               << (kind == ApiModel::Member::Method          ? "Methods"
                          : kind == ApiModel::Member::Signal ? "Events"
                                                             : "Properties")
               << ":\n\n| " << (kind == ApiModel::Member::Signal ? "Event" : "Member")
               << " | Description |\n|---|---|\n";
            QString previous;
            for (const ApiModel::Member *member : members) {
                const QString text = member->name == previous
                    ? QStringLiteral("(overload)")
                    : description(cls.name + QLatin1Char('.') + member->name);
                previous = member->name;
                QString shown = signature(*member, false);
                shown.replace(QLatin1Char('|'), QStringLiteral("\\|"));
                ts << "| `" << shown << "` | " << (text.isEmpty() ? QStringLiteral("—") : text) << " |\n";
            }
        }
    }
    ts << "\n## Coverage\n\n"
       << model.classes().size() << " objects, " << model.nameCount()
       << " script names (methods, events and properties; overloads counted once).\n";
    return out;
}

QStringList ApiWriter::undescribed(const ApiModel &model) const
{
    QStringList missing;
    for (const ApiModel::Class &cls : model.classes()) {
        if (cls.external)
            continue;
        QSet<QString> seen;
        for (const ApiModel::Member &member : cls.members) {
            const QString key = cls.name + QLatin1Char('.') + member.name;
            if (!seen.contains(key) && !m_descriptions.contains(key))
                missing << key;
            seen.insert(key);
        }
    }
    return missing;
}
