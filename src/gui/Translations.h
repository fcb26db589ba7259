#pragma once

#include <QLocale>
#include <QString>

class QTranslator;

// The folder Qt's own translations are installed in.
QString QtTranslationsFolder();

// Installs Qt's own texts (standard buttons, file dialogs, edit menus) in the language of locale, taken
// from folder. Returns the installed translator, owned by the application, or nullptr when Qt has no
// translation for that language there: Qt's texts then stay English. The program's own texts are not
// touched.
QTranslator* InstallQtTranslations(const QLocale& locale, const QString& folder = QtTranslationsFolder());
