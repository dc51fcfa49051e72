#pragma once

#include <QString>

class QCoreApplication;

// Qt's own texts in Korean, like every text of the editor: the standard buttons of message
// boxes ("예", "아니요", "확인", "취소") and the file dialog. The catalogue comes with the system's
// Qt translations (Debian: qt6-translations-l10n).
struct QtTranslationsLoad
{
    bool ok = false;
    // The catalogue that was looked for, and where.
    QString file;
    // What went wrong, for the log; empty when ok.
    QString error;
};

// Installs "qtbase_ko.qm" from folder (empty: the Qt installation's translations folder) into
// application, which then owns the translator. A missing catalogue leaves Qt's English texts
// and is logged with the package that supplies it.
QtTranslationsLoad InstallQtTranslations(QCoreApplication &application,
                                         const QString &folder = QString());
