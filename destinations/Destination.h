#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "PackedPaths.h"

// One finished part of a ZIP run on its way to the destinations: a value, handed over whole.
struct FinishedPart
{
    QString name; // its file name at the destinations: part suffix, ".zip", ".cry" once enciphered
    QString stem; // the name without part and extensions, for the next number
    QString workingFile; // in the temp folder: the enciphered copy once it is enciphered
    QString log; // its archive log in the temp folder; empty when the run writes none
    bool extends = false; // it extends the archive of that name fetched, which it may replace
    PackedPaths files; // the files it holds, whose archive attribute is cleared once it counts
};

// How a part fared at one destination.
enum class Receipt {
    Whole, // it is there whole
    Held, // it waits there (in a disc image) and is whole once complete() says so
    Missed, // it is not there; the cause is named in the error log
    ProgramEnds, // the user refused a new medium: the program ends
    Taken, // not there: a file of its name that it may not replace came after the name was chosen
};

// What a destination holds under a name as it tells it: bytes and modification time (a
// server's in whole seconds). Files of one name with equal figures are taken for the same.
struct Figures
{
    qint64 size = -1;
    qint64 modified = -1;
    bool operator==(const Figures&) const = default;
};

// What a part brought back to be extended came to.
struct Fetched
{
    enum class Result { Nothing, Fetched, NotExtended };
    Result result = Result::Nothing;
    QString why; // why an earlier part is not extended, for the error log; empty when named already
    QString source; // the earlier part as the log names it
};

// What a destination needs of the run it serves: the window's status, and the user.
class DeliveryHost
{
public:
    virtual ~DeliveryHost() = default;
    virtual void setStatus(const QString& text) = 0;
    virtual void playAnimation(const QString& clip) = 0;
    virtual void repaint() = 0;
    virtual void addNews(const QString& line) = 0;
    virtual void setFtpCaption(const QString& caption) = 0;
    // The destination medium's free bytes less the spare space, measured afresh; nullopt when
    // it cannot be used.
    [[nodiscard]] virtual std::optional<double> freeBytes() = 0;
    // Asks for another medium where a part or file of needed bytes finds free bytes only; the
    // caller measures again. False only when the user refused, which ends the program.
    [[nodiscard]] virtual bool askForNewMedium(const QString& where, double free, double needed)
        = 0;
    [[nodiscard]] virtual bool programEnds() const = 0;
    // The run was asked to stop (the Stop command, a signal): a transfer under way ends.
    [[nodiscard]] virtual bool stopRequested() const = 0;
    // Something the run was to deliver (a mail) did not arrive, named in the error log: the run
    // completed with problems at best.
    virtual void noteProblem() = 0;
    // The archive arrived there but its log did not, for that cause: named, and the run
    // completed with problems at best, wherever it happened.
    virtual void logMissed(const QString& where, const QString& log, const QString& cause) = 0;
};

// One place the parts of a run go to: a folder, a disc, an FTP server, a mail. A new kind of
// destination is a class of its own with these steps; the delivery stage hands each part to
// each destination of the run in turn and alone decides when a part counts.
class Destination
{
public:
    virtual ~Destination() = default;

    // The destination as the error log and the questions name it.
    [[nodiscard]] virtual QString where() const = 0;
    // Whether a part counts as backed up only once it is here whole; a mail only tells of it.
    [[nodiscard]] virtual bool keeps() const { return true; }
    // Makes it ready for the run (the drive claimed, the server reached, the folder writable).
    // False, the real cause named once in the error log, when it cannot take a part.
    [[nodiscard]] virtual bool prepare() { return true; }
    // The names of the files where the parts go, for the highest part there; nullopt when they
    // cannot be listed (named).
    [[nodiscard]] virtual std::optional<QStringList> names() { return QStringList(); }
    // Whether the part may go there under its name: nothing there bears it, or what does is the
    // very archive this run fetched there to extend, unchanged since.
    [[nodiscard]] virtual bool mayTake(const FinishedPart& part)
    {
        Q_UNUSED(part)
        return true;
    }
    // The figures of the file of that name there now; nullopt when none is there or they cannot
    // be told.
    [[nodiscard]] virtual std::optional<Figures> figures(const QString& name)
    {
        Q_UNUSED(name)
        return std::nullopt;
    }
    // The run found the file of that name there to be the archive it extends, without fetching
    // it: a part may replace it while it keeps these figures.
    virtual void sameAsFetched(const QString& name, const Figures& figures)
    {
        Q_UNUSED(name)
        Q_UNUSED(figures)
    }
    // Brings the part of that name and its log back into the temp folder to be extended.
    [[nodiscard]] virtual Fetched fetch(const QString& name, const QString& to,
                                        const QString& logTo)
    {
        Q_UNUSED(name)
        Q_UNUSED(to)
        Q_UNUSED(logTo)
        return {Fetched::Result::NotExtended, {}, {}};
    }
    // Delivers the part whole or not at all; an earlier copy of another run is never spoilt.
    [[nodiscard]] virtual Receipt deliver(const FinishedPart& part) = 0;
    // Completes what it holds (writes the disc image); the names of the held parts now whole.
    [[nodiscard]] virtual QStringList complete() { return {}; }
    // Removes the profile's parts older than the days to keep, sparing those of this run.
    virtual void removeOld(int days) { Q_UNUSED(days) }
    // Ends the run there: what it started has ended (a mail), what it took is let go (a drive).
    virtual void finish() {}
};
