#include "cli/escapedmessages.h"

#include "cli/printedtext.h"

#include <QString>

#include <cstdio>

namespace {

void printEscaped(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString line = qFormatLogMessage(type, context, PrintedText::escaped(message)) + QLatin1Char('\n');
    // One write per message, so that lines of several threads never mix.
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

EscapedMessages::EscapedMessages()
    : m_previous(qInstallMessageHandler(printEscaped))
{
}

EscapedMessages::~EscapedMessages()
{
    qInstallMessageHandler(m_previous);
}
