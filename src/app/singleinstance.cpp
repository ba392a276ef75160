#include "app/singleinstance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

const QString applicationInterface = QStringLiteral("org.freedesktop.Application");

// Long enough for a busy window to answer; a program that hangs must not keep this launch forever.
constexpr int handOverTimeoutMs = 10000;

} // namespace

// The freedesktop interface, so that desktop tools can also activate the program or open files in it.
class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(SingleInstance *owner)
        : QDBusAbstractAdaptor(owner)
        , m_owner(owner)
    {
    }

public slots:
    void Activate(const QVariantMap &platformData) { m_owner->receive({}, platformData); }
    void Open(const QStringList &uris, const QVariantMap &platformData)
    {
        m_owner->receive(uris, platformData);
    }
    // The program has no named actions: any of them just brings the window up.
    void ActivateAction(const QString &actionName, const QVariantList &parameter,
                        const QVariantMap &platformData)
    {
        Q_UNUSED(actionName)
        Q_UNUSED(parameter)
        m_owner->receive({}, platformData);
    }

private:
    SingleInstance *m_owner;
};

SingleInstance::SingleInstance(const QString &serviceName, QObject *parent)
    : QObject(parent)
    , m_serviceName(serviceName)
{
    new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::objectPath(const QString &serviceName)
{
    QString path = QStringLiteral("/") + serviceName;
    for (qsizetype i = 1; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('.'))
            path[i] = QLatin1Char('/');
        else if (!(c.isLetterOrNumber() && c.unicode() < 128))
            path[i] = QLatin1Char('_');
    }
    return path;
}

SingleInstance::Role SingleInstance::start(const QList<QUrl> &files)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return Role::Alone;
    // Exported before the name is taken, so that no call can find the name without the object.
    m_objectRegistered =
        bus.registerObject(objectPath(m_serviceName), this, QDBusConnection::ExportAdaptors);
    if (!m_objectRegistered)
        return Role::Alone;

    // A holder that is quitting gives no answer and then frees the name: try again after it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            daemon->registerService(m_serviceName, QDBusConnectionInterface::DontQueueService,
                                    QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid())
            break;
        if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_nameRegistered = true;
            return Role::First;
        }
        const QString holder = daemon->serviceOwner(m_serviceName).value();
        if (handOver(files)) {
            release();
            return Role::HandedOver;
        }
        // Still held by the one that did not answer: it hangs, and asking again would only wait again.
        if (!holder.isEmpty() && daemon->serviceOwner(m_serviceName).value() == holder)
            break;
    }
    release();
    return Role::Alone;
}

void SingleInstance::release()
{
    if (!m_nameRegistered && !m_objectRegistered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_nameRegistered)
        bus.unregisterService(m_serviceName);
    if (m_objectRegistered)
        bus.unregisterObject(objectPath(m_serviceName));
    m_nameRegistered = false;
    m_objectRegistered = false;
}

bool SingleInstance::handOver(const QList<QUrl> &files)
{
    // The launcher's token lets the running program's window come to the front.
    QVariantMap platformData;
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        platformData.insert(QStringLiteral("activation-token"), QString::fromUtf8(token));
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty())
        platformData.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startupId));

    QStringList uris;
    for (const QUrl &file : files)
        uris.append(file.toString(QUrl::FullyEncoded));
    const QString path = objectPath(m_serviceName);
    QDBusMessage call;
    if (uris.isEmpty()) {
        call = QDBusMessage::createMethodCall(m_serviceName, path, applicationInterface,
                                              QStringLiteral("Activate"));
        call.setArguments({platformData});
    } else {
        call = QDBusMessage::createMethodCall(m_serviceName, path, applicationInterface,
                                              QStringLiteral("Open"));
        call.setArguments({uris, platformData});
    }
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, handOverTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::receive(const QStringList &uris, const QVariantMap &platformData)
{
    QString token = platformData.value(QStringLiteral("activation-token")).toString();
    if (token.isEmpty())
        token = platformData.value(QStringLiteral("desktop-startup-id")).toString();
    emit activationRequested(token.toUtf8());

    // Only local files with a full path mean the same here as in the launch that sent them.
    QList<QUrl> files;
    for (const QString &uri : uris) {
        const QUrl url(uri, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("file") && url.host().isEmpty()
            && url.path().startsWith(QLatin1Char('/')))
            files.append(url);
    }
    if (!files.isEmpty())
        emit filesOffered(files);
}

#include "singleinstance.moc"
