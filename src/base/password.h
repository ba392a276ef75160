#pragma once

#include <QByteArray>

#include <memory>

// A password the user gave for a document. It lives in memory only: there is no way to print it
// (no QDebug operator, no conversion to text), and its bytes are overwritten when the last copy
// of it goes. Copies share the one buffer.
class Password
{
public:
    Password() = default;
    // Takes a private copy of `bytes`; wipe the caller's own buffer with wipe().
    explicit Password(const QByteArray &bytes);

    bool isEmpty() const { return !m_bytes || m_bytes->isEmpty(); }
    // For the libraries that open the document; empty when none was given.
    const QByteArray &bytes() const;

    // Overwrites `bytes` where they lie, for buffers a password was read into.
    static void wipe(QByteArray &bytes);

private:
    std::shared_ptr<const QByteArray> m_bytes;
};
