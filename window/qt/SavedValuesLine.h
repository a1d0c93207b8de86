#pragma once

#include "window/SessionView.h"

#include <QLabel>
#include <QString>

namespace quenz {

// The line along the window's bottom edge that shows what is in effect: the
// values the configuration file holds now (worded by SavedValuesText in
// window/SavedValuesText.h), with the file's path as tooltip.
class SavedValuesLine : public QLabel {
    Q_OBJECT

public:
    explicit SavedValuesLine(QWidget* parent);

    // The line as the session gives it, with its tooltip.
    void showLine(const SavedValuesView& line);
    // The whole text, before it is shortened to fit the line.
    QString fullText() const { return fullText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showElided();

    QString fullText_;
    std::vector<std::string> notes_;
    std::string values_;
};

} // namespace quenz
