// Qt's own texts in Korean: the standard buttons of a message box, from the system's catalogue.
#include "QtTranslations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Builds a new message box on each call so the texts show whichever Qt translators are installed
// at that moment; the ampersands that mark mnemonics are stripped, so only the words are compared.
QStringList ButtonTexts()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("VmEditor"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    QStringList texts;
    for (const QMessageBox::StandardButton button :
         {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel})
        texts.append(box.button(button)->text().remove(u'&'));
    return texts;
}

TEST(QtTranslations, MessageBoxButtonsSpeakKoreanAndAMissingCatalogueSaysWhere)
{
    const QStringList english {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("OK"),
                               QStringLiteral("Cancel")};
    // The starting texts must be English, or the inequality checks below would pass without
    // InstallQtTranslations doing anything.
    ASSERT_EQ(ButtonTexts(), english);

    QTemporaryDir empty;
    // An empty temporary folder cannot hold the catalogue, so the load fails and the error must
    // name both the exact file looked for and the package that provides it.
    const QtTranslationsLoad missing = InstallQtTranslations(*qApp, empty.path());
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains(empty.path() + QStringLiteral("/qtbase_ko.qm")));
    EXPECT_TRUE(missing.error.contains(QLatin1String("qt6-translations-l10n")));
    EXPECT_EQ(ButtonTexts(), english);

    // The one-argument form looks in the system's catalogue folder; on failure the error text is
    // streamed into the assertion message.
    const QtTranslationsLoad system = InstallQtTranslations(*qApp);
    ASSERT_TRUE(system.ok) << system.error.toStdString();
    const QStringList korean = ButtonTexts();
    for (int i = 0; i < korean.size(); ++i) {
        SCOPED_TRACE(english.at(i).toStdString());
        EXPECT_NE(korean.at(i), english.at(i));
        // The class 가-힣 spans the precomposed Hangul syllables, so each button must contain Korean
        // text and not merely differ from English.
        EXPECT_TRUE(korean.at(i).contains(QRegularExpression(QStringLiteral("[가-힣]"))));
    }
}

} // namespace
