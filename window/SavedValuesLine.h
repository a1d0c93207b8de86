#pragma once

#include "config/SavedValues.h"

#include <QLabel>
#include <QString>

namespace quenz {

// What the status line says the configuration file holds, for example
// "已保存：中心点 412,288　阈值 0.90"; a missing file, an unreadable one or a
// missing key is said instead of its value.
QString SavedValuesText(const SavedValues& saved);

// The line along the window's bottom edge that shows what is in effect: the
// values the configuration file holds now, with the file's path as tooltip.
class SavedValuesLine : public QLabel {
    Q_OBJECT

public:
    explicit SavedValuesLine(QWidget* parent);

    void showValues(const SavedValues& saved, const QString& path);
    // The whole text, before it is shortened to fit the line.
    QString fullText() const { return fullText_; }

private:
    QString fullText_;
};

} // namespace quenz
