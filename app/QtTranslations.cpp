/*
 * Loads Qt's Korean catalogue from the given folder, or from Qt's own translations folder when
 * none is given, and installs it into the application. The returned record and the log both say
 * which file was looked for and, on failure, why.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcAppTranslations, "vm.app.translations", QtInfoMsg)

QtTranslationsLoad InstallQtTranslations(QCoreApplication &application, const QString &folder)
{
    QtTranslationsLoad load;
    const QString where
        = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    load.file = QDir(where).filePath(QStringLiteral("qtbase_ko.qm"));
    // The interface is Korean whatever the desktop's language, so the catalogue is chosen by
    // name rather than by the system locale.
    auto *translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_ko"), where)) {
        // The translator is parented to the application, so it is deleted here rather than left
        // attached when nothing was loaded.
        delete translator;
        load.error = QStringLiteral("Qt's Korean texts are missing (%1); message boxes and the "
                                    "file dialog stay in English. Install qt6-translations-l10n.")
                         .arg(load.file);
        qCWarning(lcAppTranslations).noquote() << load.error;
        return load;
    }
    QCoreApplication::installTranslator(translator);
    load.ok = true;
    qCInfo(lcAppTranslations).noquote() << "Qt's Korean texts from" << load.file;
    return load;
}
