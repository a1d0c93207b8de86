// Building the window: its controls from the layout table, the bottom edge
// sized for the readout, their order, their connections and what a screen
// reader says of them.
#include "calibration/Threshold.h"
#include "platform/gui/QtText.h"
#include "window/ControlTable.h"
#include "window/Layout.h"
#include "window/Readout.h"
#include "window/SavedValuesText.h"
#include "window/qt/Accessibility.h"
#include "window/qt/CalibrationWindow.h"
#include "window/qt/EnterPressesButton.h"
#include "window/qt/FieldKeyFilter.h"
#include "window/qt/FrameHandle.h"
#include "window/qt/FrameKeys.h"
#include "window/qt/FrameOverlay.h"
#include "window/qt/Loupe.h"
#include "window/qt/PictureView.h"
#include "window/qt/SavedMarker.h"
#include "window/qt/SavedValuesLine.h"
#include "window/qt/SavedValuesWatcher.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace quenz {

namespace {

QFont LayoutFont(controls::Font weight = controls::Font::Normal)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(controls::kFontPixels);
    font.setBold(weight == controls::Font::Bold);
    return font;
}

QRect Place(LayoutRect r)
{
    return {r.left, r.top, r.width, r.height};
}

// A control of the table as the widget made for it: its name, place, font
// and colour.
template <typename Widget> Widget* Built(Widget* widget, const controls::Control& control)
{
    widget->setObjectName(QLatin1String(control.name.data(), qsizetype(control.name.size())));
    widget->setGeometry(Place(control.place));
    if (control.font != controls::Font::Normal)
        widget->setFont(LayoutFont(control.font));
    // The window's own text colour is one no text uses: labels name theirs.
    const bool system = control.colour == controls::Colour::System;
    const bool field = control.kind == controls::Kind::Field;
    if (!(field && system) && control.kind != controls::Kind::Button &&
        control.kind != controls::Kind::View) {
        QPalette palette = widget->palette();
        palette.setColor(field ? QPalette::Text : QPalette::WindowText,
                         system ? QApplication::palette().color(QPalette::WindowText)
                                : QColor::fromRgb(QRgb(control.colour)));
        widget->setPalette(palette);
    }
    if (!control.description.empty())
        widget->setAccessibleDescription(QtText(control.description));
    return widget;
}

template <typename Widget> Widget* Made(QWidget* parent, controls::Role role)
{
    const controls::Control& control = controls::Of(role);
    return Built(new Widget(QtText(control.caption), parent), control);
}

} // namespace

