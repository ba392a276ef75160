#pragma once

#include <QtGlobal>

// While it lives, log messages go to standard error as Qt writes them (QT_MESSAGE_PATTERN and the
// logging rules hold), each message escaped as the command line's result lines are
// (PrintedText::escaped): a file name in the engine's or the saved copy's log line reaches the
// terminal as text. Messages of any thread.
class EscapedMessages
{
public:
    EscapedMessages();
    // Puts back the handler there was before.
    ~EscapedMessages();

    EscapedMessages(const EscapedMessages &) = delete;
    EscapedMessages &operator=(const EscapedMessages &) = delete;

private:
    QtMessageHandler m_previous = nullptr;
};
