#pragma once

#include <QString>

// The source, opened once for the whole job. Every reader goes through this descriptor, so the
// name swapped for a pipe or another file meanwhile can never reach the job.
class OpenedSource
{
public:
    explicit OpenedSource(const QString &path);
    ~OpenedSource();

    OpenedSource(const OpenedSource &) = delete;
    OpenedSource &operator=(const OpenedSource &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    qint64 size() const { return m_size; }
    // For readers in this process: opening it opens the same file again.
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }
    // For a child that inherits the descriptor.
    QString childPath() const { return QStringLiteral("/dev/fd/%1").arg(m_fd); }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};
