// The window says on its saved-values line when a threshold was saved with
// another decimal symbol than the file's, naming the locale the symbol was
// read from, and stops saying it once the file holds the new symbol.
#include "Files.h"
#include "RecordedWindow.h"
#include "RecordingSink.h"
#include "platform/NativePath.h"
#include "window/qt/CalibrationWindow.h"
#include "window/qt/SavedValuesLine.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <memory>

using quenz::testing::RecordingSink;
using quenz::testing::Shown;

class SymbolNoteTest : public QObject {
    Q_OBJECT

    RecordingSink messages;
    RecordingSink errors;
    std::unique_ptr<quenz::CalibrationWindow> form;

private slots:
    void initTestCase() { std::setlocale(LC_ALL, "C"); }
    void init() { form = quenz::testing::RecordedWindow(messages, errors); }
    void cleanup() { form.reset(); }

    void otherSymbolIsNotedOnTheLine()
    {
        QTemporaryDir dir;
        const QString config =
            quenz::testing::WriteConfigFile(dir.path(), "x0=1\r\ny0=2\r\naivalue=0.95\r\n");
        form->setConfigFileLocator([config] { return quenz::PathFromQt(config); });
        // The regional settings change to ","; the process reads "C" again after.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            QSKIP("the de_DE.UTF-8 locale is not installed");
        QEvent change(QEvent::LocaleChange);
        QApplication::sendEvent(form.get(), &change);
        std::setlocale(LC_ALL, "C");

        form->thresholdField()->setText(QStringLiteral("0,5"));
        QTest::mouseClick(form->saveThresholdButton(), Qt::LeftButton);
        QCOMPARE(Shown(messages), QStringList{QStringLiteral("返回阈值已保存!")});
        const QString note =
            QStringLiteral("注意：按区域设置 de_DE.UTF-8 用小数点“,”保存，文件原来用“.”");
        QCOMPARE(form->savedValuesLine()->fullText(),
                 note + QStringLiteral("　已保存：中心点 1,2　阈值 0,50"));

        // The file now holds ",": the next save has nothing to say.
        form->thresholdField()->setText(QStringLiteral("0,6"));
        QTest::mouseClick(form->saveThresholdButton(), Qt::LeftButton);
        QCOMPARE(form->savedValuesLine()->fullText(),
                 QStringLiteral("已保存：中心点 1,2　阈值 0,60"));
    }
};

QTEST_MAIN(SymbolNoteTest)
#include "SymbolNoteTest.moc"
