/*
 * Sends each finished part by mail through a MailClient made on first use, whose status lines go
 * to the host's status and whose failed mails mark a problem on the host. deliver queues the mail
 * and returns at once, and finish waits for the queued mails to end.
 */
#include "MailDestination.h"

#include "MailClient.h"
#include "QEV_Language.h"

MailDestination::MailDestination(DeliveryHost& host, QString profile)
    : m_host(host)
    , m_profile(std::move(profile))
{
}

MailDestination::~MailDestination() = default;

MailClient& MailDestination::client()
{
    if (!m_mail) {
        m_mail = std::make_unique<MailClient>();
        QObject::connect(m_mail.get(), &MailClient::statusText,
                         [this](const QString& text) { m_host.setStatus(text); });
        QObject::connect(m_mail.get(), &MailClient::mailEnded, [this](const QString&, bool sent) {
            if (!sent)
                m_host.noteProblem();
        });
    }
    return *m_mail;
}

Receipt MailDestination::deliver(const FinishedPart& part)
{
    m_host.setStatus(LangText(135));
    m_host.playAnimation(QStringLiteral("sendmail.avi"));
    m_host.repaint();
    client().Send_Mail(part.workingFile, m_profile);
    m_host.playAnimation({});
    // Whole is returned before the mail has ended; a later failure reaches the host only through
    // the mailEnded handler set up in client.
    return Receipt::Whole;
}

void MailDestination::finish()
{
    if (m_mail)
        m_mail->waitForIdle();
}
