#pragma once

#include <memory>

#include "Destination.h"

class MailClient;

// The notification mail: each part and its log go, uuencoded, to the user's address. It tells
// of a part rather than keeping it: a mail that fails leaves the run completed with problems.
class MailDestination : public Destination
{
    Q_DISABLE_COPY(MailDestination)
public:
    MailDestination(DeliveryHost& host, QString profile);
    ~MailDestination() override;

    QString where() const override { return QStringLiteral("mail"); }
    bool keeps() const override { return false; }
    // The attachments are encoded before it returns: the part's files may go at once.
    Receipt deliver(const FinishedPart& part) override;
    // Waits until the mails started have ended (each wait has its time-out).
    void finish() override;

    [[nodiscard]] MailClient& client();

private:
    DeliveryHost& m_host;
    QString m_profile;
    std::unique_ptr<MailClient> m_mail;
};
