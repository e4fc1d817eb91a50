#include "DiscDestination.h"

#include <algorithm>
#include <utility>

#include <QFileInfo>

#include "CdRecorder.h"
#include "Globals.h"
#include "MessageBox.h"
#include "QEV_ErrorLog.h"
#include "QEV_Language.h"

DiscDestination::DiscDestination(DeliveryHost& host, CdRecorder& cd, bool burnProof)
    : m_host(host)
    , m_cd(cd)
    , m_burnProof(burnProof)
{
}

QString DiscDestination::where() const { return m_cd.writer().currentAddress(); }

// A disc whose earlier sessions cannot be taken along gets no session that would hide them; it
// is read and written by this run alone, so that no session hides another's.
bool DiscDestination::prepare() { return m_cd.claimDrive() && m_cd.OpenCopy2CD(); }

// The disc's earlier sessions are in the image: their parts are counted too.
std::optional<QStringList> DiscDestination::names() { return m_cd.rootFiles(); }

void DiscDestination::takeOut(const Files& files, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        m_cd.RemoveImage2CD(files.at(i).first, files.at(i).second);
}

// On an empty disc the files could only ever fit alone: when they take more room than the
// whole disc offers, or nothing else is in the image, another disc will not help.
bool DiscDestination::largerThanAnEmptyDisc(const Files& files, double bytes)
{
    if (m_cd.writer().discStatus() != CdWriter::DiscEmpty
        || (m_cd.writer().newFileCount() > 0 && bytes < m_cd.FreeCdSpace()))
        return false;
    ReportError(FormularLabel("cmdBackUpNow", "frmMain_BackUp"), ErrNo::DiskFull,
                QStringLiteral("larger than an empty disc, left off the disc: ")
                    + files.first().second);
    return true;
}

DiscDestination::Put DiscDestination::put(const Files& files, const QString& key)
{
    for (;;) {
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (!m_cd.AddImage2CD(files.at(i).first, files.at(i).second)) {
                takeOut(files, i);
                return Put::NotOnDisc;
            }
        }
        if (m_cd.FreeCdSpace() >= m_cd.imageBytes()) {
            Batch batch{key, {}};
            for (const auto& file : files)
                batch.sources.append(file.second);
            m_batches.append(batch);
            return Put::OnDisc;
        }
        const double withFiles = m_cd.imageBytes();
        takeOut(files, files.size());
        if (largerThanAnEmptyDisc(files, withFiles - m_cd.imageBytes()))
            return Put::NotOnDisc;
        if (!burn())
            return Put::Failed;
        if (MsgBox(LangText(308), MsgButtons::OkCancel, MsgIcon::Exclamation, AppName)
            != MsgResult::Ok)
            return Put::NotOnDisc;
        if (!m_cd.OpenCopy2CD())
            return Put::Failed;
    }
}

bool DiscDestination::burn()
{
    const QList<Batch> batches = std::exchange(m_batches, {});
    if (!m_cd.BurnCD(m_burnProof))
        return false;
    const QStringList notWritten = m_cd.takeNotWritten();
    m_notWritten += notWritten;
    for (const Batch& batch : batches) {
        if (std::none_of(
                batch.sources.cbegin(), batch.sources.cend(),
                [&notWritten](const QString& source) { return notWritten.contains(source); }))
            m_written.append(batch.key);
    }
    return true;
}

Receipt DiscDestination::deliver(const FinishedPart& part)
{
    m_host.playAnimation(QStringLiteral("copy_to_SourceSafe.avi"));
    m_host.setStatus(LangText(134));
    m_host.repaint();
    Files files{{QString(), part.workingFile}};
    if (!part.log.isEmpty() && QFileInfo::exists(part.log)) {
        m_host.setStatus(LangText(289));
        files.append({QString(), part.log});
    }
    const Put put = this->put(files, part.name);
    m_host.playAnimation({});
    if (put == Put::OnDisc)
        return Receipt::Held;
    if (put == Put::NotOnDisc)
        ReportError(FormularLabel("Zip_Copy", "frmMain_BackUp"), ErrNo::DiskFull,
                    QStringLiteral("the archive is on no disc: ") + part.workingFile);
    return Receipt::Missed;
}

// What the disc holds of these files is not what was read: they count as not backed up.
QStringList DiscDestination::complete()
{
    (void)burn();
    for (const QString& file : takeNotWritten())
        ReportError(FormularLabel("BurnCD", "frmMain_BackUp"), ErrNo::PathFileAccess,
                    QStringLiteral("left out of the backup: ") + file
                        + QStringLiteral(" (it changed, vanished or could not be read before or "
                                         "while the disc was written)"));
    return takeWritten();
}

void DiscDestination::finish() { m_cd.releaseDrive(); }
