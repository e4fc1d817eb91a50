#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "PrivateFile.h"
#include "TestSupport.h"
#include "UserMask.h"

namespace {

constexpr uid_t kOtherUser = 65534;

int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Puts at path what a row names: nothing, a file or folder of the user's (0644 / 0755), a link
// to one, a pipe, or a file or folder of another user that anyone may write. Gives the user's
// file or folder a link points at.
QString prepare(const QString& path, const QString& what, bool folder)
{
    const QString own = TestSupport::freshFolder(QStringLiteral("target")) + QStringLiteral("/own");
    const QByteArray name = QFile::encodeName(path);
    if (what == QStringLiteral("own")) {
        folder ? (void)QDir().mkpath(path) : TestSupport::writeFile(path, "earlier\n");
        (void)::chmod(name.constData(), folder ? 0755 : 0644);
    } else if (what == QStringLiteral("link")) {
        folder ? (void)QDir().mkpath(own) : TestSupport::writeFile(own, "earlier\n");
        (void)QFile::link(own, path);
        return own;
    } else if (what == QStringLiteral("pipe")) {
        (void)::mkfifo(name.constData(), 0666);
    } else if (what == QStringLiteral("another user's")) {
        folder ? (void)QDir().mkpath(path) : TestSupport::writeFile(path, "earlier\n");
        if (::chown(name.constData(), kOtherUser, kOtherUser) != 0)
            QTest::qFail("the planted name cannot be given to another user", __FILE__, __LINE__);
        (void)::chmod(name.constData(), folder ? 0777 : 0666);
    }
    return {};
}

// Only root can give a file away.
bool cannotPlant(const QString& what) { return what == QStringLiteral("another user's") && ::geteuid() != 0; }
constexpr const char* kCannotPlant = "a file of another user can be planted only where the suite runs as root";

} // namespace

