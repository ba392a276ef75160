#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT from the session into an orderly quit on the main thread,
// so the quit clean-up runs as it does for the Quit command.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested();

private:
    static void handleSignal(int signal);
    void readSignal();

    static int s_pipe[2];
    QSocketNotifier *m_notifier = nullptr;
};
