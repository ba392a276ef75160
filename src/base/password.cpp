#include "base/password.h"

#include <cstring>

Password::Password(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // A deep copy, so that no other QByteArray shares the buffer that is wiped later.
    auto *own = new QByteArray(bytes.constData(), bytes.size());
    m_bytes = std::shared_ptr<const QByteArray>(own, [](const QByteArray *held) {
        auto *bytes = const_cast<QByteArray *>(held);
        wipe(*bytes);
        delete bytes;
    });
}

const QByteArray &Password::bytes() const
{
    static const QByteArray none;
    return m_bytes ? *m_bytes : none;
}

void Password::wipe(QByteArray &bytes)
{
    // A shared buffer would be copied by data() and the copy wiped instead: then there is
    // nothing this holder alone can overwrite.
    if (bytes.isEmpty() || !bytes.isDetached())
        return;
    // explicit_bzero is not optimised away, as a memset before a free may be.
    explicit_bzero(bytes.data(), size_t(bytes.size()));
}
