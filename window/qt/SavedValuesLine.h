#pragma once

#include "config/SavedValues.h"

#include <QLabel>
#include <QString>
#include <span>
#include <string>

namespace quenz {

// The line along the window's bottom edge that shows what is in effect: the
// values the configuration file holds now (worded by SavedValuesText in
// window/SavedValuesText.h), with the file's path as tooltip.
class SavedValuesLine : public QLabel {
    Q_OBJECT

public:
    explicit SavedValuesLine(QWidget* parent);

    // shortcut: the key that takes the saved values into the fields, as the
    // tooltip names it. notes: what went wrong, said before the values.
    void showValues(const SavedValues& saved, const QString& path, const QString& shortcut,
                    std::span<const std::string> notes = {});
    // The whole text, before it is shortened to fit the line.
    QString fullText() const { return fullText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showElided();

    QString fullText_;
};

} // namespace quenz
