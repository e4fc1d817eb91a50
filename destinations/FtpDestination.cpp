#include "FtpDestination.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "ArchiveNames.h"
#include "Globals.h"
#include "MessageBox.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "QEV_Language.h"

namespace {

QString label(const char* procedure) { return FormularLabel(procedure, "frmMain_BackUp"); }

} // namespace

FtpDestination::FtpDestination(DeliveryHost& host, FtpSettings settings, QString profile, bool home)
    : m_host(host)
    , m_settings(std::move(settings))
    , m_profile(std::move(profile))
    , m_home(home)
    , m_session(*this, m_inet)
{
    QObject::connect(&m_inet, &FtpTransfer::stateChanged, &m_session,
                     &QEV_InetFTP::InetFTP_StateChanged);
    m_inet.setStopCheck([&host] { return host.stopRequested(); });
}

FtpDestination::~FtpDestination() = default;

QString FtpDestination::where() const
{
    return QStringLiteral("ftp://") + m_settings.server + QLatin1Char('/') + m_settings.dir;
}

// The server is reached, and its folder made and listed, before any archive is made, whatever
// the destinations beside it.
bool FtpDestination::prepare()
{
    m_host.playAnimation(QStringLiteral("earthspin.avi"));
    m_host.repaint();
    if (m_session.FTPcheck_directory(QString(), true)) {
        m_listing = m_session.serverFiles();
        m_host.playAnimation({});
        return true;
    }
    m_listing.reset();
    m_host.addNews(LangText(141));
    m_host.playAnimation({});
    m_host.repaint();
    MsgBox(LangText(141) + QLatin1Char('\n') + m_session.failure(), MsgButtons::Ok,
           MsgIcon::Critical, LangText(109));
    // The numbering is unknown only where the server took the log-on and its folder could not
    // be listed; a refused log-on is told as that alone.
    if (m_session.loggedOn())
        MsgBox(LangText(249) + QLatin1Char('\n') + LangText(174), MsgButtons::Ok,
               MsgIcon::Critical, LangText(23));
    return false;
}

// Listed afresh: a file of the part's name may have come meanwhile, from another run, or the
// archive it extends may have changed. A folder that cannot be listed now takes nothing
// (deliver says so).
bool FtpDestination::mayTake(const FinishedPart& part)
{
    if (!m_session.FTPcheck_directory(QString(), false)) {
        m_listing.reset();
        return true;
    }
    m_listing = m_session.serverFiles();
    if (!m_listing->contains(part.name))
        return true;
    FtpFileFacts now;
    return part.extends && part.name == m_extends && m_session.FTPlook_file(part.name, &now)
           && now.known() && now == m_extendsFacts;
}

std::optional<Figures> FtpDestination::figures(const QString& name)
{
    FtpFileFacts now;
    if (!m_session.FTPlook_file(name, &now) || !now.present || !now.known())
        return std::nullopt;
    return Figures{now.size, now.modified};
}

void FtpDestination::sameAsFetched(const QString& name, const Figures& figures)
{
    m_extends = name;
    m_extendsFacts = {true, figures.size, figures.modified};
}

FtpFileFacts FtpDestination::replaceable(const FinishedPart& part) const
{
    if (part.extends && part.name == m_extends)
        return m_extendsFacts;
    return {};
}

// Brings the last part and its log back; a part the run could not read is never replaced. Its
// size and time are looked at first: a part replaces it only while they hold.
Fetched FtpDestination::fetch(const QString& name, const QString& to, const QString& logTo)
{
    m_host.playAnimation(QStringLiteral("ftpdownload.avi"));
    Fetched fetched{Fetched::Result::NotExtended, {}, {}};
    FtpFileFacts before;
    const bool looked = m_session.FTPlook_file(name, &before);
    if (!looked || !before.present || !before.known()) {
        m_host.playAnimation({});
        // A look that failed is named already.
        fetched.why = !looked            ? QString()
                      : !before.present ? QStringLiteral("it is no longer on the server")
                                        : QStringLiteral("the server would not tell its size and time");
        return fetched;
    }
    if (m_session.FTPretrieve_files(QString(), name, sParsePath(to), sParseFile(to))) {
        m_extends = name;
        m_extendsFacts = before;
        fetched = {Fetched::Result::Fetched,
                   {},
                   QStringLiteral("on the FTP server, ") + m_settings.dir + QLatin1Char('/')
                       + name};
        if (!logTo.isEmpty())
            (void)m_session.FTPretrieve_files(QString(), name + QStringLiteral(".log"),
                                              sParsePath(logTo), sParseFile(logTo));
    }
    m_host.playAnimation({});
    return fetched;
}

