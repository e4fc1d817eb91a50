#pragma once

#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include "Destination.h"

class CdRecorder;

// The disc in the CD writer. What goes to it waits in the disc image while it fits; a full disc
// is written and the next one asked for; the image is written as the disc's new session at the
// end. The drive is the run's alone from its preparation to the end of the run.
class DiscDestination : public Destination
{
    Q_DISABLE_COPY(DiscDestination)
public:
    DiscDestination(DeliveryHost& host, CdRecorder& cd, bool burnProof);

    QString where() const override;
    bool prepare() override;
    std::optional<QStringList> names() override;
    Receipt deliver(const FinishedPart& part) override;
    QStringList complete() override;
    void finish() override;

    // Files (folder on the disc, file) put into the image together under a key.
    using Files = QList<std::pair<QString, QString>>;
    enum class Put { OnDisc, NotOnDisc, Failed };
    // NotOnDisc when they are on no disc (named), Failed when a disc could not be written or
    // prepared (named).
    [[nodiscard]] Put put(const Files& files, const QString& key);
    // Writes the image; false when the disc was not written.
    [[nodiscard]] bool burn();
    // The keys of the files written whole since last asked, and the source files that are not
    // on a disc as they were put in (changed, gone, unreadable).
    [[nodiscard]] QStringList takeWritten() { return std::exchange(m_written, {}); }
    [[nodiscard]] QStringList takeNotWritten() { return std::exchange(m_notWritten, {}); }

private:
    void takeOut(const Files& files, qsizetype count);
    [[nodiscard]] bool largerThanAnEmptyDisc(const Files& files, double bytes);

    struct Batch
    {
        QString key;
        QStringList sources;
    };
    DeliveryHost& m_host;
    CdRecorder& m_cd;
    bool m_burnProof;
    QList<Batch> m_batches;
    QStringList m_written;
    QStringList m_notWritten;
};
