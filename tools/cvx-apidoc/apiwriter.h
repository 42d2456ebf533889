#ifndef APIWRITER_H
#define APIWRITER_H

#include "apimodel.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Writes the script API model as TypeScript declarations (corvanix.d.ts) and as a Markdown
// reference (api.md), with the one-line descriptions and notes of the descriptions file.
class ApiWriter final
{
public:
    // The descriptions file: "Class: text", "Class.member: text", "Class.member -> Class" (what a
    // method returning an object hands out) and "@note text" (a point every page author must know).
    bool readDescriptions(const QString &path, QString *error);
    QMap<QString, QString> returnTable() const { return m_returns; }

    QString typings(const ApiModel &model) const;
    QString reference(const ApiModel &model) const;
    // Members the model has that no description covers yet: "Class.member".
    QStringList undescribed(const ApiModel &model) const;

private:
    QString scriptType(const QString &cppType, const QString &className) const;
    QString signature(const ApiModel::Member &member, bool typescript) const;
    QString description(const QString &key) const;

    QMap<QString, QString> m_descriptions;
    QMap<QString, QString> m_returns;
    QStringList m_notes;
};

#endif // APIWRITER_H