// The name a partial copy stands for: "NAME.part", or "NAME.<8 hex digits>.part" as a part's
// upload writes it; empty for any other name.
QString FtpDestination::partialOf(const QString& entry)
{
    static const QRegularExpression partial(QStringLiteral("^(.+?)(\\.[0-9a-f]{8})?\\.part$"));
    const QRegularExpressionMatch match = partial.match(entry);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A broken upload leaves its partial copy where the server would not let it go; the next good
// upload of the profile takes away those of its own archives, as listed before it (so that
// nothing is named that was not there), once nobody wrote to them for a while by the server's
// clock (the time of the part just uploaded): another machine's upload under way is left alone.
void FtpDestination::removeLeftoverPartials(const QString& uploaded)
{
    // Longer than any transfer stays silent before it is given up.
    constexpr qint64 kIdleSeconds = 120;
    if (m_partialsChecked || !m_listing)
        return;
    m_partialsChecked = true;
    FtpFileFacts now;
    if (!m_session.FTPlook_file(uploaded, &now) || !now.present || now.modified < 0)
        return;
    const QStringList listed = *m_listing;
    for (const QString& entry : listed) {
        const QString of = partialOf(entry);
        FtpFileFacts partial;
        if (!of.isEmpty() && IsArchiveFileName(of, m_profile, std::nullopt)
            && m_session.FTPlook_file(entry, &partial) && partial.present && partial.modified >= 0
            && partial.modified + kIdleSeconds < now.modified)
            (void)m_session.FTPdelete_files(false, entry);
    }
}

// A name taken meanwhile is the delivery stage's to settle; a stop or any other failure leaves
// the part out here, named.
Receipt FtpDestination::notUploaded(const FinishedPart& part)
{
    m_host.playAnimation({});
    if (m_session.ending() == FtpEnding::NameTaken)
        return Receipt::Taken;
    const bool stopped = m_session.ending() == FtpEnding::Stopped || m_host.stopRequested();
    ReportError(label("Zip_Copy error_ftp"), ErrNo::DeviceIO,
                (stopped ? QStringLiteral("the run was stopped: ") : QString())
                    + (m_home ? QStringLiteral("the archive was not uploaded and stays in the temp "
                                               "folder: ")
                              : QStringLiteral("the archive was not uploaded and goes to the "
                                               "destination folder alone: "))
                    + part.workingFile);
    if (!stopped)
        MsgBox(LangText(141) + QLatin1Char('\n') + LangText(142) + QLatin1Char('\n')
                   + LangText(143),
               MsgButtons::Ok, MsgIcon::Critical, LangText(109));
    return Receipt::Missed;
}

// Uploads the part under its name, then its log.
Receipt FtpDestination::deliver(const FinishedPart& part)
{
    m_host.setStatus(LangText(291));
    m_host.playAnimation(QStringLiteral("websend.avi"));
    m_host.repaint();
    // Unlisted, the server might hold a file of the name that is not this run's to replace; a
    // stopped run begins no transfer.
    if (!m_listing || m_host.stopRequested()
        || !m_session.FTPcopy_files(false, part.workingFile, part.name, replaceable(part)))
        return notUploaded(part);
    m_host.playAnimation({});
    removeLeftoverPartials(part.name);
    if (!part.log.isEmpty() && QFileInfo::exists(part.log)) {
        m_host.setStatus(LangText(291));
        m_host.playAnimation(QStringLiteral("websend.avi"));
        m_host.repaint();
        if (!m_session.FTPcopy_files(false, part.log, part.name + QStringLiteral(".log")))
            m_host.logMissed(where(), part.log, QStringLiteral("not uploaded"));
        m_host.playAnimation({});
    }
    return Receipt::Whole;
}
