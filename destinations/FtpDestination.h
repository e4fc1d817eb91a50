#pragma once

#include "Destination.h"
#include "FtpTransfer.h"
#include "QEV_InetFTP.h"

// The FTP server: each part and its log are uploaded under a partial name and renamed into
// place (FtpTransfer), never over a file of that name but the archive this run fetched or
// compared there, with the size and time it had then, as a look just before the rename finds;
// the server's folder is made and listed for the highest part and an earlier part is fetched
// back to be extended. Every wait ends after its time-out of silence, and a stop ends a transfer.
class FtpDestination : public Destination, private FtpWindow
{
    Q_DISABLE_COPY(FtpDestination)
public:
    // home: the server is the only destination that keeps parts (no folder or disc beside it).
    FtpDestination(DeliveryHost& host, FtpSettings settings, QString profile, bool home);
    ~FtpDestination() override;

    QString where() const override;
    bool prepare() override;
    std::optional<QStringList> names() override { return m_listing; }
    bool mayTake(const FinishedPart& part) override;
    std::optional<Figures> figures(const QString& name) override;
    void sameAsFetched(const QString& name, const Figures& figures) override;
    Fetched fetch(const QString& name, const QString& to, const QString& logTo) override;
    Receipt deliver(const FinishedPart& part) override;

private:
    FtpSettings ftpSettings() const override { return m_settings; }
    void setFtpCaption(const QString& caption) override { m_host.setFtpCaption(caption); }
    void addFtpNews(const QString& line) override { m_host.addNews(line); }
    void showServerFiles(const QStringList&) override {}
    void removeLeftoverPartials(const QString& uploaded);
    [[nodiscard]] static QString partialOf(const QString& entry);
    // What the file of the part's name must be for the part to replace it: absent, or the
    // archive this run fetched or compared there, as it was then.
    [[nodiscard]] FtpFileFacts replaceable(const FinishedPart& part) const;
    [[nodiscard]] Receipt notUploaded(const FinishedPart& part);

    DeliveryHost& m_host;
    FtpSettings m_settings;
    QString m_profile;
    bool m_home;
    FtpTransfer m_inet;
    QEV_InetFTP m_session;
    std::optional<QStringList> m_listing = QStringList(); // the folder as last listed
    QString m_extends; // the archive fetched to be extended: the one a part may replace
    FtpFileFacts m_extendsFacts; // and its size and time as the server told them before
    bool m_partialsChecked = false; // the server was searched for broken uploads of this profile
};
