#include "pictures/SamplePicture.h"
#include "platform/Arguments.h"
#include "platform/ErrorReport.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "resources/BuiltinFiles.h"
#include "window/qt/Accessibility.h"
#include "window/qt/ApplicationTitle.h"
#include "window/qt/CalibrationWindow.h"
#include "window/qt/DisplayCheck.h"
#include "window/qt/MessageBox.h"
#include "window/qt/PictureView.h"
#include "window/qt/StartupTrace.h"
#include "window/qt/Translations.h"
#include "window/qt/WindowArguments.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    quenz::NoteMainStart();
    const std::vector<std::string> arguments = quenz::ProgramArguments(argc, argv);
    // Before Qt: help, version and usage errors need no display.
    const quenz::WindowArguments request = quenz::ParseWindowArguments(arguments);
    if (request.exitStatus)
        return *request.exitStatus;
    // QApplication aborts the process when its platform cannot start.
    if (const std::string missing = quenz::MissingDisplay(arguments); !missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        return 1;
    }
    std::optional<QApplication> started;
    {
        const quenz::PlatformFailureExit failure(
            "QuenzCalib: no usable display: Qt's platform plugin could not start; " +
            quenz::VirtualDisplayAdvice(arguments.empty() ? "QuenzCalib" : arguments.front()));
        started.emplace(argc, argv);
    }
    QApplication& app = *started;
    QApplication::setWindowIcon(quenz::ApplicationIcon());
    // The file dialog and the standard buttons in the user's language.
    quenz::InstallQtTranslations(QLocale());
    // Before the window exists, so that assistive tools meet it as it is meant.
    quenz::InstallAccessibleInterfaces();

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
    window.setDetailSource([ratio] {
        return quenz::DecodeSamplePicture(quenz::SamplePictureBytes(),
                                          (QSizeF(800, 600) * ratio).toSize());
    });
    if (request.config)
        window.setConfigFileLocator(
            [path = quenz::PathFromArgument(*request.config)] { return path; });
    window.show();
    // Once the window shows, so that its box has an owner on screen.
    QTimer::singleShot(0, &window, [&window] { window.recoverInterruptedSave(); });
    return app.exec();
}
