#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// One program per user session: the first launch takes a well-known name on the session bus and
// answers org.freedesktop.Application there; a later launch hands its files to it and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        First,      // holds the name: later launches hand their files to this program
        HandedOver, // the running program took the files: this launch ends here
        Alone,      // no session bus, or no answer on it: runs as a program of its own
    };

    explicit SingleInstance(const QString &serviceName, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the name, or hands `files` (absolute file URLs) to the program that holds it.
    Role start(const QList<QUrl> &files);

    // Gives the name up, so that a launch during the quit starts afresh instead of handing its
    // files to a program that is going away.
    void release();

    // The object path of `serviceName`: "/com/brimlow/PDFCompressor" for "com.brimlow.PDFCompressor".
    static QString objectPath(const QString &serviceName);

signals:
    // A later launch asks for the window; `token` is its activation token when it had one.
    void activationRequested(const QByteArray &token);
    // Files handed over by a later launch, in their order.
    void filesOffered(const QList<QUrl> &files);

private:
    friend class ApplicationAdaptor;

    bool handOver(const QList<QUrl> &files);
    void receive(const QStringList &uris, const QVariantMap &platformData);

    QString m_serviceName;
    bool m_objectRegistered = false;
    bool m_nameRegistered = false;
};
