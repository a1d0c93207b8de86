#pragma once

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

    // text: the line as the session words it; hint: its tooltip.
    void showLine(const QString& text, const QString& hint);
    // The whole text, before it is shortened to fit the line.
    QString fullText() const { return fullText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showElided();

    QString fullText_;
};

} // namespace quenz
