#include "pictures/SamplePicture.h"
#include "platform/ArgumentBytes.h"
#include "platform/ErrorReport.h"
#include "platform/PlatformError.h"
#include "platform/gui/ApplicationTitle.h"
#include "platform/gui/MessageBox.h"
#include "resources/BuiltinFiles.h"
#include "window/qt/Accessibility.h"
#include "window/qt/CalibrationWindow.h"
#include "window/qt/PictureView.h"
#include "window/qt/StartupTrace.h"
#include "window/qt/Translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QScreen>
#include <cstdio>

int main(int argc, char* argv[])
{
    quenz::NoteMainStart();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(quenz::ApplicationIcon());
    // The file dialog and the standard buttons in the user's language.
    quenz::InstallQtTranslations(QLocale());
    // Before the window exists, so that assistive tools meet it as it is meant.
    quenz::InstallAccessibleInterfaces();

    // --config PATH: edit a file elsewhere instead of data/config.ini beside us.
    QCommandLineParser parser;
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("The configuration file to edit."),
                                          QStringLiteral("PATH"));
    parser.addOption(configOption);
    if (!parser.parse(QApplication::arguments()) || !parser.positionalArguments().isEmpty() ||
        parser.values(configOption).size() > 1) {
        const QString error = parser.errorText().isEmpty()
                                  ? QStringLiteral("Usage: QuenzCalib [--config PATH]")
                                  : parser.errorText();
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    const auto configPath = quenz::LongOptionBytes(argc, argv, "config", {"config"});

    // The view shows the sample at half size; decode it no larger than that.
    // The loupe's 800x600 pixels are decoded only when it first shows.
    const qreal ratio = app.primaryScreen() ? app.primaryScreen()->devicePixelRatio() : 1.0;
    quenz::Picture sample;
    try {
        sample = quenz::DecodeSamplePicture(quenz::SamplePictureBytes(),
                                            (QSizeF(400, 300) * ratio).toSize());
    } catch (const quenz::PlatformError& error) {
        std::fprintf(stderr, "%s\n", error.text().c_str());
        quenz::MessageBox(nullptr, quenz::ApplicationTitle(QApplication::applicationFilePath()),
                          QMessageBox::Critical)
            .showMessage(quenz::ErrorReportText(error.text()));
        return 1;
    }

    quenz::CalibrationWindow window(std::move(sample));
    window.pictureView()->setDetailSource([ratio] {
        return quenz::DecodeSamplePicture(quenz::SamplePictureBytes(),
                                          (QSizeF(800, 600) * ratio).toSize())
            .image;
    });
    if (configPath)
        window.setConfigFileLocator([path = std::filesystem::path(*configPath)] { return path; });
    window.show();
    return app.exec();
}
