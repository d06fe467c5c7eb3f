#pragma once

// A desktop of the test's own: XDG folders in a temporary folder, applications whose programs
// record what they were handed (their arguments, one a line), the MIME associations that name
// them and the user's defaults. Nothing of the machine's own applications is seen, so a test
// never starts one.
//
// Set it up before the application object: GLib reads the XDG folders once, on first use.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

class PrivateDesktop
{
public:
    struct Application
    {
        QString id;        // "viewer.desktop"
        QString name;      // its Name
        QString program;   // the recording program's name, also the record's name
        QString fieldCode; // how it takes files: "%f", "%F", "%u" or "%U"
        QStringList mimeTypes;
        QString icon; // Icon= value, may be empty
    };

    // The folders, the programs and their entries; `defaults` maps a MIME type to the id of its
    // default application. The order of `apps` is the registry's order for each type.
    bool setUp(const QList<Application> &apps, const QMap<QString, QString> &defaults)
    {
        m_root = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                 QStringLiteral("/bv-desktop-XXXXXX"));
        if (!m_root->isValid())
            return false;
        const auto folder = [this](const char *name) {
            const QString path = m_root->filePath(QLatin1String(name));
            QDir().mkpath(path);
            return path;
        };
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder("config")));
        const QString systemData = folder("system-data");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(systemData));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder("system-config")));
        qunsetenv("XDG_CURRENT_DESKTOP");
        // The machine's MIME database, without its applications.
        if (QFileInfo::exists(QStringLiteral("/usr/share/mime")))
            QFile::link(QStringLiteral("/usr/share/mime"), systemData + QStringLiteral("/mime"));
        folder("records");
        folder("bin");

        QMap<QString, QStringList> byType;
        for (const Application &app : apps) {
            if (!installRecorder(app.program))
                return false;
            QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\n"
                                           "Exec=%2 %3\nMimeType=%4;\n")
                                .arg(app.name, programPath(app.program), app.fieldCode,
                                     app.mimeTypes.join(QLatin1Char(';')));
            if (!app.icon.isEmpty())
                entry += QStringLiteral("Icon=%1\n").arg(app.icon);
            if (!write(applicationsFolder() + QLatin1Char('/') + app.id, entry.toUtf8()))
                return false;
            for (const QString &type : app.mimeTypes)
                byType[type] << app.id;
        }
        // The index that installing an entry makes (update-desktop-database).
        QByteArray index = "[MIME Cache]\n";
        for (auto it = byType.cbegin(); it != byType.cend(); ++it)
            index += (it.key() + QLatin1Char('=') + it.value().join(QLatin1Char(';')) +
                      QStringLiteral(";\n"))
                         .toUtf8();
        QByteArray chosen = "[Default Applications]\n";
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            chosen += (it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8();
        return write(applicationsFolder() + QStringLiteral("/mimeinfo.cache"), index) &&
               write(m_root->filePath(QStringLiteral("config/mimeapps.list")), chosen);
    }

    QString root() const { return m_root ? m_root->path() : QString(); }
    QString applicationsFolder() const
    {
        return m_root->filePath(QStringLiteral("data/applications"));
    }

    // What `program` was started with, one argument a line; empty until it ran.
    QStringList arguments(const QString &program) const
    {
        QFile file(record(program, "args"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool ran(const QString &program) const { return QFileInfo::exists(record(program, "args")); }
    // The one file a program was handed: a path, a file URI, or a mailto URI's attachment.
    QString handedFile(const QString &program) const
    {
        for (const QString &argument : arguments(program)) {
            if (argument.startsWith(QLatin1String("mailto:")))
                return QUrl::fromPercentEncoding(argument.section(QLatin1String("attach="), 1)
                                                     .section(QLatin1Char('&'), 0, 0)
                                                     .toUtf8());
            if (argument.startsWith(QLatin1String("file:")))
                return QUrl(argument).toLocalFile();
            if (argument.startsWith(QLatin1Char('/')))
                return argument;
        }
        return {};
    }
    // Forgets what every program recorded.
    void clearRecords() const
    {
        QDir records(m_root->filePath(QStringLiteral("records")));
        for (const QString &name : records.entryList(QDir::Files))
            records.remove(name);
    }

private:
    QString programPath(const QString &program) const
    {
        return m_root->filePath(QStringLiteral("bin/") + program);
    }
    QString record(const QString &program, const char *kind) const
    {
        return m_root->filePath(QStringLiteral("records/") + program + QLatin1Char('.') +
                                QLatin1String(kind));
    }
    bool installRecorder(const QString &program) const
    {
        const QByteArray base =
            QFile::encodeName(m_root->filePath(QStringLiteral("records/") + program));
        // The arguments appear at once (written aside, then renamed), so a test never reads half.
        const QByteArray script = "#!/bin/sh\n"
                                  "printf '%s\\n' \"$@\" > '" +
                                  base + ".tmp'\nmv '" + base + ".tmp' '" + base + ".args'\n";
        if (!write(programPath(program), script))
            return false;
        return QFile::setPermissions(programPath(program),
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static bool write(const QString &path, const QByteArray &contents)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    }

    std::unique_ptr<QTemporaryDir> m_root;
};
