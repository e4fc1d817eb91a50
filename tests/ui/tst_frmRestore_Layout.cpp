#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include "Globals.h"
#include "Paths.h"
#include "QEV_Language.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "frmRestore.h"

// The restore window on Qt's offscreen screen, which is 800x600: the smallest the window is
// made for.
class tst_frmRestore_Layout : public QObject
{
    Q_OBJECT

    RestoreContext context() const
    {
        return {Paths::tempFolder(), Paths::tempFolder(), QString(), {}, {}, {}};
    }

    // A control shows whole when it has the room its own text needs.
    static QStringList cutControls(const QWidget& window)
    {
        QStringList cut;
        for (const QWidget* control : window.findChildren<QWidget*>()) {
            if (!control->isVisibleTo(&window)
                || !(qobject_cast<const QLabel*>(control) || qobject_cast<const QAbstractButton*>(control)
                     || qobject_cast<const QLineEdit*>(control) || qobject_cast<const QComboBox*>(control)))
                continue;
            QSize needed = control->minimumSizeHint();
            // A button made as narrow as its caption needs the caption's room only.
            if (const auto* button = qobject_cast<const QAbstractButton*>(control);
                button && button->minimumWidth() == button->maximumWidth())
                needed.setWidth(button->fontMetrics().horizontalAdvance(button->text()));
            const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
            if (control->width() < needed.width() || control->height() < needed.height()
                || !window.rect().contains(place))
                cut << control->objectName() + QLatin1Char(' ')
                           + QString::fromLatin1(control->metaObject()->className());
        }
        return cut;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Paths::prepareFolders());
        QVERIFY(LoadLanguageFile(TestSupport::sourceCommonFolder()
                                 + QStringLiteral("/language/english.lng")));
        AppName = QStringLiteral("Quillaro");
        g_User = QStringLiteral("TESTER");
    }

    // It opens inside the room the screen gives, and can be made as small as that screen.
    void opensWithinTheScreen()
    {
        frmRestore w(context());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect room = w.screen()->availableGeometry();
        QVERIFY2(room.contains(w.geometry()), qPrintable(QStringLiteral("%1x%2 at %3,%4")
                                                             .arg(w.width())
                                                             .arg(w.height())
                                                             .arg(w.x())
                                                             .arg(w.y())));
        QVERIFY(w.minimumWidth() <= 800 && w.minimumHeight() <= 600);
    }

    // At 800x600 every part is whole: the toolbar's commands, the search fields, the statistics
    // and a grid that still shows rows.
    void smallestSizeShowsEveryPart()
    {
        frmRestore w(context());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.resize(800, 600);
        QTRY_COMPARE(w.size(), QSize(800, 600));
        const QStringList cut = cutControls(w);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
        for (QAction* command : w.tbTools->actions()) {
            QWidget* button = w.tbTools->widgetForAction(command);
            QVERIFY2(button && button->isVisible(), qPrintable(command->objectName()));
        }
        QVERIFY(w.FG3->viewport()->height() >= 5 * w.FG3->verticalHeader()->defaultSectionSize());
    }

    void sizeIsRemembered()
    {
        {
            frmRestore w(context());
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.resize(760, 540);
            QTRY_COMPARE(w.size(), QSize(760, 540));
            w.close();
        }
        QVERIFY(SettingsStore::contains(SettingsKeys::userScope(), QStringLiteral("Data"),
                                        QStringLiteral("RestoreWidth")));
        frmRestore again(context());
        QCOMPARE(again.size(), QSize(760, 540));
    }
};

QTEST_MAIN(tst_frmRestore_Layout)
#include "tst_frmRestore_Layout.moc"
