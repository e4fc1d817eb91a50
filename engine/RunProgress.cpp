#include "RunProgress.h"

namespace {

// A part that holds nothing is done as soon as anything of it is.
int percent(qint64 done, qint64 of)
{
    return of <= 0 ? 100 : int(qMin<qint64>(100, done * 100 / of));
}

} // namespace

void RunProgress::beginRun(qint64 runBytes)
{
    m_runBytes = runBytes;
    m_runDone = m_rowBytes = m_rowDone = m_reading = 0;
    showBar(1, 0);
    showBar(2, 0);
}

void RunProgress::beginRow(qint64 rowBytes)
{
    m_rowBytes = rowBytes;
    m_rowDone = m_reading = 0;
    showBar(2, 0);
}

void RunProgress::reading(qint64 bytes)
{
    m_reading = bytes;
    show();
}

void RunProgress::fileDone(qint64 size)
{
    m_reading = 0;
    m_runDone += size;
    m_rowDone += size;
    show();
}

void RunProgress::show()
{
    // A file that grew while it was read takes no more than its row has left.
    const qint64 row = qMin(m_rowDone + m_reading, qMax(m_rowBytes, m_rowDone));
    showBar(1, percent(m_runDone - m_rowDone + row, m_runBytes));
    showBar(2, percent(row, m_rowBytes));
}

// Told for every block of a large file: the host hears only of a change.
void RunProgress::showBar(int bar, int value)
{
    int& shown = m_shown[bar - 1];
    if (shown == value)
        return;
    shown = value;
    m_show(bar, value);
}
