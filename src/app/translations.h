#pragma once

#include <QTranslator>

// The program's texts and Qt's own (the file chooser's buttons, message boxes) in the user's
// language, as the locale names it (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), for as long as this
// lives; English where no translation is shipped. Make one after the application object.
class Translations
{
public:
    Translations();
    ~Translations();

    Translations(const Translations &) = delete;
    Translations &operator=(const Translations &) = delete;

private:
    QTranslator m_qt;
    QTranslator m_own;
};
