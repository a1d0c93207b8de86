#include "platform/ApplicationTitle.h"
#include "platform/PlatformError.h"
#include "platform/gui/ErrorReport.h"
#include "platform/gui/MessageBox.h"
#include "resources/SamplePicture.h"
#include "window/Accessibility.h"
#include "window/PictureView.h"
#include "window/StartupTrace.h"
#include "window/TForm1.h"

#include <QApplication>
#include <QScreen>
#include <cstdio>

int main(int argc, char* argv[])
{
    quenz::NoteMainStart();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(quenz::ApplicationIcon());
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
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
        quenz::MessageBox(nullptr, quenz::ApplicationTitle(QApplication::applicationFilePath()),
                          QMessageBox::Critical)
            .showMessage(quenz::ErrorReportText(error.text()));
        return 1;
    }

    quenz::TForm1 form(std::move(sample));
    form.image1()->setDetailSource([ratio] {
        return quenz::DecodeSamplePicture(quenz::SamplePictureBytes(),
                                          (QSizeF(800, 600) * ratio).toSize())
            .image;
    });
    form.show();
    return app.exec();
}
