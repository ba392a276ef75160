#pragma once

#include "base/password.h"

#include <QCoreApplication>
#include <QString>

// Asks for a document's password on the terminal, as sudo and ssh do: the prompt on standard
// error, the answer typed without echo, the terminal put back as it was whatever happens.
class PasswordPrompt
{
public:
    // Takes standard input when it is a terminal, else the controlling terminal (/dev/tty).
    PasswordPrompt();
    ~PasswordPrompt();
    PasswordPrompt(const PasswordPrompt &) = delete;
    PasswordPrompt &operator=(const PasswordPrompt &) = delete;

    // False without a terminal: then nobody can be asked.
    bool isAvailable() const { return m_terminal >= 0; }

    // "Password for <name>: ", then the line typed; empty when nothing was typed or the prompt
    // was interrupted (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT), which interrupted() then tells.
    Password ask(const QString &name);
    // "Password for the protected files: ", for --password-file - typed on the terminal.
    Password askForAll();
    bool interrupted() const { return m_interrupted; }

    Q_DECLARE_TR_FUNCTIONS(PasswordPrompt)

private:
    Password read(const QString &question);

    int m_terminal = -1;
    bool m_ownTerminal = false; // /dev/tty, opened here
    bool m_interrupted = false;
};
