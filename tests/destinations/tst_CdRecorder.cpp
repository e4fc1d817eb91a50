/*
 * Exercises the CD recorder and its writer against pseudo-drives, where a "stdio:" address names
 * an image file or device that takes the place of a burner, and checks the written image through
 * DiscImage. Most tests build a source tree in a fresh folder, point a Rig at one or more drive
 * addresses, and drive the recorder through OpenCopy2CD, AddImage2CD and BurnCD, or the writer
 * directly through newImage, addFile and startWriting. Message boxes run unattended and are
 * recorded, and the error log is deleted before every test, so assertions on both see only that
 * test's output. The last tests cover drive locks, which must hold across a drive's different
 * names and must fail at once with the system's reason when no lock can be made.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QThread>
#include <QtTest>

#include <unistd.h>

#include "CdRecorder.h"
#include "Clock.h"
#include "DiscImage.h"
#include "MessageBox.h"
#include "Modules.h"
#include "QEV_Disk.h"
#include "QEV_ErrorLog.h"
#include "QEV_Language.h"
#include "Quillaro_CDWriterXP.h"
#include "RunLock.h"
#include "TestSupport.h"

using TestSupport::Tree;

namespace {

// A tree literal with plain names.
Tree tree(std::initializer_list<std::pair<QString, QByteArray>> entries)
{
    // Names are relative paths such as data/a.txt, the same form as the keys DiscImage::files
    // returns, so the two compare directly.
    Tree t;
    for (const auto& [name, content] : entries)
        t.insert(name, content);
    return t;
}

// Read fresh on each call, so a check after several steps sees everything logged so far; init
// deletes the file so nothing carries over from an earlier test.
QString errorLog() { return QString::fromUtf8(TestSupport::readFile(ErrorLogPath())); }

QStringList boxTexts()
{
    QStringList texts;
    // Collects the text of every box recorded since init cleared the list; tests join them to
    // search for an expected error text.
    for (const MsgRequest& r : MessageBoxSeam::shown())
        texts.append(r.text);
    return texts;
}

// A recorder on one pseudo-drive, that drive selected.
struct Rig
{
    explicit Rig(const QString& address)
    {
        // The address goes into the environment before the entries are listed, so the scan sees
        // it; several addresses may be joined with ';', as aWritingDriveIsKeptWhateverIsChosen
        // does.
        qputenv("QUILLARO_CD_DRIVES", address.toLocal8Bit());
        // A zero start delay lets BurnCD begin writing at once.
        recorder.setStartDelaySeconds(0);
        // Status lines are kept for the tests that look for "Writing Complete!" or the write-error
        // line.
        QObject::connect(&recorder, &CdRecorder::statusLine, [this](const QString& s) { lines.append(s); });
        entries = recorder.deviceEntries(false);
        // The last entry is selected; with no entries, as when the module cannot be loaded, the
        // index asked for is -1.
        selected = recorder.selectDevice(int(entries.size()) - 1);
    }
    CdRecorder recorder;
    QStringList entries;
    QStringList lines;
    // Stays false unless selectDevice succeeds; tests that need a drive assert it first.
    bool selected = false;
};

} // namespace

class tst_CdRecorder : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Unattended, boxes are recorded in MessageBoxSeam::shown() with no one to answer them.
        MessageBoxSeam::setUnattended(true);
        MessageBoxSeam::clearShown();
        // With the log gone, errorLog() holds only this test's entries.
        QFile::remove(ErrorLogPath());
    }

    // Without its module the writer finds no drive and starts no write, and says why.
    void aMissingCdModuleWritesNothingAndSaysWhy()
    {
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        // An empty module folder leaves the CD module nowhere to be found.
        Modules::setFolder(TestSupport::freshFolder(QStringLiteral("no-modules")));
        CdWriter writer;
        writer.scanDevices(QStringLiteral("stdio:") + disc, false);
        const int devices = writer.deviceCount();
        const bool selected = writer.selectDevice(0);
        writer.newImage();
        const bool started = writer.startWriting();
        // The folder is reset before any assertion, since a failing QVERIFY returns at once and
        // would leave the empty folder set for the following tests.
        Modules::setFolder({});
        // No module means no device, so selecting index 0 and starting both fail and the disc file
        // is never made.
        QCOMPARE(devices, 0);
        QVERIFY(!selected);
        QVERIFY(!started);
        QVERIFY(writer.errorData().contains(QStringLiteral("libquillaro_cd.so cannot be loaded")));
        QVERIFY(!QFileInfo::exists(disc));
    }

    // A module missing or cut short (a copy that broke off) is never mapped: a load says that
    // no disc can be written, naming the module's file and why, rather than that no drive is
    // there, and the error log says the same.
    void aCdModuleThatCannotBeLoadedIsNamed_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << false << QStringLiteral("No such file or directory");
        // The "cut short" row writes half of the real module; the "missing" row writes nothing, so
        // the expected reason is the system's text for an absent file.
        QTest::newRow("cut short") << true << QStringLiteral("file too short");
    }
    void aCdModuleThatCannotBeLoadedIsNamed()
    {
        QFETCH(bool, present);
        QFETCH(QString, reason);
        const QByteArray whole = TestSupport::readFile(Modules::path(QStringLiteral("cd")));
        // More than 4096 bytes makes the half written below a real but incomplete file.
        QVERIFY(whole.size() > 4096);
        const QString folder = TestSupport::freshFolder(QStringLiteral("damaged-modules"));
        const QString file = folder + QStringLiteral("/libquillaro_cd.so");
        if (present)
            TestSupport::writeFile(file, whole.left(whole.size() / 2));
        Modules::setFolder(folder);
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        Rig rig(QStringLiteral("stdio:") + disc);
        // Asked while the damaged folder is still set; the folder is reset before asserting, for
        // the reason given in the test above.
        const QString text = rig.recorder.noWriterText();
        Modules::setFolder({});
        QVERIFY(rig.entries.isEmpty());
        QVERIFY2(text.contains(file + QStringLiteral(" cannot be loaded: ")) && text.contains(reason), qPrintable(text));
        // The text must blame the module, never report that no drive is there.
        QVERIFY(!text.contains(QStringLiteral("no compatible CDR drives")));
        QVERIFY2(errorLog().contains(file) && errorLog().contains(reason), qPrintable(errorLog()));
        QVERIFY(!QFileInfo::exists(disc));
    }

    void sessionsAreAddedAndKeepTheEarlierOnes()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("src"));
        TestSupport::makeTree(root, tree({{QStringLiteral("data/a.txt"), "first file"}, {QStringLiteral("b.bin"), QByteArray(70000, 'b')}}));
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        Rig rig(QStringLiteral("stdio:") + disc);
        QVERIFY(rig.selected);
        QVERIFY(rig.entries.last().startsWith(QStringLiteral("stdio:") + disc + QStringLiteral(": ")));

        QVERIFY(rig.recorder.OpenCopy2CD());
        // The folder argument becomes the path on disc with its leading slash dropped, so a.txt
        // lands at root.mid(1) + "/data/a.txt", as dataPath is computed below.
        QVERIFY(rig.recorder.AddImage2CD(root + QStringLiteral("/data"), root + QStringLiteral("/data/a.txt")));
        // The free space must exceed the image before it is burnt.
        QVERIFY(rig.recorder.FreeCdSpace() > rig.recorder.imageBytes());
        QVERIFY(rig.recorder.BurnCD(false));
        QVERIFY(rig.lines.contains(QStringLiteral("Writing Complete!")));
        QVERIFY(!rig.recorder.busy());
        const QString dataPath = root.mid(1) + QStringLiteral("/data/a.txt");
        QCOMPARE(DiscImage::files(disc), tree({{dataPath, "first file"}}));
        // A session's volume id is today's date as yyyy-MM-dd.
        QCOMPARE(DiscImage::volumeId(disc), Clock::today().toString(QStringLiteral("yyyy-MM-dd")));

        // The next run finds an open disc: its files come along into the new session.
        QVERIFY(rig.recorder.OpenCopy2CD());
        // rootFiles lists only files at the root of the disc; a.txt lies inside folders, so the
        // list is empty after the first session.
        QVERIFY(rig.recorder.rootFiles().isEmpty());
        // An empty folder puts b.bin at the root of the disc.
        QVERIFY(rig.recorder.AddImage2CD(QString(), root + QStringLiteral("/b.bin")));
        QVERIFY(rig.recorder.BurnCD(false));
        QCOMPARE(DiscImage::files(disc), tree({{dataPath, "first file"}, {QStringLiteral("b.bin"), QByteArray(70000, 'b')}}));
        QCOMPARE(DiscImage::sessions(disc), 2);
        QVERIFY(rig.recorder.OpenCopy2CD());
        // A third open sees the earlier data/a.txt still in folders and b.bin alone at the root.
        QCOMPARE(rig.recorder.rootFiles(), QStringList {QStringLiteral("b.bin")});
        // The whole run must pass without any message box.
        QVERIFY(MessageBoxSeam::shown().isEmpty());
    }

    void anImageWithoutNewFilesIsNotBurnt()
    {
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        Rig rig(QStringLiteral("stdio:") + disc);
        QVERIFY(rig.recorder.OpenCopy2CD());
        // With nothing added BurnCD still reports success, but no status line is emitted and the
        // image file is absent or empty.
        QVERIFY(rig.recorder.BurnCD(false));
        QVERIFY(rig.lines.isEmpty());
        QVERIFY(!QFileInfo(disc).exists() || QFileInfo(disc).size() == 0);
    }

    void aNameTakenInTheImageIsReported()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("src"));
        TestSupport::makeTree(root, tree({{QStringLiteral("one/same.txt"), "1"}, {QStringLiteral("two/same.txt"), "2"}}));
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        Rig rig(QStringLiteral("stdio:") + disc);
        QVERIFY(rig.recorder.OpenCopy2CD());
        QVERIFY(rig.recorder.AddImage2CD(QString(), root + QStringLiteral("/one/same.txt")));
        // Both sources would become same.txt at the root, so the second add is refused and logged
        // with its source path; the first stays and is the one burnt.
        QVERIFY(!rig.recorder.AddImage2CD(QString(), root + QStringLiteral("/two/same.txt")));
        QVERIFY(errorLog().contains(QStringLiteral("AddImage2CD of Formular frmMain_BackUp")));
        QVERIFY(errorLog().contains(root + QStringLiteral("/two/same.txt")));
        QVERIFY(rig.recorder.BurnCD(false));
        QCOMPARE(DiscImage::files(disc), tree({{QStringLiteral("same.txt"), "1"}}));
    }

    void aWriteErrorFailsTheBurn()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("src"));
        TestSupport::makeTree(root, tree({{QStringLiteral("a.txt"), "x"}}));
        // Every write to /dev/full fails with ENOSPC on Linux, so the burn reaches a write error
        // even though a drive was found and selected.
        Rig rig(QStringLiteral("stdio:/dev/full"));
        QVERIFY(rig.selected);
        QVERIFY(rig.recorder.OpenCopy2CD());
        QVERIFY(rig.recorder.AddImage2CD(QString(), root + QStringLiteral("/a.txt")));
        QVERIFY(!rig.recorder.BurnCD(false));
        QVERIFY(!rig.recorder.busy());
        QVERIFY(rig.lines.contains(QStringLiteral("A write error occurred..")));
        // The box carries the fixed text for code 1051 followed by the extended error data.
        QVERIFY(boxTexts().join(QLatin1Char('|')).contains(QStringLiteral("An unknown device error has occurred (1051).\nExtended Error Data - ")));
        QVERIFY(errorLog().contains(QStringLiteral("BurnCD of Formular frmMain_BackUp")));
    }

    void anOpenDiscIsNeverWrittenWithoutItsEarlierFiles()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("src"));
        TestSupport::makeTree(root, tree({{QStringLiteral("a.txt"), "a"}, {QStringLiteral("b.txt"), "b"}}));
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        Rig rig(QStringLiteral("stdio:") + disc);
        QVERIFY(rig.recorder.OpenCopy2CD());
        QVERIFY(rig.recorder.AddImage2CD(QString(), root + QStringLiteral("/a.txt")));
        QVERIFY(rig.recorder.BurnCD(false));
        // A new image that did not take the earlier session in is refused by the writer.
        CdWriter& writer = rig.recorder.writer();
        // newImage starts an image that has not taken in the earlier session's files, while the
        // disc still reads as DiscOpen.
        writer.newImage();
        QCOMPARE(writer.discStatus(), CdWriter::DiscOpen);
        // The add itself succeeds; the refusal comes only at startWriting, and the disc keeps only
        // a.txt.
        QVERIFY(writer.addFile(QStringLiteral("b.txt"), root + QStringLiteral("/b.txt")) == CdWriter::AddResult::Added);
        QVERIFY(!writer.startWriting());
        QCOMPARE(DiscImage::files(disc), tree({{QStringLiteral("a.txt"), "a"}}));
    }

    void aWritingDriveIsKeptWhateverIsChosen()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("src"));
        TestSupport::makeTree(root, tree({{QStringLiteral("a.txt"), "a"}}));
        const QString folder = TestSupport::freshFolder(QStringLiteral("disc"));
        // Two addresses joined by ';' give two entries; Rig selects the last, disc.iso.
        Rig rig(QStringLiteral("stdio:") + folder + QStringLiteral("/other.iso;stdio:") + folder
                + QStringLiteral("/disc.iso"));
        CdWriter& writer = rig.recorder.writer();
        writer.newImage();
        QVERIFY(writer.addFile(QStringLiteral("a.txt"), root + QStringLiteral("/a.txt")) == CdWriter::AddResult::Added);
        QVERIFY(writer.startWriting());
        // While writing, switching to entry 0 is refused, and a rescan keeps the address on
        // disc.iso.
        QVERIFY(!writer.selectDevice(0));
        writer.scanDevices({}, true);
        QCOMPARE(writer.currentAddress(), QStringLiteral("stdio:") + folder + QStringLiteral("/disc.iso"));
        // QTRY_VERIFY polls with Qt's default timeout until the write is done.
        QTRY_VERIFY(!writer.isWriting());
        // afterWriteStep must succeed before the image is read back.
        QVERIFY(writer.afterWriteStep());
        QCOMPARE(DiscImage::files(folder + QStringLiteral("/disc.iso")), tree({{QStringLiteral("a.txt"), "a"}}));
    }

    void statusLinesOfTheWriter()
    {
        CdRecorder recorder;
        QStringList lines;
        QList<int> bars;
        connect(&recorder, &CdRecorder::statusLine, [&lines](const QString& s) { lines.append(s); });
        connect(&recorder, &CdRecorder::progress, [&bars](int v) { bars.append(v); });
        // Track numbers are printed with two digits, so 3 becomes #03.
        recorder.CDWriterXP1_PreparingTrack(3, 2048);
        // 512 of the 2048 prepared gives the progress value 25; the caching calls below add lines
        // but no progress values.
        recorder.CDWriterXP1_WritingTrackStatus(3, 512, 0);
        recorder.CDWriterXP1_CachingTrack(1, 3);
        // 1 of 3 cached reads as 33 %, and after the next call 1 of 200 rounds down to 00 %.
        recorder.CDWriterXP1_CachingTrackStatus(1);
        recorder.CDWriterXP1_CachingTrack(1, 200);
        recorder.CDWriterXP1_CachingTrackStatus(1);
        // A prepared size of 0 still gives the progress value 0 for the write status that follows.
        recorder.CDWriterXP1_PreparingTrack(1, 0);
        recorder.CDWriterXP1_WritingTrackStatus(1, 10, 0);
        QCOMPARE(lines, (QStringList {QStringLiteral("Preparing to Write Track #03"), QStringLiteral("Writing Track #03... "),
                                      QStringLiteral("Caching Track - 33 %"), QStringLiteral("Caching Track - 00 %"),
                                      QStringLiteral("Preparing to Write Track #01"), QStringLiteral("Writing Track #01... ")}));
        QCOMPARE(bars, (QList<int> {25, 0}));
    }

    void errorTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        CdWriter writer;
        // Type 3 with code 1002 gives that code's extended text; an unknown type such as 7 gives a
        // fixed text.
        QTest::newRow("extended 1002") << WriteErrorText(writer, 3, 1002) << QStringLiteral("The drive is not ready (1002).");
        // Codes 999 and 1054 have no text of their own, leaving only the code in parentheses.
        QTest::newRow("extended 999") << ExtendedErrorText(999) << QStringLiteral(" (999).");
        QTest::newRow("extended 1054") << ExtendedErrorText(1054) << QStringLiteral(" (1054).");
        QTest::newRow("extended 1053") << ExtendedErrorText(1053)
                                       << QStringLiteral("A seek command was interrupted by another command (1053).");
        QTest::newRow("type 7") << WriteErrorText(writer, 7, 0) << QStringLiteral("Unknown writing error.");
        // File error type 3 gives a fixed text without the file name; type 1 names the file.
        QTest::newRow("file 3") << FileErrorText(3, QStringLiteral("f")) << QStringLiteral("Unknown file error!:");
        QTest::newRow("file 1") << FileErrorText(1, QStringLiteral("f")) << QStringLiteral("Error reading file: f");
    }
    void errorTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void speedLists_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QList<int>>("factors");
        // The expected lists step down by 4 from the maximum while above zero, then add 2 and 1
        // where they lie below the last step: 10 gives 10, 6, 2, 1, while 9 gives 9, 5, 1 since 1
        // is reached already. Zero and negative maxima give an empty list.
        QTest::newRow("48") << 48 << QList<int> {48, 44, 40, 36, 32, 28, 24, 20, 16, 12, 8, 4, 2, 1};
        QTest::newRow("7") << 7 << QList<int> {7, 3, 2, 1};
        QTest::newRow("10") << 10 << QList<int> {10, 6, 2, 1};
        QTest::newRow("9") << 9 << QList<int> {9, 5, 1};
        QTest::newRow("3") << 3 << QList<int> {3, 2, 1};
        QTest::newRow("1") << 1 << QList<int> {1};
        QTest::newRow("0") << 0 << QList<int> {};
        QTest::newRow("negative") << -2 << QList<int> {};
    }
    void speedLists()
    {
        QFETCH(int, maximum);
        QFETCH(QList<int>, factors);
        QCOMPARE(CdRecorder::speedFactors(maximum), factors);
    }

    void pathsOnDisc_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        // Surrounding spaces and the leading slash are dropped from the folder and the file's name
        // is appended: " /Data/Letters " with /Data/Letters/a.txt gives Data/Letters/a.txt.
        QTest::newRow("folder") << QStringLiteral(" /Data/Letters ") << QStringLiteral("Data/Letters/a.txt");
        // "/" and an empty folder both put the file at the root.
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("a.txt");
        QTest::newRow("empty") << QString() << QStringLiteral("a.txt");
    }
    void pathsOnDisc()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(CdRecorder::pathOnDisc(folder, QStringLiteral("/Data/Letters/a.txt")), expected);
    }

    // The panel shows the disc as its reader sees it: the volume name of the last session
    // and the folders at the root of the disc.
    void theDiscLinesOfThePanel()
    {
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        {
            Rig rig(QStringLiteral("stdio:") + disc);
            MediaPanel panel;
            rig.recorder.SetStatusCDR(panel);
            // An empty disc shows "Empty Disc", zero sessions, no volume name and zero root
            // folders.
            QCOMPARE(panel.driveInfo[4], LangText(5));
            QCOMPARE(panel.driveInfo[6], QStringLiteral("Empty Disc"));
            QCOMPARE(*panel.desc[8], QStringLiteral("Num. Sessions:"));
            QCOMPARE(panel.driveInfo[8], QStringLiteral("0"));
            QCOMPARE(panel.driveInfo[10], QString());
            QCOMPARE(panel.driveInfo[11], QStringLiteral("0"));
            const QString root = TestSupport::freshFolder(QStringLiteral("src"));
            TestSupport::makeTree(root, tree({{QStringLiteral("a.txt"), "a"}, {QStringLiteral("b.txt"), "b"}}));
            QVERIFY(rig.recorder.OpenCopy2CD());
            QVERIFY(rig.recorder.AddImage2CD(QStringLiteral("/Data/Letters"), root + QStringLiteral("/a.txt")));
            QVERIFY(rig.recorder.AddImage2CD(QStringLiteral("/Pictures"), root + QStringLiteral("/b.txt")));
            // b.txt goes in twice under different paths, Pictures/b.txt and b.txt, so neither add
            // is refused.
            QVERIFY(rig.recorder.AddImage2CD(QString(), root + QStringLiteral("/b.txt")));
            QVERIFY(rig.recorder.BurnCD(false));
        }
        // Root folders are the first path parts of files that lie in a folder; the root-level
        // b.txt adds none, leaving Data and Pictures, so 2.
        QStringList rootFolders;
        for (const QString& path : DiscImage::files(disc).keys()) {
            if (path.contains(QLatin1Char('/')) && !rootFolders.contains(path.section(QLatin1Char('/'), 0, 0)))
                rootFolders.append(path.section(QLatin1Char('/'), 0, 0));
        }
        QCOMPARE(rootFolders.size(), 2);
        Rig rig(QStringLiteral("stdio:") + disc);
        MediaPanel panel;
        rig.recorder.SetStatusCDR(panel);
        // After the burn the same disc reads as open, with the session's volume id and the two
        // root folders.
        QCOMPARE(panel.driveInfo[6], QStringLiteral("Disc Open"));
        QVERIFY(!DiscImage::volumeId(disc).isEmpty());
        QCOMPARE(panel.driveInfo[10], DiscImage::volumeId(disc));
        QCOMPARE(panel.driveInfo[11], QString::number(rootFolders.size()));
    }

    // The image reads its files only when it is written: what changed or went since it was
    // put in is taken out and named, never written as zeros or cut short.
    void filesChangedBeforeTheWriteAreNotWritten()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("src"));
        TestSupport::makeTree(root, tree({{QStringLiteral("gone.txt"), QByteArray(5000, 'g')},
                                          {QStringLiteral("shrunk.txt"), QByteArray(5000, 's')},
                                          {QStringLiteral("kept.txt"), "kept"}}));
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        Rig rig(QStringLiteral("stdio:") + disc);
        QVERIFY(rig.recorder.OpenCopy2CD());
        for (const char* name : {"gone.txt", "shrunk.txt", "kept.txt"})
            QVERIFY(rig.recorder.AddImage2CD(QString(), root + QLatin1Char('/') + QLatin1String(name)));
        // The burn shows its clip before it starts writing: that is when the files change.
        connect(&rig.recorder, &CdRecorder::animation, &rig.recorder, [&root](const QString& clip) {
            // The recorder is the connection's context, so this handler stays connected for both
            // burns below; an empty clip is passed over.
            if (clip.isEmpty())
                return;
            QFile::remove(root + QStringLiteral("/gone.txt"));
            // shrunk.txt drops from 5000 bytes to 1.
            TestSupport::writeFile(root + QStringLiteral("/shrunk.txt"), "s");
        });
        QVERIFY(rig.recorder.BurnCD(false));
        QStringList notWritten = rig.recorder.takeNotWritten();
        notWritten.sort();
        // Both changed files are named and left out; kept.txt alone reaches the disc.
        QCOMPARE(notWritten, (QStringList {root + QStringLiteral("/gone.txt"), root + QStringLiteral("/shrunk.txt")}));
        QCOMPARE(DiscImage::files(disc), tree({{QStringLiteral("kept.txt"), "kept"}}));
        // The removed file gives an open error, the shrunk one a read error.
        QVERIFY(rig.lines.contains(QStringLiteral("Error opening file: ") + root + QStringLiteral("/gone.txt")));
        QVERIFY(rig.lines.contains(QStringLiteral("Error reading file: ") + root + QStringLiteral("/shrunk.txt")));

        // With every file gone nothing is burnt, and each is named.
        QVERIFY(rig.recorder.OpenCopy2CD());
        // Recreating gone.txt lets it be added, but the still-connected handler removes it again
        // when this burn starts, so every file is gone.
        TestSupport::writeFile(root + QStringLiteral("/gone.txt"), "back");
        QVERIFY(rig.recorder.AddImage2CD(QString(), root + QStringLiteral("/gone.txt")));
        QVERIFY(rig.recorder.BurnCD(false));
        QCOMPARE(rig.recorder.takeNotWritten(), QStringList {root + QStringLiteral("/gone.txt")});
        // No second session is written.
        QCOMPARE(DiscImage::sessions(disc), 1);
    }

    // A file that changes while the image is written, after the last look before the write,
    // is read as it was added or named: the write's own reading tells what it met.
    void filesChangedWhileWrittenAreNamed()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("src"));
        const QByteArray same(5000, 'r');
        TestSupport::makeTree(root, tree({{QStringLiteral("gone.txt"), QByteArray(5000, 'g')},
                                          {QStringLiteral("shrunk.txt"), QByteArray(5000, 's')},
                                          {QStringLiteral("grown.txt"), QByteArray(5000, 'w')},
                                          {QStringLiteral("replaced.txt"), same},
                                          {QStringLiteral("kept.txt"), "kept"}}));
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        Rig rig(QStringLiteral("stdio:") + disc);
        QVERIFY(rig.recorder.OpenCopy2CD());
        for (const char* name : {"gone.txt", "shrunk.txt", "grown.txt", "replaced.txt", "kept.txt"})
            QVERIFY(rig.recorder.AddImage2CD(QString(), root + QLatin1Char('/') + QLatin1String(name)));
        // These changes come after adding, and startWriting is called on the writer directly, not
        // through BurnCD, so only the write's own reading meets them.
        QFile::remove(root + QStringLiteral("/gone.txt"));
        TestSupport::writeFile(root + QStringLiteral("/shrunk.txt"), "s");
        TestSupport::writeFile(root + QStringLiteral("/grown.txt"), QByteArray(9000, 'w'));
        QFile::remove(root + QStringLiteral("/replaced.txt"));
        // replaced.txt comes back as a new file with identical content, yet is still named below,
        // so the check does not rest on content alone.
        TestSupport::writeFile(root + QStringLiteral("/replaced.txt"), same);
        CdWriter& writer = rig.recorder.writer();
        QSignalSpy errors(&writer, &CdWriter::fileError);
        QVERIFY(writer.startWriting());
        // The write is given up to 60000 ms to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!writer.isWriting(), 60000);
        QStringList notWritten = rig.recorder.takeNotWritten();
        notWritten.sort();
        QCOMPARE(notWritten, (QStringList {root + QStringLiteral("/gone.txt"), root + QStringLiteral("/grown.txt"),
                                           root + QStringLiteral("/replaced.txt"), root + QStringLiteral("/shrunk.txt")}));
        // Each fileError carries the error type first and the path second; gone.txt alone is an
        // open error, the rest are read errors.
        for (const QList<QVariant>& error : std::as_const(errors)) {
            const bool gone = error.at(1).toString().endsWith(QStringLiteral("/gone.txt"));
            QCOMPARE(error.at(0).toInt(), int(gone ? CdWriter::FileOpenError : CdWriter::FileReadError));
        }
        // The session itself is whole: what could be read went on as it was added.
        const Tree onDisc = DiscImage::files(disc);
        QCOMPARE(onDisc.value(QStringLiteral("kept.txt")), QByteArray("kept"));
        // grown.txt holds the 5000 bytes it had when added, not 9000, and gone.txt still takes
        // 5000 bytes on disc.
        QCOMPARE(onDisc.value(QStringLiteral("grown.txt")), QByteArray(5000, 'w'));
        QCOMPARE(onDisc.value(QStringLiteral("gone.txt")).size(), 5000);
    }

    // The lock of a drive lies on the drive, under any of its names: it makes no image and
    // leaves no file behind.
    void oneLockPerDriveUnderAnyOfItsNames_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("folder");
        const QString folder = TestSupport::freshFolder(QStringLiteral("disc"));
        // A symbolic link named with "-link" beside the folder gives the image a second path.
        QVERIFY(QFile::link(folder, folder + QStringLiteral("-link")));
        const QString image = QStringLiteral("stdio:") + folder + QStringLiteral("/disc.iso");
        QTest::newRow("image through a link to its folder")
            << image << QStringLiteral("stdio:") + folder + QStringLiteral("-link/disc.iso") << folder;
        // The same file under two names: a hard link, as a bind mount or a share mounted twice
        // gives it.
        const QString linked = TestSupport::freshFolder(QStringLiteral("linked"));
        TestSupport::writeFile(linked + QStringLiteral("/a.iso"), QByteArray(2048, '\0'));
        // link(2) makes a.iso and b.iso two names of one file.
        QVERIFY(::link(QFile::encodeName(linked + QStringLiteral("/a.iso")).constData(),
                       QFile::encodeName(linked + QStringLiteral("/b.iso")).constData())
                == 0);
        QTest::newRow("image through a hard link")
            << QStringLiteral("stdio:") + linked + QStringLiteral("/a.iso")
            << QStringLiteral("stdio:") + linked + QStringLiteral("/b.iso") << QString();
        QTest::newRow("device node, with and without stdio:") << QStringLiteral("/dev/full") << QStringLiteral("stdio:/dev/full")
                                                              << QString();
    }
    void oneLockPerDriveUnderAnyOfItsNames()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, folder);
        {
            DriveLock held(first);
            // Another run on this machine may hold the device a moment.
            QVERIFY(held.acquire(60000, [] {
                QThread::msleep(250);
                return true;
            }));
            DriveLock other(second);
            // A zero wait with a pause that stops gives an immediate refusal; an empty failure()
            // shows the drive was taken, not that a lock could not be made.
            QVERIFY(!other.acquire(0, [] { return false; }));
            QVERIFY(other.failure().isEmpty());
        }
        // Once both locks are out of scope the image folder must be empty, so no lock file is left
        // beside the image.
        if (!folder.isEmpty())
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
    }

    // A drive is taken by one run at a time, under whatever name its image is given.
    void aDriveIsTakenByOneRunAtATime()
    {
        const QString folder = TestSupport::freshFolder(QStringLiteral("disc"));
        Rig rig(QStringLiteral("stdio:") + folder + QStringLiteral("/disc.iso"));
        // A zero wait makes claimDrive give up at once while another lock holds the drive.
        rig.recorder.setDriveWaitSeconds(0);
        {
            // "/./" spells the same image path differently.
            DriveLock other(QStringLiteral("stdio:") + folder + QStringLiteral("/./disc.iso"));
            QVERIFY(other.acquire(0, [] { return false; }));
            QVERIFY(!rig.recorder.claimDrive());
            QVERIFY(errorLog().contains(QStringLiteral("being written by another backup run")));
        }
        // After the inner lock is gone claimDrive succeeds, and it blocks a second lock until
        // releaseDrive.
        QVERIFY(rig.recorder.claimDrive());
        DriveLock second(QStringLiteral("stdio:") + folder + QStringLiteral("/disc.iso"));
        QVERIFY(!second.acquire(0, [] { return false; }));
        rig.recorder.releaseDrive();
        QVERIFY(second.acquire(0, [] { return false; }));
    }

    // A drive whose lock cannot be made at all is no drive another run writes: the run is told
    // why at once, by the system's reason, and waits for nothing.
    void aDriveWhoseLockCannotBeMadeIsNamed_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("error");
        // A plain file where the folder should be gives ENOTDIR; a folder without write permission
        // gives EACCES.
        QTest::newRow("a file in the image folder's place") << false << int(ENOTDIR);
        QTest::newRow("an image folder the user cannot write") << true << int(EACCES);
    }
    void aDriveWhoseLockCannotBeMadeIsNamed()
    {
        QFETCH(bool, readOnly);
        QFETCH(int, error);
        if (readOnly && ::geteuid() == 0)
            QSKIP("root writes into a folder of any mode");
        const QString folder = TestSupport::freshFolder(QStringLiteral("unlockable"));
        QString images = folder + QStringLiteral("/images");
        if (readOnly) {
            QVERIFY(QDir().mkpath(images));
            // The owner can read and enter the folder but not write into it.
            QVERIFY(QFile::setPermissions(images, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            TestSupport::writeFile(images, "a file");
        }
        DriveLock lock(QStringLiteral("stdio:") + images + QStringLiteral("/disc.iso"));
        int pauses = 0;
        // The pause count must stay 0: a lock that cannot be made fails before any pause, despite
        // the 60000 ms allowed.
        QVERIFY(!lock.acquire(60000, [&] { return ++pauses < 1000; }));
        QCOMPARE(pauses, 0);
        // The failure text ends with strerror's text for the expected code.
        QVERIFY2(lock.failure().endsWith(QString::fromLocal8Bit(::strerror(error))),
                 qPrintable(lock.failure()));
        // Owner write access is given back once the check is done.
        QFile::setPermissions(images, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application.
QTEST_GUILESS_MAIN(tst_CdRecorder)
#include "tst_CdRecorder.moc"
