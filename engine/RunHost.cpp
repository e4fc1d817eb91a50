/*
 * Reads and clears archive attributes through FileAttributes and starts the run's programs,
 * turning problems of the attribute store into error reports. Every problem text goes through
 * tellOnce, whose set m_told keeps each one from being reported twice in a run, whatever label or
 * context it comes with.
 */
#include "RunHost.h"

#include "Globals.h"
#include "QEV_ErrorLog.h"
#include "RunProgram.h"
#include "RunState.h"

int RunHost::fileAttributes(const QString& path, FileAttributes::FileStat* stat)
{
    const int attributes = GetAttributes(path, stat);
    // Problems the store collected during the read are taken and reported here, under the label of
    // this read.
    tellStoreProblems(ModulLabel("GetAttributes", "Quillaro_Sub"));
    return attributes;
}

bool RunHost::clearArchiveAttributes(const QStringList& paths)
{
    QString error;
    const bool cleared = FileAttributes::clearArchive(paths, &error);
    const QString label = FormularLabel("WriteToZip", "frmMain_BackUp");
    tellStoreProblems(label);
    if (!cleared)
        tellOnce(
            label, error,
            QStringLiteral(
                "archive attributes not cleared, the files stay marked for the next backup: "));
    return cleared;
}

void RunHost::tellOnce(const QString& label, const QString& problem, const QString& context)
{
    // The key is the problem text alone, so the same problem arriving under another label or with
    // another context is dropped.
    if (m_told.contains(problem))
        return;
    m_told.insert(problem);
    ReportError(label, ErrNo::PathFileAccess, context + problem);
}

void RunHost::tellStoreProblems(const QString& label)
{
    for (const QString& problem : FileAttributes::takeStoreProblems())
        tellOnce(label, problem);
}

// A run stopped before the program after it starts still waits for that program as asked.
bool RunHost::runProgram(const RunProgram& program, QString* failure)
{
    const bool stoppedBefore = g_bCancelBackUp;
    return RunProgramAndWait(
        program, [stoppedBefore] { return !stoppedBefore && g_bCancelBackUp; }, failure);
}