void CalibrationWindow::createControls()
{
    using controls::Role;
    setFont(LayoutFont());
    // Creation order is stacking order: later controls lie above earlier ones.
    pictureView_ = Built(new PictureView(this), controls::Of(Role::PictureView));
    pictureView_->setMouseTracking(true); // the readout follows the pointer
    pictureView_->installEventFilter(this);

    handle_ =
        Built(new FrameHandle(this, Place(layout::PictureView)), controls::Of(Role::FrameHandle));
    handle_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    handle_->setMouseTracking(true);
    handle_->installEventFilter(this);
    handle_->setFocusPolicy(Qt::StrongFocus); // so arrow keys can move it

    // The labels in the stored form's stacking, its note between the two
    // others; any other label of the table after them.
    std::vector<controls::Role> labels = {Role::CenterLabel, Role::Note, Role::ThresholdLabel};
    for (const controls::Control& control : controls::Table())
        if (control.kind == controls::Kind::Label &&
            std::find(labels.begin(), labels.end(), control.role) == labels.end())
            labels.push_back(control.role);
    for (const Role role : labels) {
        const controls::Control& control = controls::Of(role);
        auto* label = Made<QLabel>(this, control.role);
        // A label of more than a line, as the note, wraps from its top.
        if (control.place.height > 2 * controls::kFontPixels) {
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
        }
        controls_[control.role] = label;
    }
    centerLabel_ = static_cast<QLabel*>(controls_.at(Role::CenterLabel));
    note_ = static_cast<QLabel*>(controls_.at(Role::Note));
    thresholdLabel_ = static_cast<QLabel*>(controls_.at(Role::ThresholdLabel));

    // What is in effect: the saved center under the red frame, and the
    // saved values along the window's free bottom edge.
    savedMarker_ = new SavedMarker(this);
    savedMarker_->setObjectName(QStringLiteral("savedMarker"));
    savedLine_ = Built(new SavedValuesLine(this), controls::Of(Role::SavedValuesLine));
    // The pixel under the pointer, at the bottom edge's right.
    readout_ = Made<QLabel>(this, Role::PointerReadout);
    readout_->setTextFormat(Qt::PlainText);
    readout_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    overlay_ = new FrameOverlay(this, Place(layout::PictureView));
    overlay_->setGeometry(rect());

    loupe_ = new Loupe(this);
    loupe_->setObjectName(QStringLiteral("loupe"));

    // The buttons and fields, in the table's order, which is their stacking.
    for (const controls::Control& control : controls::Table()) {
        if (control.kind == controls::Kind::Button) {
            controls_[control.role] = Made<QPushButton>(this, control.role);
        } else if (control.kind == controls::Kind::Field) {
            auto* field = Made<QLineEdit>(this, control.role);
            if (control.keyFiltered)
                FieldKeyFilter::install(field, [this, role = control.role](QChar ch) {
                    return session_.fieldKeyAllowed(role, CodePointOf(ch));
                });
            controls_[control.role] = field;
        }
    }
    const auto button = [this](Role role) { return static_cast<QPushButton*>(controls_.at(role)); };
    loadPictureButton_ = button(Role::LoadPicture);
    showFrameButton_ = button(Role::ShowFrame);
    saveCenterButton_ = button(Role::SaveCenter);
    restoreCenterButton_ = button(Role::RestoreCenter);
    restoreThresholdButton_ = button(Role::RestoreThreshold);
    saveThresholdButton_ = button(Role::SaveThreshold);
    centerField_ = static_cast<QLineEdit*>(controls_.at(Role::CenterField));
    thresholdField_ = static_cast<QLineEdit*>(controls_.at(Role::ThresholdField));

    // The table's order is the tab order.
    QWidget* previous = nullptr;
    for (const controls::Control& control : controls::Table()) {
        auto* widget =
            findChild<QWidget*>(QLatin1String(control.name.data(), qsizetype(control.name.size())),
                                Qt::FindDirectChildrenOnly);
        if (!widget || widget->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }

    heldRedrawTimer_ = new QTimer(this);
    heldRedrawTimer_->setObjectName(QStringLiteral("heldRedrawTimer"));
    heldRedrawTimer_->setInterval(50);
    firstDrawTimer_ = new QTimer(this);
    firstDrawTimer_->setObjectName(QStringLiteral("firstDrawTimer"));
    firstDrawTimer_->setInterval(100);

    useSavedValues_ = new QAction(QtText(kUseSavedValuesCaption), this);
    useSavedValues_->setObjectName(QStringLiteral("useSavedValues"));
    useSavedValues_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    addAction(useSavedValues_); // the shortcut works wherever the focus is
    savedLine_->addAction(useSavedValues_);
    savedLine_->setContextMenuPolicy(Qt::ActionsContextMenu);

    watcher_ = new SavedValuesWatcher([this] { showSavedValues(); }, this);
    connect(loupe_, &Loupe::lingerOver, this, [this] { apply(session_.lingerOver()); });
    connectControls();
    describeControls();
}

void CalibrationWindow::connectControls()
{
    // Arrow keys move the center wherever the focus is, except in a text field.
    frameKeys_ = new FrameKeys([this](CenterStep step) { nudgeCenter(step); }, this);
    handle_->installEventFilter(frameKeys_);
    for (const controls::Control& control : controls::Table()) {
        if (control.kind == controls::Kind::Button) {
            auto* button = static_cast<QPushButton*>(controls_.at(control.role));
            EnterPressesButton::install(button);
            button->installEventFilter(frameKeys_);
            connect(button, &QPushButton::clicked, this,
                    [this, role = control.role] { pressed(role); });
        } else if (control.kind == controls::Kind::Field) {
            auto* field = static_cast<QLineEdit*>(controls_.at(control.role));
            connect(field, &QLineEdit::editingFinished, this, [this, field, role = control.role] {
                apply(session_.fieldConfirmed(role, Utf8Text(field->text())));
            });
        }
    }
    connect(heldRedrawTimer_, &QTimer::timeout, this, [this] { redrawWhileHeld(); });
    connect(firstDrawTimer_, &QTimer::timeout, this, [this] { firstDraw(); });
    connect(useSavedValues_, &QAction::triggered, this, [this] { useSavedValues(); });
}

void CalibrationWindow::pressed(controls::Role button)
{
    if (button == controls::Role::LoadPicture) {
        loadPicture();
        return;
    }
    apply(session_.buttonPressed(button, [this](controls::Role field) {
        return Utf8Text(static_cast<QLineEdit*>(controls_.at(field))->text());
    }));
}

void CalibrationWindow::placeBottomEdge(const std::vector<std::string>& readoutTexts)
{
    const QFontMetricsF metrics(readout_->font());
    qreal widest = 0; // layout units
    for (const std::string& text : readoutTexts)
        widest = std::max(widest, metrics.horizontalAdvance(QtText(text)));
    const layout::TextLines lines = layout::PlaceTextLines(int(std::ceil(widest)));
    savedLine_->setGeometry(Place(lines.savedValuesLine));
    readout_->setGeometry(Place(lines.pointerReadout));
}

// What a screen reader says of each control, beyond the caption it shows.
void CalibrationWindow::describeControls()
{
    pictureView_->setAccessibleName(QStringLiteral("图片"));
    // Each label names the field that follows it.
    const std::span<const controls::Control> table = controls::Table();
    for (std::size_t i = 0; i + 1 < table.size(); ++i)
        if (table[i].kind == controls::Kind::Label && table[i + 1].kind == controls::Kind::Field)
            static_cast<QLabel*>(controls_.at(table[i].role))
                ->setBuddy(controls_.at(table[i + 1].role));
    PresentAsMovableHandle(handle_);
    handle_->setAccessibleName(QStringLiteral("校准框"));
    // Layers that only draw; the handle's description and the status line say
    // what the loupe and the green cross show.
    for (QWidget* layer : {static_cast<QWidget*>(overlay_), static_cast<QWidget*>(loupe_),
                           static_cast<QWidget*>(savedMarker_)})
        HideFromAccessibility(layer);
}

} // namespace quenz
