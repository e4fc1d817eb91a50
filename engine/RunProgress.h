#pragma once

#include <functional>

#include <QtGlobal>

// How much of a run's data is done, counted in bytes, as the window's bars show it: bar 1 over
// the whole run, bar 2 over the row being taken (a folder's files, or one file). The bytes of a
// large file move both bars while it is read.
class RunProgress
{
    Q_DISABLE_COPY(RunProgress)
public:
    // Shows a bar's value (RunHost::setProgress), told only when it changes.
    using Show = std::function<void(int bar, int value)>;
    explicit RunProgress(Show show)
        : m_show(std::move(show))
    {
    }

    // Both bars at 0, for a run of that many bytes.
    void beginRun(qint64 runBytes);
    // Bar 2 at 0, for a row of that many bytes.
    void beginRow(qint64 rowBytes);
    // How many bytes of the file being taken were read so far.
    void reading(qint64 bytes);
    // A file was gone over (taken, filtered out or passed over): its bytes are done.
    void fileDone(qint64 size);

private:
    void show();
    void showBar(int bar, int value);

    Show m_show;
    qint64 m_runBytes = 0;
    qint64 m_runDone = 0;
    qint64 m_rowBytes = 0;
    qint64 m_rowDone = 0;
    qint64 m_reading = 0;
    int m_shown[2] = {-1, -1};
};
