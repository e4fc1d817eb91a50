#pragma once

#include <QtGlobal>

// One file told to an archive before its turn, as the read-ahead hands it back: the archive
// takes the file's data by it. A handle the read-ahead no longer holds, or the default one,
// stands for a file that is read as it is added.
struct ZipAhead
{
    qint64 order = -1;
};
