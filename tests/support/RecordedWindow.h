#pragma once

#include "RecordingSink.h"
#include "pictures/SamplePicture.h"
#include "platform/gui/QtText.h"
#include "resources/BuiltinFiles.h"
#include "window/qt/CalibrationWindow.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

namespace quenz::testing {

// What a sink recorded, as the window's text, so that a failure prints it.
inline QStringList Shown(const RecordingSink& sink)
{
    QStringList shown;
    for (const std::string& text : sink.messages)
        shown << QtText(text);
    return shown;
}

// The saved-values tooltip's last line while the built-in picture shows.
inline const QString kBuiltInUnitsHint =
    QStringLiteral("x0、y0 以 800×600 图片的像素计，读取此文件的程序也这样读取。");

// The window with the built-in picture, telling its messages and errors to
// the sinks (emptied first) instead of in boxes.
inline std::unique_ptr<CalibrationWindow> RecordedWindow(RecordingSink& messages,
                                                         RecordingSink& errors)
{
    messages.messages.clear();
    errors.messages.clear();
    auto form = std::make_unique<CalibrationWindow>(
        DecodeSamplePicture(SamplePictureBytes(), QSize(400, 300)));
    form->setMessageSink(&messages);
    form->setErrorSink(&errors);
    return form;
}

} // namespace quenz::testing