class tst_PrivateFile : public QObject
{
    Q_OBJECT

private slots:
    // A file is opened only when it is new or the user's own, and is then private; a link, a
    // pipe or another user's file is never opened, and what a link points at stays as it was.
    void aFileIsOpenedOnlyWhenNewOrOwn_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("append");
        QTest::addColumn<QByteArray>("after"); // what the file holds; empty when not opened
        QTest::newRow("nothing") << QString() << false << QByteArray("new\n");
        QTest::newRow("own, replaced") << QStringLiteral("own") << false << QByteArray("new\n");
        QTest::newRow("own, appended") << QStringLiteral("own") << true << QByteArray("earlier\nnew\n");
        QTest::newRow("link") << QStringLiteral("link") << true << QByteArray();
        QTest::newRow("pipe") << QStringLiteral("pipe") << false << QByteArray();
        QTest::newRow("another user's") << QStringLiteral("another user's") << true << QByteArray();
    }

    void aFileIsOpenedOnlyWhenNewOrOwn()
    {
        QFETCH(QString, what);
        QFETCH(bool, append);
        QFETCH(QByteArray, after);
        if (cannotPlant(what))
            QSKIP(kCannotPlant);
        const QString path = TestSupport::freshFolder(QStringLiteral("shared")) + QStringLiteral("/working");
        const QString target = prepare(path, what, false);
        const PrivateFile::Opened opened
            = PrivateFile::open(path, append ? PrivateFile::Existing::Append : PrivateFile::Existing::Replace);
        QCOMPARE(opened.ok(), !after.isEmpty());
        QCOMPARE(opened.foreign, after.isEmpty());
        if (opened.ok()) {
            QCOMPARE(::write(opened.fd, "new\n", 4), 4);
            ::close(opened.fd);
            QCOMPARE(TestSupport::readFile(path), after);
            QCOMPARE(modeOf(path), 0600);
            return;
        }
        QVERIFY2(opened.error.contains(path), qPrintable(opened.error));
        if (!target.isEmpty())
            QCOMPARE(TestSupport::readFile(target), QByteArray("earlier\n"));
        if (what == QStringLiteral("another user's"))
            QCOMPARE(TestSupport::readFile(path), QByteArray("earlier\n"));
        // Nothing stands for the user where the name is not its own.
        QVERIFY(!PrivateFile::removeOwn(path));
        QVERIFY(QFileInfo(path).isSymLink() || QFileInfo::exists(path));
    }

    void aFolderIsMadeOrTakenOnlyWhenOwn_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("taken");
        QTest::newRow("nothing") << QString() << true;
        QTest::newRow("own") << QStringLiteral("own") << true;
        QTest::newRow("link") << QStringLiteral("link") << false;
        QTest::newRow("another user's") << QStringLiteral("another user's") << false;
    }

    void aFolderIsMadeOrTakenOnlyWhenOwn()
    {
        QFETCH(QString, what);
        QFETCH(bool, taken);
        if (cannotPlant(what))
            QSKIP(kCannotPlant);
        const QString root = TestSupport::freshFolder(QStringLiteral("shared"));
        const QString path = root + QStringLiteral("/splitfile");
        const QString target = prepare(path, what, true);
        const PrivateFile::Opened made = PrivateFile::makeFolders(root, path + QStringLiteral("/deeper"));
        QCOMPARE(made.ok(), taken);
        QCOMPARE(made.foreign, !taken);
        if (taken) {
            QCOMPARE(modeOf(path), 0700);
            QCOMPARE(modeOf(path + QStringLiteral("/deeper")), 0700);
        } else {
            QVERIFY(!QFileInfo::exists(target + QStringLiteral("/deeper")));
            QVERIFY(!QFileInfo::exists(path + QStringLiteral("/deeper")) || QFileInfo(path).isSymLink());
        }
    }

    // A copy in the temp folder is private whatever the mode of what it copies.
    void aCopyIsPrivate()
    {
        const QString folder = TestSupport::freshFolder(QStringLiteral("copy"));
        const QString from = folder + QStringLiteral("/from");
        TestSupport::writeFile(from, QByteArray(3 << 20, 'x'));
        (void)::chmod(QFile::encodeName(from).constData(), 0644);
        QVERIFY(PrivateFile::copy(from, folder + QStringLiteral("/to")).ok());
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/to")), TestSupport::readFile(from));
        QCOMPARE(modeOf(folder + QStringLiteral("/to")), 0600);
    }

    // A name that cannot be made at all is no name another user holds: no other name in the
    // same folder would do better, and the caller is told why.
    void aNameThatCannotBeMadeIsNotTakenForAnothers_data()
    {
        QTest::addColumn<QString>("below"); // appended to a fresh folder
        QTest::addColumn<QString>("cause");
        QTest::newRow("too long") << QStringLiteral("/") + QString(300, QLatin1Char('n'))
                                  << QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
        QTest::newRow("through a plain file") << QStringLiteral("/file/working")
                                              << QString::fromLocal8Bit(std::strerror(ENOTDIR));
    }

    void aNameThatCannotBeMadeIsNotTakenForAnothers()
    {
        QFETCH(QString, below);
        QFETCH(QString, cause);
        const QString root = TestSupport::freshFolder(QStringLiteral("shared"));
        TestSupport::writeFile(root + QStringLiteral("/file"), "a plain file");
        const QString path = root + below;
        QString why;
        QCOMPARE(PrivateFile::holderOf(path, &why), PrivateFile::Holder::Unreachable);
        QCOMPARE(why, cause);
        QString beside;
        for (const PrivateFile::Opened& made :
             {PrivateFile::open(path), PrivateFile::claim(path), PrivateFile::makeFolder(path),
              PrivateFile::write(path, "x"), PrivateFile::openBeside(path, &beside)}) {
            QVERIFY(!made.ok());
            QVERIFY(!made.foreign);
            QVERIFY2(made.error.contains(cause), qPrintable(made.error));
        }
        QVERIFY(beside.isEmpty());
        QCOMPARE(TestSupport::readFile(root + QStringLiteral("/file")), QByteArray("a plain file"));
    }

    // A file beside a name is new, private, of a name nobody could foresee, whatever holds the
    // name itself.
    void aFileBesideIsNewAndPrivate_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("nothing") << QString();
        QTest::newRow("own") << QStringLiteral("own");
        QTest::newRow("link") << QStringLiteral("link");
        QTest::newRow("another user's") << QStringLiteral("another user's");
    }

    void aFileBesideIsNewAndPrivate()
    {
        QFETCH(QString, what);
        if (cannotPlant(what))
            QSKIP(kCannotPlant);
        const QString path = TestSupport::freshFolder(QStringLiteral("shared")) + QStringLiteral("/working");
        const QString target = prepare(path, what, false);
        QStringList made;
        for (int n = 0; n < 2; ++n) {
            QString beside;
            const PrivateFile::Opened opened = PrivateFile::openBeside(path, &beside);
            QVERIFY(opened.ok());
            QVERIFY(::write(opened.fd, "new", 3) == 3);
            ::close(opened.fd);
            QVERIFY2(QRegularExpression(QStringLiteral("^\\.[A-Za-z0-9]{6}$")).match(beside.mid(path.size())).hasMatch(),
                     qPrintable(beside));
            QCOMPARE(modeOf(beside), 0600);
            made << beside;
        }
        QVERIFY(made.first() != made.last());
        if (!target.isEmpty())
            QCOMPARE(TestSupport::readFile(target), QByteArray("earlier\n"));
    }

    // The mask is read as it is, and stays as it was.
    void theMaskIsReadWithoutChangingIt_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("022") << 022;
        QTest::newRow("027") << 027;
        QTest::newRow("077") << 077;
        QTest::newRow("none") << 0;
    }

    void theMaskIsReadWithoutChangingIt()
    {
        QFETCH(int, mask);
        const mode_t kept = ::umask(mode_t(mask));
        const mode_t read = UserMask::current();
        const mode_t after = ::umask(kept);
        QCOMPARE(int(read), mask);
        QCOMPARE(int(after), mask);
    }
};

QTEST_GUILESS_MAIN(tst_PrivateFile)
#include "tst_PrivateFile.moc"
